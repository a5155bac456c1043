// The system's own file calls (under Wine in the test run) held to the rules that the twin's
// stand-ins and the emulator's Windows side follow.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "windows_file_rules.h"

namespace {

class SystemFileCalls : public WindowsFileCalls {
 public:
  std::uint32_t Get_File_Attributes(const std::string& path) override { return GetFileAttributesA(path.c_str()); }
  bool Set_File_Attributes(const std::string& path, std::uint32_t attributes) override {
    return SetFileAttributesA(path.c_str(), attributes) != 0;
  }
  bool Copy_File(const std::string& source, const std::string& target, bool fail_if_exists) override {
    return CopyFileA(source.c_str(), target.c_str(), fail_if_exists ? TRUE : FALSE) != 0;
  }
  std::uint32_t Last_Error() override { return GetLastError(); }
  int Remove(const std::string& path) override {
    errno = 0;
    return std::remove(path.c_str());
  }
  int Errno() override { return errno; }
};

TEST(SystemFileCalls, ReadOnlyAndHiddenFilesAsWindowsTreatsThem) {
  ServerFolder folder;
  SystemFileCalls windows;
  Expect_Windows_File_Rules(windows, folder);
}

}  // namespace
