// The checker's reading of files: a file that a running server replaces meanwhile, what
// stands where a file is expected, and comparisons a buffer at a time.
#include "check/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "server_folder.h"

namespace {

using harvane_check::FileMatch;
using harvane_check::Match_Steady;
using harvane_check::ReadOutcome;

// The server's copy lands right after the checker's read: whatever it leaves, the read is
// never taken for what the file holds.
struct ReplacedMeanwhile {
  const char* what;
  void (*server)(const std::string& path);
};

void Write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// More than one buffer, the same size: only the bytes tell them apart.
const std::string kOne(3 << 16, '1'), kTwo(3 << 16, '2');

const ReplacedMeanwhile kReplacements[] = {
    {"another version of the same size", [](const std::string& path) { Write(path, kTwo); }},
    {"cut short, the copy under way", [](const std::string& path) { Write(path, kTwo.substr(0, 4096)); }},
    {"deleted", [](const std::string& path) { std::remove(path.c_str()); }},
};

TEST(MatchSteady, FileReplacedRightAfterTheReadIsBeingReplaced) {
  ServerFolder folder;
  const std::string path = folder.Path() + "/data/C&C_Complex.ldd";
  folder.Write("Complex1/C&C_Complex.ldd", kOne);
  const std::vector<std::string> versions = {folder.Path() + "/Complex1/C&C_Complex.ldd"};
  for (const ReplacedMeanwhile& replacement : kReplacements) {
    SCOPED_TRACE(replacement.what);
    folder.Write("data/C&C_Complex.ldd", kOne);
    const FileMatch result = Match_Steady(path, versions, [&] { replacement.server(path); });
    EXPECT_EQ(result.outcome, ReadOutcome::Changing);
    EXPECT_TRUE(result.matches.empty());
  }
  folder.Write("data/C&C_Complex.ldd", kOne);
  const FileMatch untouched = Match_Steady(path, versions, [] {});
  EXPECT_EQ(untouched.outcome, ReadOutcome::Read);
  EXPECT_EQ(untouched.matches, std::vector<std::size_t>{0});
}

// Only candidates of the same size and bytes match, a difference in the last buffer included.
TEST(MatchSteady, FindsEveryCandidateHoldingTheSameBytes) {
  ServerFolder folder;
  std::string last_byte_differs = kOne;
  last_byte_differs.back() = '2';
  const std::vector<std::pair<const char*, std::string>> versions = {
      {"Complex1/C&C_Complex.ldd", kOne}, {"Complex2/C&C_Complex.ldd", last_byte_differs},
      {"Complex3/C&C_Complex.ldd", kOne}, {"Complex4/C&C_Complex.ldd", kOne + "1"},
      {"Complex5/C&C_Complex.ldd", ""}};
  std::vector<std::string> paths;
  for (const auto& [path, content] : versions) {
    folder.Write(path, content);
    paths.push_back(folder.Path() + "/" + path);
  }
  folder.Write("data/C&C_Complex.ldd", kOne);
  const FileMatch result = Match_Steady(folder.Path() + "/data/C&C_Complex.ldd", paths, [] {});
  EXPECT_EQ(result.outcome, ReadOutcome::Read);
  EXPECT_EQ(result.matches, (std::vector<std::size_t>{0, 2}));
  folder.Write("data/C&C_Complex.ldd", "");
  EXPECT_EQ(Match_Steady(folder.Path() + "/data/C&C_Complex.ldd", paths, [] {}).matches, std::vector<std::size_t>{4});
}

TEST(SameContent, ComparesSizesThenEveryBuffer) {
  ServerFolder folder;
  std::string middle_differs = kOne;
  middle_differs[kOne.size() / 2] = '2';
  folder.Write("a", kOne);
  // "<content of b>|<same as a>"
  const std::vector<std::pair<std::string, bool>> cases = {
      {kOne, true}, {middle_differs, false}, {kOne.substr(1), false}, {kOne + "1", false}, {"", false}};
  for (const auto& [content, same] : cases) {
    folder.Write("b", content);
    EXPECT_EQ(harvane_check::Same_Content(folder.Path() + "/a", folder.Path() + "/b"), same) << content.size();
  }
  EXPECT_FALSE(harvane_check::Same_Content(folder.Path() + "/a", folder.Path() + "/none"));
}

// Every kind of entry the checker may meet where a file is expected: told apart, never an
// exception or a signal.
TEST(KindOf, TellsWhatStandsWhereAFileIsExpected) {
  ServerFolder folder;
  folder.Write("file", "x");
  folder.Write("empty", "");
  folder.Write("folder/inside", "");
  ASSERT_EQ(::symlink("nowhere", (folder.Path() + "/broken").c_str()), 0);
  ASSERT_EQ(::mkfifo((folder.Path() + "/pipe").c_str(), 0600), 0);
  // "<name>|<kind>|<why it cannot be read, or empty>"
  const struct {
    const char* name;
    harvane_check::PathKind kind;
    const char* unreadable;
  } cases[] = {
      {"file", harvane_check::PathKind::File, ""},
      {"empty", harvane_check::PathKind::File, ""},
      {"folder", harvane_check::PathKind::Folder, "it is a folder"},
      {"broken", harvane_check::PathKind::BrokenLink, "it is a link to a file that is not there"},
      {"pipe", harvane_check::PathKind::Other, "it is neither a file nor a folder"},
      {"none", harvane_check::PathKind::Missing, "it is missing"},
  };
  for (const auto& entry : cases) {
    const std::string path = folder.Path() + "/" + entry.name;
    EXPECT_EQ(harvane_check::Kind_Of(path), entry.kind) << entry.name;
    EXPECT_EQ(harvane_check::Why_Unreadable(path), entry.unreadable) << entry.name;
  }
}

TEST(MatchSteady, TellsAMissingFileFromAnUnreadableOne) {
  ServerFolder folder;
  folder.Write("Complex1/C&C_Complex.ldd/inside", "a folder with the file's name");
  EXPECT_EQ(Match_Steady(folder.Path() + "/data/C&C_Complex.ldd", {}).outcome, ReadOutcome::Missing);
  EXPECT_EQ(Match_Steady(folder.Path() + "/Complex1/C&C_Complex.ldd", {}).outcome, ReadOutcome::Unreadable);
}

TEST(ReadFile, RefusesAFileLongerThanAsked) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[General]\n");
  EXPECT_EQ(harvane_check::Read_File(folder.Path() + "/Harvane.ini", 10), "[General]\n");
  EXPECT_EQ(harvane_check::Read_File(folder.Path() + "/Harvane.ini", 9), std::nullopt);
}

}  // namespace
