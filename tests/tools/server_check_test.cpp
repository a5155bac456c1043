// The checker on small server folders: one kind of problem per case, with what it reports
// and the exit status it gives.
#include "check/server_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "check/report.h"
#include "cmd_safety.h"
#include "server_folder.h"
#include "wine_file_attributes.h"

namespace {

using harvane_check::Check_Server_Folder;
using harvane_check::CountSource;
using harvane_check::ServerReport;
using harvane_check::Severity;
using harvane_check::VersionState;

constexpr std::size_t kComplex = 0, kWalls = 11, kTutorial = 12, kM01 = 13;

std::string Severity_Word(Severity severity) {
  return severity == Severity::Error ? "error: " : severity == Severity::Warning ? "warning: " : "note: ";
}

std::string Findings(const ServerReport& report) {
  std::string text;
  for (const auto& finding : report.findings) text += Severity_Word(finding.severity) + finding.text + "\n";
  return text;
}

// Complex=3 and M01=2, every version in place, data present: nothing to report.
void Clean_Setup(const ServerFolder& folder) {
  folder.Write_Settings({{"Complex", "3"}, {"M01", "2"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 3);
  folder.Write_Versions("M01", "m01.ldd", 2);
}

TEST(ServerCheck, CleanSetupReportsCountsAndVersionsAndNothingElse) {
  ServerFolder folder;
  Clean_Setup(folder);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(Findings(report), "");
  EXPECT_EQ(report.Exit_Status(), 0);
  EXPECT_TRUE(report.settings_found);
  EXPECT_TRUE(report.data_found);
  EXPECT_EQ(report.general_entries, 2u);
  EXPECT_EQ(report.Configured_Maps(), 2);
  for (std::size_t row = 0; row < kMapCount; ++row) {
    const auto& map_row = report.rows[row];
    const std::int32_t expected = row == kComplex ? 3 : row == kM01 ? 2 : 0;
    EXPECT_EQ(map_row.count, expected) << MapCatalogue[row].key;
    EXPECT_EQ(map_row.source, expected > 0 ? CountSource::Written : CountSource::Absent) << MapCatalogue[row].key;
    EXPECT_EQ(harvane_check::Describe_Versions(map_row),
              expected == 3 ? "1-3 present" : expected == 2 ? "1-2 present" : "")
        << MapCatalogue[row].key;
  }
  EXPECT_EQ(report.rows[kComplex].line, 2);
  EXPECT_EQ(report.rows[kM01].line, 3);
}

// The plug-in clears the marks its copies inherit: marked version files stop nothing, and a
// marked level file of a map it does not rotate is never copied over.
TEST(ServerCheck, MarksThatStopNoCopyAreNoFinding) {
  ServerFolder folder;
  Clean_Setup(folder);
  constexpr std::uint32_t kBoth = wine_attributes::kReadOnly | wine_attributes::kHidden;
  for (int version = 1; version <= 3; ++version) {
    const std::string path = folder.Path() + "/Complex" + std::to_string(version) + "/C&C_Complex.ldd";
    ASSERT_TRUE(wine_attributes::Set_Attributes(path, kBoth)) << path;
  }
  folder.Write("data/C&C_Complex.ldd", "the version in play");
  folder.Write("data/C&C_Mesa.ldd", "the administrator's own");
  ASSERT_TRUE(wine_attributes::Set_Attributes(folder.Path() + "/data/C&C_Mesa.ldd", kBoth));
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(Findings(report), "");
  EXPECT_EQ(report.Exit_Status(), 0);
}

TEST(ServerCheck, VersionFolderOfAKeyEndingInADigitIsTheKeyAndTheNumber) {
  ServerFolder folder;
  folder.Write_Settings({{"M01", "11"}});
  folder.Write_Versions("M01", "m01.ldd", 11);  // M011 ... M0111
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(Findings(report), "");
  EXPECT_EQ(harvane_check::Describe_Versions(report.rows[kM01]), "1-11 present");
}

TEST(ServerCheck, HugeCountIsCheckedWithoutVisitingEveryVersion) {
  ServerFolder folder;
  folder.Write_Settings({{"Complex", "2147483647"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 2);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(harvane_check::Describe_Versions(report.rows[kComplex]), "1-2 present, 3-2147483647 no folder");
  EXPECT_EQ(Findings(report),
            "error: Complex versions 3-2147483647: folders Complex3 to Complex2147483647 are missing (copy error 3)\n");
}

TEST(ServerCheck, VersionRangesFollowWhatIsThere) {
  ServerFolder folder;
  folder.Write_Settings({{"Walls", "7"}});
  folder.Write("Walls1/C&C_Walls.ldd", "1");
  folder.Write("Walls2/C&C_Walls.ldd", "2");
  folder.Write("Walls4/other.txt", "");
  folder.Write("Walls5/C&C_Walls.ldd/inside", "");
  folder.Write("Walls7/C&C_Walls.ldd", "7");
  const ServerReport report = Check_Server_Folder(folder.Path());
  const auto& walls = report.rows[kWalls];
  EXPECT_EQ(harvane_check::Describe_Versions(walls), "1-2 present, 3 no folder, 4 no file, 5 not a file, 6 no folder, 7 present");
  EXPECT_EQ(walls.Versions_In(VersionState::Present), 3);
  for (std::int32_t version = 0; version <= 8; ++version) {
    EXPECT_EQ(walls.Version_Present(version), version == 1 || version == 2 || version == 7) << version;
  }
  EXPECT_EQ(report.Exit_Status(), 2);
}

struct ProblemCase {
  const char* name;
  std::function<void(const ServerFolder&)> setup;  // applied to the clean setup
  Severity severity;
  std::string finding;  // the whole text of the one finding expected; {folder}: the server folder
  int exit_status;
};

void PrintTo(const ProblemCase& param, std::ostream* out) { *out << '"' << param.name << '"'; }

void Settings(const ServerFolder& folder, const std::string& text) { folder.Write("Harvane.ini", text); }

// The level file of a map in data, as a run of the plug-in left it, then marked.
void Marked_Level_File_In_Data(const ServerFolder& folder, std::uint32_t marks) {
  folder.Write("data/C&C_Complex.ldd", folder.Read("Complex1/C&C_Complex.ldd"));
  ASSERT_TRUE(wine_attributes::Set_Attributes(folder.Path() + "/data/C&C_Complex.ldd", marks));
}

class ServerProblemTest : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ServerProblemTest, ReportsTheProblemAndNothingElse) {
  ServerFolder folder;
  Clean_Setup(folder);
  GetParam().setup(folder);
  const ServerReport report = Check_Server_Folder(folder.Path());
  std::string finding = GetParam().finding;
  const std::size_t folder_at = finding.find("{folder}");
  if (folder_at != std::string::npos) finding.replace(folder_at, 8, folder.Path());
  const std::string expected = Severity_Word(GetParam().severity) + finding + "\n";
  EXPECT_EQ(Findings(report), expected);
  EXPECT_EQ(report.Exit_Status(), GetParam().exit_status);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, ServerProblemTest,
    ::testing::Values(
        // --- the settings file and the data folder ---
        ProblemCase{"settings_missing", [](const ServerFolder& f) { f.Remove("Harvane.ini"); }, Severity::Error,
                    "Harvane.ini is missing: every count is 0 and the plug-in copies nothing; it was looked for in "
                    "{folder}, which must be the server's own folder (the one holding data): run harvane-check there, "
                    "or give it that folder",
                    2},
        ProblemCase{"settings_in_other_case",
                    [](const ServerFolder& f) {
                      f.Write("harvane.ini", f.Read("Harvane.ini"));
                      f.Remove("Harvane.ini");
                    },
                    Severity::Error,
                    "Harvane.ini is missing: every count is 0 and the plug-in copies nothing (there is harvane.ini, "
                    "but file names are case-sensitive here); it was looked for in {folder}, which must be the "
                    "server's own folder (the one holding data): run harvane-check there, or give it that folder",
                    2},
        ProblemCase{"data_missing", [](const ServerFolder& f) { ::rmdir((f.Path() + "/data").c_str()); }, Severity::Error,
                    "the data folder is missing: the plug-in cannot stage Harvane.ini there, so every count reads as 0, "
                    "and every copy into data fails (copy error 3)",
                    2},
        ProblemCase{"data_not_a_folder",
                    [](const ServerFolder& f) {
                      ::rmdir((f.Path() + "/data").c_str());
                      f.Write("data", "");
                    },
                    Severity::Error,
                    "data is not a folder: the plug-in cannot stage Harvane.ini there, and every copy into data fails", 2},
        // --- the counts ---
        ProblemCase{"count_of_one", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nMesa=1\n"); f.Write_Versions("Mesa", "C&C_Mesa.ldd", 1); },
                    Severity::Warning,
                    "line 4: Mesa=1: version 1 is put into data at start-up and never rotated; a map rotates with 2 "
                    "versions or more",
                    1},
        // 0 is a way to switch a map off: a note, the exit status stays 0.
        ProblemCase{"zero_written", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nField=0\n"); },
                    Severity::Note, "line 4: Field=0: C&C_Field.mix is not rotated, as when the key is left out", 0},
        ProblemCase{"negative", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nField=-2\n"); },
                    Severity::Warning, "line 4: Field=-2 is below 0: C&C_Field.mix is not rotated, as with 0", 1},
        ProblemCase{"not_a_number", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2 versions\n"); },
                    Severity::Error,
                    "line 3: M01=2 versions is not a plain whole number: how the server reads it is for its INI service "
                    "to decide (not defined); write the count alone, as M01=2",
                    2},
        ProblemCase{"number_and_letter", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nMesa=3x\n"); },
                    Severity::Error,
                    "line 4: Mesa=3x is not a plain whole number: how the server reads it is for its INI service to "
                    "decide (not defined); write the count alone, as Mesa=3",
                    2},
        ProblemCase{"inline_comment",
                    [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nCanyon=2 ; two versions\n"); },
                    Severity::Error,
                    "line 4: Canyon=2 ; two versions is not a plain whole number: how the server reads it is for its "
                    "INI service to decide (not defined); write the count alone, as Canyon=2; a comment goes on a line "
                    "of its own",
                    2},
        ProblemCase{"no_number_at_all", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nMesa=x\n"); },
                    Severity::Error,
                    "line 4: Mesa=x is not a plain whole number: how the server reads it is for its INI service to "
                    "decide (not defined); write a count, as Mesa=3",
                    2},
        ProblemCase{"no_value", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=\n"); },
                    Severity::Error,
                    "line 3: M01 has no value: how the server reads it is for its INI service to decide (not defined); "
                    "write a count, as M01=3",
                    2},
        ProblemCase{"raw_bytes_in_a_key",
                    [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nCompl\x01\xE9x=2\n"); },
                    Severity::Warning,
                    "line 4: \"Compl\\x01\\xE9x\" is not a map key and is not read; did you mean \"Complex\"?", 1},
        // --- the keys ---
        ProblemCase{"misspelt_key", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nCompex=3\n"); },
                    Severity::Warning, "line 4: \"Compex\" is not a map key and is not read; did you mean \"Complex\"?", 1},
        ProblemCase{"unknown_key", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nGlacier=2\n"); },
                    Severity::Warning, "line 4: \"Glacier\" is not a map key and is not read", 1},
        ProblemCase{"key_in_other_case", [](const ServerFolder& f) { Settings(f, "[General]\ncomplex=3\nM01=2\n"); },
                    Severity::Warning,
                    "line 2: \"complex\" differs from the key \"Complex\" only in letter case; write it \"Complex\" "
                    "(counted here as Complex)",
                    1},
        ProblemCase{"section_in_other_case", [](const ServerFolder& f) { Settings(f, "[GENERAL]\nComplex=3\nM01=2\n"); },
                    Severity::Warning, "line 1: [GENERAL] differs from [General] only in letter case; write [General]", 1},
        ProblemCase{"key_set_twice", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nComplex=5\n"); },
                    Severity::Warning, "line 4: Complex is set again; only the first entry (line 2) is read", 1},
        ProblemCase{"key_in_other_section",
                    [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\n[Maps]\nVolcano=2\n"); },
                    Severity::Warning,
                    "line 5: Volcano is in section [Maps] and is not read: the plug-in reads section [General] only", 1},
        ProblemCase{"key_before_any_section",
                    [](const ServerFolder& f) { Settings(f, "Volcano=2\n[General]\nComplex=3\nM01=2\n"); },
                    Severity::Warning,
                    "line 1: Volcano is before any section and is not read: the plug-in reads section [General] only", 1},
        ProblemCase{"line_without_equals", [](const ServerFolder& f) { Settings(f, "[General]\nComplex=3\nM01=2\nMesa 2\n"); },
                    Severity::Warning, "line 4: \"Mesa 2\" is not a key=value entry and is ignored; did you mean \"Mesa=2\"?", 1},
        // --- the version folders and files ---
        ProblemCase{"version_folder_missing", [](const ServerFolder& f) { f.Remove("Complex2/C&C_Complex.ldd"); ::rmdir((f.Path() + "/Complex2").c_str()); },
                    Severity::Error, "Complex version 2: folder Complex2 is missing (copy error 3)", 2},
        ProblemCase{"version_folder_in_other_case",
                    [](const ServerFolder& f) { ::rename((f.Path() + "/M012").c_str(), (f.Path() + "/m012").c_str()); },
                    Severity::Error,
                    "M01 version 2: folder M012 is missing (copy error 3); there is m012, but file names are "
                    "case-sensitive here",
                    2},
        ProblemCase{"level_file_missing", [](const ServerFolder& f) { f.Remove("Complex3/C&C_Complex.ldd"); f.Write("Complex3/notes.txt", "x"); },
                    Severity::Error, "Complex version 3: Complex3/C&C_Complex.ldd is missing (copy error 2)", 2},
        ProblemCase{"level_file_of_another_map",
                    [](const ServerFolder& f) {
                      f.Remove("Complex3/C&C_Complex.ldd");
                      f.Write("Complex3/C&C_City.ldd", "city");
                    },
                    Severity::Error,
                    "Complex version 3: Complex3/C&C_Complex.ldd is missing (copy error 2); Complex3 holds C&C_City.ldd "
                    "(copied from another map?)",
                    2},
        ProblemCase{"level_file_in_other_case",
                    [](const ServerFolder& f) {
                      f.Remove("M011/m01.ldd");
                      f.Write("M011/M01.ldd", "v1");
                    },
                    Severity::Error,
                    "M01 version 1: M011/m01.ldd is missing (copy error 2); M011 holds M01.ldd, but file names are "
                    "case-sensitive here",
                    2},
        ProblemCase{"empty_version_folder", [](const ServerFolder& f) { f.Remove("Complex3/C&C_Complex.ldd"); },
                    Severity::Error, "Complex version 3: Complex3/C&C_Complex.ldd is missing (copy error 2); Complex3 is empty", 2},
        ProblemCase{"level_file_is_a_folder",
                    [](const ServerFolder& f) {
                      f.Remove("Complex1/C&C_Complex.ldd");
                      f.Write("Complex1/C&C_Complex.ldd/inside", "");
                    },
                    Severity::Error,
                    "Complex version 1: Complex1/C&C_Complex.ldd is a folder where the level file belongs (copy error 5)", 2},
        ProblemCase{"level_file_is_a_pipe",
                    [](const ServerFolder& f) {
                      f.Remove("Complex1/C&C_Complex.ldd");
                      ASSERT_EQ(::mkfifo((f.Path() + "/Complex1/C&C_Complex.ldd").c_str(), 0600), 0);
                    },
                    Severity::Error,
                    "Complex version 1: Complex1/C&C_Complex.ldd is neither a file nor a folder where the level file "
                    "belongs (copy error 5)",
                    2},
        ProblemCase{"level_file_is_a_broken_link",
                    [](const ServerFolder& f) {
                      f.Remove("Complex2/C&C_Complex.ldd");
                      ASSERT_EQ(::symlink("../gone.ldd", (f.Path() + "/Complex2/C&C_Complex.ldd").c_str()), 0);
                    },
                    Severity::Error,
                    "Complex version 2: Complex2/C&C_Complex.ldd is missing (copy error 2); it is a link to a file "
                    "that is not there",
                    2},
        ProblemCase{"read_only_level_file_in_data",
                    [](const ServerFolder& f) { Marked_Level_File_In_Data(f, wine_attributes::kReadOnly); },
                    Severity::Error,
                    "Complex: data/C&C_Complex.ldd is read-only: the plug-in cannot replace it, and every copy of "
                    "Complex into data fails (copy error 5); clear it with attrib -r -h -s \"data\\C&C_Complex.ldd\" "
                    "in the server's folder",
                    2},
        ProblemCase{"hidden_level_file_in_data",
                    [](const ServerFolder& f) { Marked_Level_File_In_Data(f, wine_attributes::kHidden); },
                    Severity::Error,
                    "Complex: data/C&C_Complex.ldd is hidden: the plug-in cannot replace it, and every copy of Complex "
                    "into data fails (copy error 5); clear it with attrib -r -h -s \"data\\C&C_Complex.ldd\" in the "
                    "server's folder",
                    2},
        ProblemCase{"system_level_file_in_data",
                    [](const ServerFolder& f) { Marked_Level_File_In_Data(f, wine_attributes::kSystem); },
                    Severity::Error,
                    "Complex: data/C&C_Complex.ldd is marked system: the plug-in cannot replace it, and every copy of Complex "
                    "into data fails (copy error 5); clear it with attrib -r -h -s \"data\\C&C_Complex.ldd\" in the "
                    "server's folder",
                    2},
        ProblemCase{"every_mark_on_the_level_file_in_data",
                    [](const ServerFolder& f) {
                      Marked_Level_File_In_Data(f, wine_attributes::kReadOnly | wine_attributes::kHidden | wine_attributes::kSystem);
                    },
                    Severity::Error,
                    "Complex: data/C&C_Complex.ldd is read-only, hidden and marked system: the plug-in cannot replace it, and "
                    "every copy of Complex into data fails (copy error 5); clear it with attrib -r -h -s "
                    "\"data\\C&C_Complex.ldd\" in the server's folder",
                    2},
        ProblemCase{"folder_where_the_level_file_in_data_belongs",
                    [](const ServerFolder& f) { f.Write("data/C&C_Complex.ldd/old.ldd", "kept aside"); },
                    Severity::Error,
                    "Complex: data/C&C_Complex.ldd is a folder: the plug-in cannot replace it, and every copy of "
                    "Complex into data fails (copy error 5); move it out of data; the plug-in puts the level file there",
                    2},
        // Copied over like any missing file: no finding.
        ProblemCase{"broken_link_where_the_level_file_in_data_belongs",
                    [](const ServerFolder& f) {
                      ASSERT_EQ(::symlink("gone.ldd", (f.Path() + "/data/C&C_Complex.ldd").c_str()), 0);
                      f.Write("M012/m01.ldd", f.Read("M011/m01.ldd"));
                    },
                    Severity::Warning,
                    "M01: M011/m01.ldd and M012/m01.ldd are the same file, so the rotation changes nothing between them",
                    1},
        ProblemCase{"empty_level_file", [](const ServerFolder& f) { f.Write("Complex2/C&C_Complex.ldd", ""); },
                    Severity::Warning, "Complex version 2: Complex2/C&C_Complex.ldd is empty", 1},
        ProblemCase{"same_file_twice",
                    [](const ServerFolder& f) { f.Write("Complex3/C&C_Complex.ldd", f.Read("Complex1/C&C_Complex.ldd")); },
                    Severity::Warning,
                    "Complex: Complex1/C&C_Complex.ldd and Complex3/C&C_Complex.ldd are the same file, so the rotation "
                    "changes nothing between them",
                    1},
        ProblemCase{"folders_beyond_the_count", [](const ServerFolder& f) { f.Write_Versions("M01", "m01.ldd", 4); },
                    Severity::Warning, "M01: M013 and M014 are never used, since M01=2", 1},
        ProblemCase{"folders_of_a_map_not_set", [](const ServerFolder& f) { f.Write_Versions("Hourglass", "C&C_Hourglass.ldd", 2); },
                    Severity::Warning,
                    "Hourglass: there are Hourglass1 and Hourglass2 but Harvane.ini does not set Hourglass, so "
                    "C&C_Hourglass.mix is not rotated",
                    1},
        ProblemCase{"leading_zero", [](const ServerFolder& f) { f.Write("Complex01/C&C_Complex.ldd", "x"); },
                    Severity::Warning,
                    "Complex: \"Complex01\" is not a version folder (the plug-in looks for the key and the version, with "
                    "nothing between them and no leading zero); did you mean Complex1?",
                    1}),
    [](const ::testing::TestParamInfo<ProblemCase>& param) { return std::string(param.param.name); });

TEST(ServerCheck, SettingsWithoutGeneralSectionCountNothing) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[Maps]\nGlacier=2\n");
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(Findings(report), "warning: Harvane.ini has no section [General]: every count is 0\n");
  EXPECT_EQ(report.Exit_Status(), 1);
}

TEST(ServerCheck, GeneralSectionWithoutCountsConfiguresNothing) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[General]\nComplex=0\n");
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(Findings(report),
            "note: line 2: Complex=0: C&C_Complex.mix is not rotated, as when the key is left out\n"
            "warning: no map has a count above 0: the plug-in will copy nothing\n");
  EXPECT_EQ(report.Exit_Status(), 1);
}

TEST(ServerCheck, KeyInOtherCaseIsCountedAndItsVersionsChecked) {
  ServerFolder folder;
  folder.Write_Settings({{"WALLS", "2"}});
  folder.Write_Versions("Walls", "C&C_Walls.ldd", 1);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(report.rows[kWalls].count, 2);
  EXPECT_EQ(report.rows[kWalls].written_key, "WALLS");
  EXPECT_EQ(harvane_check::Describe_Versions(report.rows[kWalls]), "1 present, 2 no folder");
}

TEST(ServerCheck, FirstEntryOfAKeyIsTheOneCounted) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[General]\ntutorial=4\nTutorial=2\n");
  folder.Write_Versions("Tutorial", "m00_tutorial.ldd", 4);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(report.rows[kTutorial].count, 4);
  EXPECT_EQ(report.rows[kTutorial].line, 2);
}

TEST(ServerCheck, ValueThatIsNoNumberCountsAsZero) {
  ServerFolder folder;
  folder.Write_Settings({{"Complex", "three"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 3);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(report.rows[kComplex].source, CountSource::NotAnInteger);
  EXPECT_EQ(report.rows[kComplex].count, 0);
  EXPECT_EQ(report.rows[kComplex].written_value, "three");
  EXPECT_TRUE(report.rows[kComplex].versions.empty());
  EXPECT_EQ(report.Exit_Status(), 2);
}

TEST(ServerCheck, ErrorsOutweighWarnings) {
  ServerFolder folder;
  folder.Write_Settings({{"Complex", "3"}, {"Compex", "3"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 2);
  const ServerReport report = Check_Server_Folder(folder.Path());
  EXPECT_EQ(report.Errors(), 1u);
  EXPECT_EQ(report.Warnings(), 1u);
  EXPECT_EQ(report.Exit_Status(), 2);
}

TEST(ServerCheck, FindingsComeInLineOrderThenByMap) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[General]\nWalls=2\nMesa=1\nCompex=2\n");
  folder.Write_Versions("Mesa", "C&C_Mesa.ldd", 1);
  const ServerReport report = Check_Server_Folder(folder.Path());
  ASSERT_EQ(report.findings.size(), 3u) << Findings(report);
  EXPECT_EQ(report.findings[0].text.rfind("line 3: Mesa=1", 0), 0u);
  EXPECT_EQ(report.findings[1].text.rfind("line 4: \"Compex\"", 0), 0u);
  EXPECT_EQ(report.findings[2].text.rfind("Walls versions 1-2: folders Walls1 and Walls2 are missing", 0), 0u);
}

// A level file in data that no copy can replace stops the start-up staging (count 1) as
// much as the rotation: the check says so, and the plan shows no rotation that cannot happen.
TEST(ServerCheck, LevelFileInDataThatNoCopyReplacesIsAnErrorForEveryCount) {
  const struct {
    const char* what;
    void (*place)(const ServerFolder&);
    const char* blocked;
  } kinds[] = {
      {"read-only", [](const ServerFolder& f) { Marked_Level_File_In_Data(f, wine_attributes::kReadOnly); }, "is read-only"},
      {"system", [](const ServerFolder& f) { Marked_Level_File_In_Data(f, wine_attributes::kSystem); }, "is marked system"},
      {"folder", [](const ServerFolder& f) { f.Write("data/C&C_Complex.ldd/inside", ""); }, "is a folder"},
  };
  for (const char* count : {"1", "3"}) {
    for (const auto& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + ", Complex=" + count);
      ServerFolder folder;
      folder.Write_Settings({{"Complex", count}});
      folder.Write_Versions("Complex", "C&C_Complex.ldd", 3);
      kind.place(folder);
      const ServerReport report = Check_Server_Folder(folder.Path());
      EXPECT_EQ(report.rows[kComplex].data_file_blocked, kind.blocked);
      EXPECT_NE(Findings(report).find(std::string("error: Complex: data/C&C_Complex.ldd ") + kind.blocked +
                                      ": the plug-in cannot replace it"),
                std::string::npos)
          << Findings(report);
      EXPECT_EQ(report.Exit_Status(), 2);
      const std::string plan = harvane_check::Format_Report(report, 3);
      EXPECT_NE(plan.find(std::string("every copy fails: data/C&C_Complex.ldd ") + kind.blocked), std::string::npos) << plan;
    }
  }
}

// Folder names that were meant as a version folder: each gets the name the plug-in looks for.
TEST(ServerCheck, NearMissVersionFoldersGetTheNameMeant) {
  for (const char* name : {"Mesa 2", "Mesa_2", "Mesa-2", "Mesa02", "Mesa - 002", "mesa2", "MESA_2"}) {
    ServerFolder folder;
    folder.Write_Settings({{"Complex", "1"}});
    folder.Write_Versions("Complex", "C&C_Complex.ldd", 1);
    folder.Write(std::string(name) + "/C&C_Mesa.ldd", "x");
    const ServerReport report = Check_Server_Folder(folder.Path());
    const std::string findings = Findings(report);
    EXPECT_EQ(findings.rfind(std::string("warning: Complex=1"), 0), std::string::npos);
    EXPECT_NE(findings.find(std::string("warning: Mesa: \"") + name + "\" is not a version folder ("), std::string::npos)
        << findings;
    EXPECT_NE(findings.find("); did you mean Mesa2?\n"), std::string::npos) << findings;
  }
  // Not near misses: another map's key, no version, a version 0.
  for (const char* name : {"Mesa", "Mesa_", "Mesa0", "Mesa_x2", "Mesas2"}) {
    ServerFolder folder;
    folder.Write_Settings({{"Complex", "2"}});
    folder.Write_Versions("Complex", "C&C_Complex.ldd", 2);
    folder.Write(std::string(name) + "/C&C_Mesa.ldd", "x");
    EXPECT_EQ(Findings(Check_Server_Folder(folder.Path())), "") << name;
  }
}

// Every count the server can hand over, with the folders the extreme ones name: a finished
// report, versions told in ranges.
TEST(ServerCheck, ExtremeCountsGiveAFinishedReport) {
  const struct {
    const char* count;
    const char* versions;
  } cases[] = {
      {"-2147483648", ""},
      {"-1", ""},
      {"2", "1-2 present"},
      {"2147483646", "1-2 present, 3-2147483645 no folder, 2147483646 present"},
      {"2147483647", "1-2 present, 3-2147483645 no folder, 2147483646-2147483647 present"},
  };
  for (const auto& example : cases) {
    ServerFolder folder;
    folder.Write_Settings({{"Complex", example.count}});
    folder.Write_Versions("Complex", "C&C_Complex.ldd", 2);
    folder.Write("Complex2147483646/C&C_Complex.ldd", "2147483646");
    folder.Write("Complex2147483647/C&C_Complex.ldd", "2147483647");
    const ServerReport report = Check_Server_Folder(folder.Path());
    EXPECT_EQ(harvane_check::Describe_Versions(report.rows[kComplex]), example.versions) << example.count;
    const harvane_check::ServerStatus status = harvane_check::Read_Server_Status(folder.Path(), report);
    EXPECT_NE(harvane_check::Format_Report(report, 3, &status).find("Summary: "), std::string::npos) << example.count;
  }
}

// How Windows editors save Harvane.ini: the server reads bytes, so only ANSI is read as meant.
TEST(ServerCheck, SettingsSavedInAnotherEncodingIsOneErrorWithItsRemedy) {
  const std::string save_as_ansi =
      "save it as ANSI / plain text (in Notepad: File, Save As, Encoding ANSI), without a byte-order mark";
  auto utf16 = [](const std::string& text, bool big_endian, bool mark) {
    std::string bytes = mark ? (big_endian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (const char c : text) bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  const std::string unicode_error = " the server reads it byte by byte and finds no section [General] in it, so every count "
                                    "is 0; " + save_as_ansi + "\n";
  const std::string settings = "[General]\r\nComplex=3\r\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string findings;
  } cases[] = {
      {"UTF-16 LE", utf16(settings, false, true),
       "error: Harvane.ini is saved as Unicode (UTF-16 little-endian):" + unicode_error},
      {"UTF-16 LE without its mark", utf16(settings, false, false),
       "error: Harvane.ini is saved as Unicode (UTF-16 little-endian):" + unicode_error},
      {"UTF-16 BE", utf16(settings, true, true), "error: Harvane.ini is saved as Unicode (UTF-16 big-endian):" + unicode_error},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + settings,
       "error: line 1: Harvane.ini is saved as UTF-8 with a byte-order mark: the server reads the mark as part of line 1, "
       "and the section header [General] on line 1 is no header to it, so the entries under it are not read; " +
           save_as_ansi + "\n"},
      {"UTF-8 with its mark, a comment first", "\xEF\xBB\xBF; maps\r\n" + settings,
       "error: line 1: Harvane.ini is saved as UTF-8 with a byte-order mark: the server reads the mark as part of line 1, "
       "and line 1 reads differently than it shows; " + save_as_ansi + "\n" +
           "error: Complex versions 1-3: folders Complex1 to Complex3 are missing (copy error 3)\n"},
  };
  for (const auto& example : cases) {
    ServerFolder folder;
    folder.Write("Harvane.ini", example.bytes);
    const ServerReport report = Check_Server_Folder(folder.Path());
    EXPECT_EQ(Findings(report), example.findings) << example.what;
    EXPECT_EQ(report.Exit_Status(), 2) << example.what;
  }
}

// Every map's remedy for a marked level file in data is a command that works pasted into
// cmd: most level file names hold '&'.
TEST(ServerCheck, EveryMapsClearMarksCommandWorksPastedIntoCmd) {
  ServerFolder folder;
  std::vector<std::pair<std::string, std::string>> counts;
  for (const MapEntry& map : MapCatalogue) {
    counts.push_back({map.key, "1"});
    folder.Write_Versions(map.key, map.level_file_name, 1);
    folder.Write(std::string("data/") + map.level_file_name, "in play");
    ASSERT_TRUE(wine_attributes::Set_Attributes(folder.Path() + "/data/" + map.level_file_name, wine_attributes::kReadOnly));
  }
  folder.Write_Settings(counts);
  const ServerReport report = Check_Server_Folder(folder.Path());
  for (const MapEntry& map : MapCatalogue) {
    const std::string start = std::string(map.key) + ": data/" + map.level_file_name + " is read-only";
    const auto finding = std::find_if(report.findings.begin(), report.findings.end(),
                                      [&](const harvane_check::Finding& f) { return f.text.rfind(start, 0) == 0; });
    ASSERT_NE(finding, report.findings.end()) << map.key << "\n" << Findings(report);
    const std::size_t command_at = finding->text.find("attrib ");
    const std::size_t command_end = finding->text.find(" in the server's folder");
    ASSERT_NE(command_at, std::string::npos) << finding->text;
    const std::string command = finding->text.substr(command_at, command_end - command_at);
    EXPECT_EQ(command, std::string("attrib -r -h -s \"data\\") + map.level_file_name + "\"");
    EXPECT_EQ(harvane_check::Unquoted_Cmd_Hazard(command), "") << command;
  }
}

}  // namespace
