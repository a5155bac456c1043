// The plug-in's process-wide state never resets, so each life of the server runs in a fresh
// process: a child of the test program. Failures inside the child are reported there by
// GoogleTest and fail the current test here.
//
// What a child runs is a child entry: a function of the test program registered under a name.
// The parent names the entry, the server folder it made for the entry, and the entry's own
// arguments (a scenario's name and a life's index, say); the child runs that and nothing else.
// On Linux the child is a fork that calls the entry. Windows has no fork: the child is this
// program started again with a plain CreateProcessA (under Wine as on Windows, holding the
// host's image range through its own image as this program does) and the command line
//     PROGRAM --fresh-process ENTRY FOLDER RESULT_FILE [ARGUMENT...]
// whose main (fresh_process_main.cpp) runs the entry before GoogleTest would run any test.
// That command line runs one life by hand too, on either system.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a child entry gets: the server folder the parent made, and its arguments. What it
// returns reaches the parent.
using ChildEntry = std::function<std::string(const std::string& folder, const std::vector<std::string>& arguments)>;

// Registers a child entry while the program starts; keep one as a namespace-scope constant.
class RegisteredChildEntry {
 public:
  RegisteredChildEntry(const std::string& name, ChildEntry entry);
};

// Runs the child entry `entry` in a fresh process; hands back what it returned there.
std::string In_Fresh_Process(const std::string& entry, const std::string& folder,
                             const std::vector<std::string>& arguments);

#if !defined(_WIN32)
// Runs `scenario` in a fork. The unit tests that use it (tests/host, rotation, settings,
// gamelog, shell) are built on Linux only.
void In_Fresh_Process(const std::function<void()>& scenario);
#endif

// A child whose entry skipped (GTEST_SKIP) exits with this status; the parent then marks the
// current test skipped too, so a life that did not run is never counted as passed.
inline constexpr int kChildSkippedStatus = 77;

// Marks the current test skipped because its child skipped.
void Skip_As_The_Child_Did();

// ---- the child's side ----

// The first argument that makes the test program a child.
inline constexpr char kChildFlag[] = "--fresh-process";

// The child's command line after kChildFlag, as the parent writes it.
std::vector<std::string> Child_Command_Line(const std::string& entry, const std::string& folder,
                                            const std::string& result_file, const std::vector<std::string>& arguments);

// Runs the entry that a child's command line (what follows kChildFlag) names, writes what it
// returned to the result file, and gives the child's exit status: 0 when no check failed.
int Run_As_Child(const std::vector<std::string>& command_line);

// Calls a registered entry in this process; an unknown name is a failure.
std::string Call_Child_Entry(const std::string& entry, const std::string& folder,
                             const std::vector<std::string>& arguments);
