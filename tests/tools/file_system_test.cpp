// The checker's reading of a file that a running server replaces meanwhile.
#include "check/file_system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "server_folder.h"

namespace {

using harvane_check::ReadOutcome;
using harvane_check::Read_Steady;

// The server's copy lands between the checker's two reads: whatever it leaves, the read is
// never taken for what the file holds.
struct ReplacedMeanwhile {
  const char* what;
  void (*server)(const std::string& path);
};

void Write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

const std::string kOne(1 << 16, '1'), kTwo(1 << 16, '2');  // same size: only the bytes tell

const ReplacedMeanwhile kReplacements[] = {
    {"another version of the same size", [](const std::string& path) { Write(path, kTwo); }},
    {"cut short, the copy under way", [](const std::string& path) { Write(path, kTwo.substr(0, 4096)); }},
    {"deleted", [](const std::string& path) { std::remove(path.c_str()); }},
};

TEST(ReadSteady, FileReplacedBetweenTheReadsIsBeingReplaced) {
  ServerFolder folder;
  const std::string path = folder.Path() + "/data/C&C_Complex.ldd";
  for (const ReplacedMeanwhile& replacement : kReplacements) {
    SCOPED_TRACE(replacement.what);
    folder.Write("data/C&C_Complex.ldd", kOne);
    const harvane_check::FileRead result = Read_Steady(path, [&] { replacement.server(path); });
    EXPECT_EQ(result.outcome, ReadOutcome::Changing);
    EXPECT_TRUE(result.content.empty());
  }
  folder.Write("data/C&C_Complex.ldd", kOne);
  const harvane_check::FileRead untouched = Read_Steady(path, [] {});
  EXPECT_EQ(untouched.outcome, ReadOutcome::Read);
  EXPECT_EQ(untouched.content, kOne);
}

TEST(ReadSteady, TellsAMissingFileFromAnUnreadableOne) {
  ServerFolder folder;
  folder.Write("Complex1/C&C_Complex.ldd/inside", "a folder with the file's name");
  EXPECT_EQ(Read_Steady(folder.Path() + "/data/C&C_Complex.ldd").outcome, ReadOutcome::Missing);
  EXPECT_EQ(Read_Steady(folder.Path() + "/Complex1/C&C_Complex.ldd").outcome, ReadOutcome::Unreadable);
  folder.Write("data/C&C_Complex.ldd", "level");
  const harvane_check::FileRead level = Read_Steady(folder.Path() + "/data/C&C_Complex.ldd");
  EXPECT_EQ(level.outcome, ReadOutcome::Read);
  EXPECT_EQ(level.content, "level");
}

}  // namespace
