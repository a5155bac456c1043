#include "read_only_scenarios.h"

#include <gtest/gtest.h>

#include <string>

#include "expected_catalogue.h"
#include "expected_console.h"
#include "wine_file_attributes.h"

namespace {

using wine_attributes::kHidden;
using wine_attributes::kMarks;
using wine_attributes::kReadOnly;
using wine_attributes::kSystem;

constexpr std::uint32_t kSize = 816;
constexpr std::uint32_t kVersion = 174;
const char kStagedCopy[] = "data/TEMPHarvane.ini";
const char kSettings[] = "Harvane.ini";

const ExpectedRow& kComplex = kExpectedCatalogue[0];
const ExpectedRow& kM01 = kExpectedCatalogue[13];

std::uint32_t Attributes(const ServerFolder& folder, const std::string& relative) {
  return wine_attributes::Attributes_Of(folder.Path() + "/" + relative);
}

void Mark(const ServerFolder& folder, const std::string& relative, std::uint32_t marks) {
  ASSERT_TRUE(wine_attributes::Set_Attributes(folder.Path() + "/" + relative, marks)) << relative;
  ASSERT_EQ(Attributes(folder, relative) & kMarks, marks & kMarks) << relative << " did not take the marks";
}

bool Is_Marked_Version(int version) { return version % 2 == 1; }

// The odd versions only: Windows lets a hidden or system file be replaced by a copy of a
// version with the same mark, so only a version without it shows a mark left in the way.
void Mark_Odd_Versions(const ServerFolder& folder, const ExpectedRow& map, int versions, std::uint32_t marks) {
  for (int version = 1; version <= versions; ++version) {
    if (Is_Marked_Version(version)) Mark(folder, Version_File(map, version), marks);
  }
}

void Expect_Replaceable(const ServerFolder& folder, const std::string& relative) {
  EXPECT_EQ(Attributes(folder, relative) & kMarks, 0u) << relative << " kept a mark in the way";
}

void Load(PluginDriver& driver) {
  driver.Attach();
  EXPECT_TRUE(driver.Check_Version());
  driver.Plugin_Load();
}

// The odd version files of both maps carry `marks`; the plug-in's copies must not keep them,
// or the rotation would stop at the first unmarked version.
void Marked_Versions_Rotate(PluginDriver& driver, ServerFolder& folder, std::uint32_t marks) {
  folder.Write_Settings({{kComplex.key, "3"}, {kM01.key, "2"}});
  folder.Write_Versions(kComplex.key, kComplex.level_file_name, 3);
  folder.Write_Versions(kM01.key, kM01.level_file_name, 2);
  Mark_Odd_Versions(folder, kComplex, 3, marks);
  Mark_Odd_Versions(folder, kM01, 2, marks);
  if (::testing::Test::HasFatalFailure()) return;
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), kNoticeLine + Count_Line(kComplex, 3) + Count_Line(kM01, 2) + kStagingOpening +
                                       Staged(kComplex) + Staged(kM01));
  for (const ExpectedRow* map : {&kComplex, &kM01}) {
    EXPECT_EQ(folder.Read(Data_File(*map)), Version_Content(map->key, 1));
    Expect_Replaceable(folder, Data_File(*map));
  }
  const struct {
    const ExpectedRow& map;
    int version;
  } plays[] = {{kComplex, 2}, {kM01, 2}, {kComplex, 3}, {kComplex, 1}, {kM01, 1}, {kComplex, 2}, {kM01, 2}};
  for (const auto& play : plays) {
    SCOPED_TRACE(std::string(play.map.key) + " version " + std::to_string(play.version));
    driver.Level_Loaded(play.map.map_file_name);
    EXPECT_EQ(driver.Take_Console(), Rotated(play.map, play.version));
    EXPECT_EQ(folder.Read(Data_File(play.map)), Version_Content(play.map.key, play.version));
    Expect_Replaceable(folder, Data_File(play.map));
  }
  driver.Unload();
  EXPECT_FALSE(folder.Exists(kStagedCopy));
  for (int version = 1; version <= 3; ++version) {
    const std::uint32_t kept = Is_Marked_Version(version) ? marks : 0;
    EXPECT_EQ(Attributes(folder, Version_File(kComplex, version)) & kMarks, kept) << "version " << version << "'s marks";
    EXPECT_EQ(folder.Read(Version_File(kComplex, version)), Version_Content(kComplex.key, version));
  }
}

void Read_Only_Versions_Rotate(PluginDriver& driver, ServerFolder& folder) {
  Marked_Versions_Rotate(driver, folder, kReadOnly);
}
void Hidden_Versions_Rotate(PluginDriver& driver, ServerFolder& folder) {
  Marked_Versions_Rotate(driver, folder, kHidden);
}
void System_Versions_Rotate(PluginDriver& driver, ServerFolder& folder) {
  Marked_Versions_Rotate(driver, folder, kSystem);
}

// ---- a read-only settings file over two lives of the server ----

