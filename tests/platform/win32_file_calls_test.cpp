// The Win32 file calls the plug-in makes, held to Windows' rules (the same the emulator's
// Windows side is held to): built on Linux, they are the twin's Win32 stand-ins
// (win32_stand_ins_test); built for Windows, the system's own calls, under Wine in the test
// run (system_file_calls_test).
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win32.h"
#include "windows_file_rules.h"

namespace {

class PluginFileCalls : public WindowsFileCalls {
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
    return Delete_File(path.c_str());
  }
  int Errno() override { return errno; }
};

TEST(Win32FileCalls, ReadOnlyAndHiddenFilesAsWindowsTreatsThem) {
  ServerFolder folder;
  PluginFileCalls windows;
  Expect_Windows_File_Rules(windows, folder);
}

#ifndef _WIN32
// The plug-in's own copies lose read-only and hidden, and keep every other attribute. Only
// of the stand-ins: Wine keeps a file's system mark when read-only and hidden are set in
// one call after it (it answered 0x25 for 0x23), so under Wine this would test Wine.
TEST(Win32FileCalls, ClearingReadOnlyAndHiddenKeepsTheRest) {
  ServerFolder folder;
  folder.Write("data/copy.txt", "x");
  const struct {
    DWORD before;
    DWORD after;
  } cases[] = {
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ASSERT_TRUE(SetFileAttributesA("data\\copy.txt", c.before));
    ASSERT_EQ(GetFileAttributesA("data\\copy.txt"), c.before);
    Clear_Read_Only_And_Hidden("data\\copy.txt");
    EXPECT_EQ(GetFileAttributesA("data\\copy.txt"), c.after);
  }
  Clear_Read_Only_And_Hidden("data\\absent.txt");
  EXPECT_FALSE(folder.Exists("data/absent.txt"));
  ASSERT_TRUE(SetFileAttributesA("data", FILE_ATTRIBUTE_READONLY));
  Clear_Read_Only_And_Hidden("data");
  EXPECT_EQ(GetFileAttributesA("data"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY) << "a folder is left alone";
  SetFileAttributesA("data", FILE_ATTRIBUTE_DIRECTORY);
}
#endif

}  // namespace
