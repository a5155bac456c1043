// The checker's reads on Windows itself (under Wine in the windows preset): a running server
// holds data's level file open, for writing while it copies, or without sharing at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "check/server_check.h"
#include "check/server_status.h"
#include "server_folder.h"

namespace {

constexpr std::size_t kComplex = 0;

// Complex=2, data holding version 2, as after the first rotation.
void Server_After_One_Rotation(const ServerFolder& folder) {
  folder.Write_Settings({{"Complex", "2"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 2);
  folder.Write("data/C&C_Complex.ldd", folder.Read("Complex2/C&C_Complex.ldd"));
}

class OpenFile {
 public:
  OpenFile(const std::string& path, DWORD access, DWORD sharing)
      : file_(::CreateFileA(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~OpenFile() {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool Is_Open() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_;
};

// The server's copy holds the file open for writing, sharing reading and writing: the status
// read must share writing too, or it cannot open the file at all.
TEST(CheckOnWindows, StatusReadsALevelFileTheServerHoldsOpenForWriting) {
  ServerFolder folder;
  Server_After_One_Rotation(folder);
  OpenFile writer(folder.Path() + "\\data\\C&C_Complex.ldd", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Is_Open());
  const harvane_check::ServerReport report = harvane_check::Check_Server_Folder(folder.Path());
  const harvane_check::ServerStatus status = harvane_check::Read_Server_Status(folder.Path(), report);
  EXPECT_EQ(harvane_check::Status_Text(status[kComplex], MapCatalogue[kComplex]),
            "data holds version 2 (Complex2\\C&C_Complex.ldd): the next play of C&C_Complex.mix loads it");
}

// A program holding a file open without sharing it: the check names the cause, and goes on.
TEST(CheckOnWindows, FileHeldWithoutSharingIsUnreadableWithItsCause) {
  ServerFolder folder;
  Server_After_One_Rotation(folder);
  OpenFile data_file(folder.Path() + "\\data\\C&C_Complex.ldd", GENERIC_READ, 0);
  OpenFile version_file(folder.Path() + "\\Complex1\\C&C_Complex.ldd", GENERIC_READ, 0);
  ASSERT_TRUE(data_file.Is_Open() && version_file.Is_Open());
  const harvane_check::ServerReport report = harvane_check::Check_Server_Folder(folder.Path());
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].text,
            "Complex version 1: Complex1\\C&C_Complex.ldd cannot be read (another program holds it open and shares it "
            "with no reader), so its copy fails");
  const harvane_check::ServerStatus status = harvane_check::Read_Server_Status(folder.Path(), report);
  EXPECT_EQ(harvane_check::Status_Text(status[kComplex], MapCatalogue[kComplex]),
            "data\\C&C_Complex.ldd cannot be read (another program holds it open and shares it with no reader)");
}

}  // namespace