void First_Life_With_Read_Only_Settings(PluginDriver& driver, ServerFolder& folder) {
  folder.Write_Settings({{kComplex.key, "3"}});
  folder.Write_Versions(kComplex.key, kComplex.level_file_name, 3);
  Mark(folder, kSettings, kReadOnly);
  if (::testing::Test::HasFatalFailure()) return;
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), kNoticeLine + Count_Line(kComplex, 3) + kStagingOpening + Staged(kComplex));
  EXPECT_EQ(folder.Read(kStagedCopy), folder.Read(kSettings));
  Expect_Replaceable(folder, kStagedCopy);
  driver.Unload();
  EXPECT_FALSE(folder.Exists(kStagedCopy)) << "unload left the staged copy of a read-only settings file";

  // Between the two starts the administrator edits the settings, and marks them read-only again.
  Mark(folder, kSettings, wine_attributes::kNormal);
  folder.Write_Settings({{kComplex.key, "2"}, {kM01.key, "2"}});
  folder.Write_Versions(kM01.key, kM01.level_file_name, 2);
  Mark(folder, kSettings, kReadOnly);
}

void Second_Life_Reads_The_Edit(PluginDriver& driver, ServerFolder& folder) {
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), kNoticeLine + Count_Line(kComplex, 2) + Count_Line(kM01, 2) + kStagingOpening +
                                       Staged(kComplex) + Staged(kM01));
  EXPECT_EQ(folder.Read(kStagedCopy), folder.Read(kSettings));
  driver.Level_Loaded(kComplex.map_file_name);
  EXPECT_EQ(driver.Take_Console(), Rotated(kComplex, 2));
  driver.Unload();
  EXPECT_FALSE(folder.Exists(kStagedCopy));
}

// A crash left a read-only staged copy; since then the administrator removed the settings
// file to switch the plug-in off. The staging copy fails: the old counts must not be read.
void Stale_Read_Only_Staged_Copy(PluginDriver& driver, ServerFolder& folder) {
  folder.Write(kStagedCopy, "[General]\nComplex=2\n");
  folder.Write_Versions(kComplex.key, kComplex.level_file_name, 2);
  Mark(folder, kStagedCopy, kReadOnly);
  if (::testing::Test::HasFatalFailure()) return;
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), kStagingOpening) << "counts read from the old staged copy";
  EXPECT_FALSE(folder.Exists(kStagedCopy));
  EXPECT_FALSE(folder.Exists(Data_File(kComplex)));
  driver.Level_Loaded(kComplex.map_file_name);
  EXPECT_EQ(driver.Take_Console(), "");
  driver.Unload();
  EXPECT_FALSE(folder.Exists(kStagedCopy));
}

// The administrator marked the level file in data before the plug-in touched it: it is left
// alone, and every copy over it fails with 5.
void Marked_Level_File_In_Data(PluginDriver& driver, ServerFolder& folder, std::uint32_t marks) {
  const std::string own = "the administrator's own version\n";
  folder.Write_Settings({{kComplex.key, "2"}});
  folder.Write_Versions(kComplex.key, kComplex.level_file_name, 2);
  folder.Write(Data_File(kComplex), own);
  Mark(folder, Data_File(kComplex), marks);
  if (::testing::Test::HasFatalFailure()) return;
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(),
            kNoticeLine + Count_Line(kComplex, 2) + kStagingOpening + Copying(kComplex) + Failed_Copy(5));
  for (int play = 0; play < 2; ++play) {
    driver.Level_Loaded(kComplex.map_file_name);
    EXPECT_EQ(driver.Take_Console(), Rotation_Failed(kComplex, 5));
  }
  driver.Unload();
  EXPECT_EQ(folder.Read(Data_File(kComplex)), own);
  EXPECT_EQ(Attributes(folder, Data_File(kComplex)) & marks, marks) << "the administrator's marks were cleared";
}

void Read_Only_Level_File_In_Data(PluginDriver& driver, ServerFolder& folder) {
  Marked_Level_File_In_Data(driver, folder, kReadOnly);
}
// Wine lets a copy replace a hidden or system file, where Windows refuses: under Wine only the
// stand-ins and the emulator show these.
void Hidden_Level_File_In_Data(PluginDriver& driver, ServerFolder& folder) {
  if (wine_attributes::Under_Wine()) GTEST_SKIP() << "Wine lets a copy replace a hidden file";
  Marked_Level_File_In_Data(driver, folder, kHidden);
}
void System_Level_File_In_Data(PluginDriver& driver, ServerFolder& folder) {
  if (wine_attributes::Under_Wine()) GTEST_SKIP() << "Wine lets a copy replace a system file";
  Marked_Level_File_In_Data(driver, folder, kSystem);
}

}  // namespace

const DriverScenario kReadOnlyScenarios[] = {
    {"read-only version files rotate", HostSetup{}, Read_Only_Versions_Rotate},
    {"hidden version files rotate", HostSetup{}, Hidden_Versions_Rotate},
    {"system version files rotate", HostSetup{}, System_Versions_Rotate},
    {"read-only settings edited between two starts", HostSetup{}, First_Life_With_Read_Only_Settings,
     Second_Life_Reads_The_Edit},
    {"read-only staged copy left from before", HostSetup{}, Stale_Read_Only_Staged_Copy},
    {"read-only level file in data", HostSetup{}, Read_Only_Level_File_In_Data},
    {"hidden level file in data", HostSetup{}, Hidden_Level_File_In_Data},
    {"system level file in data", HostSetup{}, System_Level_File_In_Data},
};
const std::size_t kReadOnlyScenarioCount = sizeof kReadOnlyScenarios / sizeof kReadOnlyScenarios[0];
