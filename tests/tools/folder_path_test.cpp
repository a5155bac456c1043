// Server folders as administrators write them, on Windows and on Linux, and the form the
// checker hands to the file calls. Both styles are checked on every build.
#include "check/folder_path.h"

#include <gtest/gtest.h>

namespace {

using harvane_check::Folder_For_Access;
using harvane_check::PathStyle;

struct PathCase {
  PathStyle style;
  const char* written;
  const char* access;
};

void PrintTo(const PathCase& param, std::ostream* out) {
  *out << (param.style == PathStyle::Windows ? "Windows " : "Posix ") << '"' << param.written << '"';
}

class FolderPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(FolderPathTest, ReachesTheFolderAsWritten) {
  EXPECT_EQ(Folder_For_Access(GetParam().written, GetParam().style), GetParam().access);
}

constexpr PathStyle kWindows = PathStyle::Windows, kPosix = PathStyle::Posix;

INSTANTIATE_TEST_SUITE_P(
    Windows, FolderPathTest,
    ::testing::Values(PathCase{kWindows, "C:\\Server", "C:\\Server"},
                      PathCase{kWindows, "C:\\Server\\", "C:\\Server"},
                      PathCase{kWindows, "C:\\Server\\\\", "C:\\Server"},
                      PathCase{kWindows, "C:\\Server/\\/", "C:\\Server"},
                      PathCase{kWindows, "C:/Games//Server", "C:\\Games\\Server"},
                      PathCase{kWindows, "C:", "C:."},
                      PathCase{kWindows, "z:", "z:."},
                      PathCase{kWindows, "C:Server\\", "C:Server"},
                      PathCase{kWindows, "C:\\", "C:\\"},
                      PathCase{kWindows, "C:\\\\", "C:\\"},
                      PathCase{kWindows, "C:/", "C:\\"},
                      PathCase{kWindows, "\\Server\\", "\\Server"},
                      PathCase{kWindows, "..\\server", "..\\server"},
                      PathCase{kWindows, "..\\..\\server\\\\", "..\\..\\server"},
                      PathCase{kWindows, "Servers\\old\\..\\server", "Servers\\server"},
                      PathCase{kWindows, "old\\..\\..\\server", "..\\server"},
                      PathCase{kWindows, "C:\\..\\Server", "C:\\Server"},
                      PathCase{kWindows, "C:old\\..", "C:."},
                      PathCase{kWindows, ".\\server\\.", "server"},
                      PathCase{kWindows, ".", "."},
                      PathCase{kWindows, "\\\\host\\share\\server", "\\\\host\\share\\server"},
                      PathCase{kWindows, "\\\\host\\share\\server\\\\", "\\\\host\\share\\server"},
                      PathCase{kWindows, "//host/share/server/", "\\\\host\\share\\server"},
                      PathCase{kWindows, "\\\\host\\share", "\\\\host\\share\\"},
                      PathCase{kWindows, "\\\\host\\share\\..\\other", "\\\\host\\share\\other"},
                      PathCase{kWindows, "\\\\?\\C:\\Server\\", "\\\\?\\C:\\Server\\"}));

INSTANTIATE_TEST_SUITE_P(
    Posix, FolderPathTest,
    ::testing::Values(PathCase{kPosix, "server", "server"},
                      PathCase{kPosix, "server//", "server"},
                      PathCase{kPosix, "/srv//game///server/", "/srv/game/server"},
                      PathCase{kPosix, "/", "/"},
                      PathCase{kPosix, "///", "/"},
                      PathCase{kPosix, "../server/", "../server"},
                      PathCase{kPosix, "old/../server", "old/../server"},
                      PathCase{kPosix, "server\\", "server\\"}));

}  // namespace
