#include "fresh_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <map>

namespace {

std::map<std::string, ChildEntry>& Entries() {
  static std::map<std::string, ChildEntry> entries;
  return entries;
}

// ENTRY FOLDER RESULT_FILE, then the entry's arguments.
constexpr std::size_t kFixedArguments = 3;

}  // namespace

RegisteredChildEntry::RegisteredChildEntry(const std::string& name, ChildEntry entry) {
  Entries()[name] = std::move(entry);
}

std::string Call_Child_Entry(const std::string& entry, const std::string& folder,
                             const std::vector<std::string>& arguments) {
  const auto found = Entries().find(entry);
  if (found == Entries().end()) {
    ADD_FAILURE() << "this test program has no child entry \"" << entry << "\"";
    return {};
  }
  return found->second(folder, arguments);
}

void Skip_As_The_Child_Did() {
  GTEST_SKIP() << "the child skipped its life (its reason is printed above)";
}

std::vector<std::string> Child_Command_Line(const std::string& entry, const std::string& folder,
                                            const std::string& result_file, const std::vector<std::string>& arguments) {
  std::vector<std::string> command_line{entry, folder, result_file};
  command_line.insert(command_line.end(), arguments.begin(), arguments.end());
  return command_line;
}

int Run_As_Child(const std::vector<std::string>& command_line) {
  if (command_line.size() < kFixedArguments) {
    std::fprintf(stderr, "usage: PROGRAM %s ENTRY FOLDER RESULT_FILE [ARGUMENT...]\n", kChildFlag);
    return 2;
  }
  std::string result;
  try {
    result = Call_Child_Entry(command_line[0], command_line[1], {command_line.begin() + kFixedArguments, command_line.end()});
  } catch (const std::exception& error) {
    ADD_FAILURE() << "the child threw: " << error.what();
  }
  std::ofstream(command_line[2], std::ios::binary | std::ios::trunc) << result;
  std::fflush(stdout);
  std::fflush(stderr);
  const ::testing::TestResult& outcome = ::testing::UnitTest::GetInstance()->ad_hoc_test_result();
  if (outcome.Failed()) return 1;
  return outcome.Skipped() ? kChildSkippedStatus : 0;
}
