// The host's dated game log as the tests expect it. Every runtime gives the plug-in the same
// fixed local time (the twin through its clock seam, the emulated DLL through the emulator's
// time imports, the DLL under Wine through the substitute host's redirection of them), chosen
// with a one-digit month, day, hour, minute and second, so that a lost or extra zero shows.
#pragma once

#include <ctime>
#include <string>

#include "host_platform.h"

// 3 April 2009, 09:05:07.
inline std::tm Test_Local_Time() {
  std::tm local{};
  local.tm_year = 2009 - 1900;
  local.tm_mon = 3;
  local.tm_mday = 3;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = 7;
  local.tm_wday = 5;  // a Friday
  local.tm_yday = 92;
  return local;
}

// Gives the plug-in that time from now on, in this process and the children it starts. The
// emulator needs no call: its Windows always answers that time.
inline void Fix_Test_Local_Time() { substitute_host::platform::Fix_Local_Time(Test_Local_Time()); }

// The stem, an underscore, the date as month-day-year without leading zeros, ".txt".
inline std::string Test_Log_File(const std::string& stem) { return stem + "_4-3-2009.txt"; }
// How each line the plug-in writes at that time begins.
constexpr char kTestTimeStamp[] = "[09:05:07] ";

// Windows' runtime writes a text file's line end as CR LF, the Linux twin's as LF.
inline std::string Text_Line_End(bool on_windows) { return on_windows ? "\r\n" : "\n"; }
