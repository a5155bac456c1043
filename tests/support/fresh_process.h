// The plug-in's process-wide state never resets: each scenario runs in a child process of
// its own. Failures inside the child are reported there by GoogleTest and fail the test here.
//
// On Linux the child is a fork. Windows has none: the child is this program again, running
// only the current test, in which the calls to In_Fresh_Process before this one hand back the
// results their children gave, and this one runs its scenario and ends the process. The
// child is started with a plain CreateProcessA, under Wine as on Windows.
#pragma once

#include <functional>
#include <string>

void In_Fresh_Process(const std::function<void()>& scenario);

// As In_Fresh_Process, and hands back what the scenario returned in the child.
std::string In_Fresh_Process_Returning(const std::function<std::string()>& scenario);
