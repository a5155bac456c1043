#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "file_bytes.h"
#include "fresh_process.h"

namespace {

// Set in a child: which call of the current test it runs, and the files that carry results.
const char kCallVariable[] = "HARVANE_FRESH_PROCESS_CALL";
const char kResultsVariable[] = "HARVANE_FRESH_PROCESS_RESULTS";  // earlier calls' results, in
const char kResultVariable[] = "HARVANE_FRESH_PROCESS_RESULT";    // this call's result, out

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Current_Test() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(test->test_suite_name()) + "." + test->name();
}

// Results as length-prefixed records, so any bytes survive.
void Write_Results(const std::string& path, const std::vector<std::string>& results) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& result : results) out << result.size() << ' ' << result;
}

std::vector<std::string> Read_Results(const std::string& path) {
  std::vector<std::string> results;
  std::ifstream in(path, std::ios::binary);
  std::size_t size;
  while (in >> size) {
    in.get();  // the blank
    std::string result(size, '\0');
    in.read(&result[0], static_cast<std::streamsize>(size));
    results.push_back(result);
  }
  return results;
}

std::string Temporary_File(const char* prefix) {
  char folder[MAX_PATH], name[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, prefix, 0, name) == 0) return {};
  return name;
}

// The calls made so far in the current test, and their results.
struct TestCalls {
  std::string test;
  std::vector<std::string> results;
};

TestCalls& Calls_Of_Current_Test() {
  static TestCalls calls;
  if (calls.test != Current_Test()) calls = TestCalls{Current_Test(), {}};
  return calls;
}

bool Failed_Here() { return ::testing::Test::HasFailure(); }

// In the child: runs the call it was started for and ends the process; hands back the
// recorded result of an earlier call.
std::string As_Child(std::size_t call, const std::function<std::string()>& scenario) {
  const std::size_t wanted = std::strtoul(Variable(kCallVariable).c_str(), nullptr, 10);
  if (call < wanted) {
    const std::vector<std::string> earlier = Read_Results(Variable(kResultsVariable));
    return call < earlier.size() ? earlier[call] : std::string();
  }
  const std::string result = scenario();
  std::ofstream(Variable(kResultVariable), std::ios::binary | std::ios::trunc) << result;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(Failed_Here() ? 1 : 0);
}

std::string Describe(DWORD code) {
  char text[64];
  std::snprintf(text, sizeof text, code > 0xFFFF ? "0x%08lX" : "%lu", static_cast<unsigned long>(code));
  return std::string("child exited with status ") + text;
}

std::string Command_Line_Of_Child(const char* program) {
  return "\"" + std::string(program) + "\" --gtest_filter=" + Current_Test();
}

// This program again, running only the current test; its exit code.
bool Run_Child(std::size_t call, const std::string& results_in, const std::string& result_out, DWORD& exit_code) {
  char program[MAX_PATH];
  if (GetModuleFileNameA(nullptr, program, sizeof program) == 0) return false;
  SetEnvironmentVariableA(kCallVariable, std::to_string(call).c_str());
  SetEnvironmentVariableA(kResultsVariable, results_in.c_str());
  SetEnvironmentVariableA(kResultVariable, result_out.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // A plain CreateProcessA, under Wine as on Windows: the child holds the host's image range
  // through its own image as this program does (substitute_host/CMakeLists.txt).
  std::string command = Command_Line_Of_Child(program);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const bool started =
      CreateProcessA(program, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  if (started) {
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &exit_code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  SetEnvironmentVariableA(kCallVariable, nullptr);
  SetEnvironmentVariableA(kResultsVariable, nullptr);
  SetEnvironmentVariableA(kResultVariable, nullptr);
  return started;
}

}  // namespace

std::string In_Fresh_Process_Returning(const std::function<std::string()>& scenario) {
  TestCalls& calls = Calls_Of_Current_Test();
  const std::size_t call = calls.results.size();
  if (!Variable(kCallVariable).empty()) {
    calls.results.push_back(As_Child(call, scenario));
    return calls.results.back();
  }
  const std::string results_in = Temporary_File("frp");
  const std::string result_out = Temporary_File("frr");
  Write_Results(results_in, calls.results);
  DWORD exit_code = 0;
  const bool ran = Run_Child(call, results_in, result_out, exit_code);
  calls.results.push_back(File_Bytes(result_out));
  DeleteFileA(results_in.c_str());
  DeleteFileA(result_out.c_str());
  EXPECT_TRUE(ran) << "cannot start a child process: error " << GetLastError();
  EXPECT_EQ(exit_code, 0u) << Describe(exit_code);
  return calls.results.back();
}
