// Windows' answers about marked files, told once and asked of every Windows the tests have:
// the twin's stand-ins (the one Linux model, which the emulator's file imports also call), the
// emulator's import stubs, and the system's own calls under Wine. A copy takes its source's
// attributes; a copy over a read-only file fails with 5, and over a hidden or system file
// unless the source carries the same mark (over any existing file with 80 when that is
// refused); remove leaves a read-only file and a folder (-1, errno EACCES); a missing file or
// folder answers 2 or 3.
#pragma once

#include <cstdint>
#include <string>

#include "server_folder.h"

class WindowsFileCalls {
 public:
  virtual ~WindowsFileCalls() = default;
  // Paths as the plug-in writes them, with backslashes, relative to the current folder.
  virtual std::uint32_t Get_File_Attributes(const std::string& path) = 0;
  virtual bool Set_File_Attributes(const std::string& path, std::uint32_t attributes) = 0;
  virtual bool Copy_File(const std::string& source, const std::string& target, bool fail_if_exists) = 0;
  virtual std::uint32_t Last_Error() = 0;
  // msvcrt's remove, and the errno it leaves.
  virtual int Remove(const std::string& path) = 0;
  virtual int Errno() = 0;
};

// Lays out files in `folder` (the current folder) and checks every rule against `windows`.
void Expect_Windows_File_Rules(WindowsFileCalls& windows, const ServerFolder& folder);
