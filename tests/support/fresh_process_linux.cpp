#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fresh_process.h"

namespace {

std::string Describe(int status) {
  if (WIFEXITED(status)) return "child exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  return "child ended oddly";
}

// How the child ends, from the parts recorded after `first_part` (it inherits the parent's
// earlier ones): 1 on a failure, kChildSkippedStatus when it skipped, else 0.
int Child_Status_Since(int first_part) {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  bool skipped = false;
  for (int part = first_part; part < result->total_part_count(); ++part) {
    if (result->GetTestPartResult(part).failed()) return 1;
    skipped = skipped || result->GetTestPartResult(part).skipped();
  }
  return skipped ? kChildSkippedStatus : 0;
}

int Parts_So_Far() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

void Write_All(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

std::string Read_All(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}

// Runs `scenario` in a fork; hands back what it returned there.
std::string In_Fork(const std::function<std::string()>& scenario) {
  int channel[2];
  if (::pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe for the child's result";
    return {};
  }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  const int first_part = Parts_So_Far();
  if (child == 0) {
    ::close(channel[0]);
    // Caught here, an exception fails the test; let through, it would run the rest of the
    // parent's test inside the child.
    try {
      Write_All(channel[1], scenario());
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the child threw: " << error.what();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(Child_Status_Since(first_part));
  }
  ::close(channel[1]);
  const std::string result = Read_All(channel[0]);
  ::close(channel[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kChildSkippedStatus) {
    Skip_As_The_Child_Did();
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status);
  }
  return result;
}

}  // namespace

std::string In_Fresh_Process(const std::string& entry, const std::string& folder,
                             const std::vector<std::string>& arguments) {
  // The command line that runs this child alone (the result to /dev/null) names the life.
  std::string command = kChildFlag;
  for (const std::string& argument : Child_Command_Line(entry, folder, "/dev/null", arguments)) {
    command += " '" + argument + "'";
  }
  SCOPED_TRACE(command);
  return In_Fork([&] { return Call_Child_Entry(entry, folder, arguments); });
}

void In_Fresh_Process(const std::function<void()>& scenario) {
  In_Fork([&] {
    scenario();
    return std::string();
  });
}
