#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>

#include "file_bytes.h"
#include "fresh_process.h"

namespace {

// One argument as the C runtime's command-line parser reads it back: in quotes, a quote
// escaped, and the backslashes before a quote (or the closing one) doubled.
std::string Quoted(const std::string& argument) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::string Describe(DWORD code) {
  char text[64];
  std::snprintf(text, sizeof text, code > 0xFFFF ? "0x%08lX" : "%lu", static_cast<unsigned long>(code));
  return std::string("child exited with status ") + text;
}

// Starts `command` and waits for it; false when it cannot start.
bool Run(std::string command, DWORD& exit_code) {
  std::fflush(stdout);
  std::fflush(stderr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    return false;
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return true;
}

}  // namespace

std::string In_Fresh_Process(const std::string& entry, const std::string& folder,
                             const std::vector<std::string>& arguments) {
  char program[MAX_PATH], temporary[MAX_PATH], result_file[MAX_PATH];
  if (GetModuleFileNameA(nullptr, program, sizeof program) == 0 || GetTempPathA(sizeof temporary, temporary) == 0 ||
      GetTempFileNameA(temporary, "frr", 0, result_file) == 0) {
    ADD_FAILURE() << "cannot name this program or a result file: error " << GetLastError();
    return {};
  }
  std::string command = Quoted(program) + " " + kChildFlag;
  for (const std::string& argument : Child_Command_Line(entry, folder, result_file, arguments)) {
    command += " " + Quoted(argument);
  }
  DWORD exit_code = 0;
  const bool started = Run(command, exit_code);
  const DWORD start_error = started ? 0 : GetLastError();
  const std::string result = File_Bytes(result_file);
  DeleteFileA(result_file);
  if (!started) {
    ADD_FAILURE() << "cannot start " << command << ": error " << start_error;
  } else if (exit_code == kChildSkippedStatus) {
    Skip_As_The_Child_Did();
  } else if (exit_code != 0) {
    ADD_FAILURE() << Describe(exit_code) << ": " << command;
  }
  return result;
}
