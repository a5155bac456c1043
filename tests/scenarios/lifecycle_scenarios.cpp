#include "lifecycle_scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "expected_catalogue.h"
#include "expected_console.h"
#include "expected_game_log.h"
#include "extension_library_facts.h"

namespace {

constexpr std::uint32_t kSize = 816;
constexpr std::uint32_t kVersion = 174;

// ---- the server folder most scenarios use ----
void Lay_Out_Server(const ServerFolder& folder) {
  folder.Write_Settings({{"Complex", "3"}, {"Walls", "1"}, {"M01", "2"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 3);
  folder.Write_Versions("Walls", "C&C_Walls.ldd", 1);
  folder.Write_Versions("M01", "m01.ldd", 2);
}

// The 33 cells of the host's table the binding may write, as the host's side knows them.
std::vector<substitute_host::ExtensionExportFacts> Host_Cells() {
  std::vector<substitute_host::ExtensionExportFacts> cells;
  for (const auto& row : substitute_host::kExtensionExportFacts) {
    if (row.cell_offset != substitute_host::kOwnPointer) cells.push_back(row);
  }
  return cells;
}
const std::vector<substitute_host::ExtensionExportFacts> kCells = Host_Cells();

MessageBoxRecord Missing_Export_Box(const std::string& name) {
  return {name, "Error getting function address from bhs.dll", 0x30};
}

void Plant_Cells(PluginDriver& driver) {
  for (const auto& cell : kCells) driver.Set_Command_Cell(cell.cell_offset, 0xC0DE0000u + static_cast<std::uint32_t>(cell.cell_offset));
}

void Expect_Cells_Planted(PluginDriver& driver) {
  for (const auto& cell : kCells) {
    EXPECT_EQ(driver.Command_Cell(cell.cell_offset), 0xC0DE0000u + cell.cell_offset) << cell.name;
  }
}

// ---- order rules on the host's timeline ----

struct EventPattern {
  HostEventKind kind;
  std::string detail;  // a console line: its start; anything else: the whole detail; "": any
};

bool Matches(const HostEvent& event, const EventPattern& pattern) {
  if (event.kind != pattern.kind) return false;
  if (pattern.detail.empty()) return true;
  return event.kind == HostEventKind::Console ? event.detail.rfind(pattern.detail, 0) == 0
                                              : event.detail == pattern.detail;
}

struct OrderRule {
  EventPattern earlier;
  EventPattern later;
  std::string why;
};

std::string Told(const std::vector<HostEvent>& timeline) {
  std::string told = "the host saw:\n";
  for (const HostEvent& event : timeline) {
    told += "  " + Describe(event);
    if (told.back() != '\n') told += '\n';
  }
  return told;
}

// Each rule: both kinds of event happen, and every `earlier` one comes before every `later` one.
void Expect_Order(const std::vector<HostEvent>& timeline, const std::vector<OrderRule>& rules) {
  for (const OrderRule& rule : rules) {
    std::size_t earlier_seen = 0, later_seen = 0, last_earlier = 0, first_later = timeline.size();
    for (std::size_t at = 0; at < timeline.size(); ++at) {
      if (Matches(timeline[at], rule.earlier)) ++earlier_seen, last_earlier = at;
      if (Matches(timeline[at], rule.later) && later_seen++ == 0) first_later = at;
    }
    EXPECT_TRUE(earlier_seen != 0 && later_seen != 0 && last_earlier < first_later) << rule.why << "\n"
                                                                                    << Told(timeline);
  }
}

// The events of the calls made since `mark` (a size of the timeline).
std::vector<HostEvent> Events_Since(PluginDriver& driver, std::size_t mark) {
  const std::vector<HostEvent> timeline = driver.Timeline();
  return {timeline.begin() + static_cast<std::ptrdiff_t>(std::min(mark, timeline.size())), timeline.end()};
}

const ExpectedRow& Row_Of(const std::string& key) {
  for (const ExpectedRow& row : kExpectedCatalogue) {
    if (key == row.key) return row;
  }
  throw std::invalid_argument("no map has the key " + key);
}

// An accepted table's load: the settings staged before the host opens them, the keys read
// in catalogue order with each report between its read and the next, the notice during
// the first read that finds a key set, every read before the staging, and each staged
// map's copy between its two lines.
std::vector<OrderRule> Load_Rules(const std::vector<std::string>& configured_keys) {
  using K = HostEventKind;
  std::vector<OrderRule> rules = {
      {{K::CopyIntoData, "TEMPHarvane.ini"}, {K::IniOpen, "TEMPHarvane.ini"}, "the settings are staged before the host opens them"},
      {{K::IniOpen, ""}, {K::IniRead, ""}, "keys are read from the opened file"},
      {{K::IniRead, ""}, {K::Console, kStagingOpening}, "every count is read before the staging"},
  };
  for (std::size_t row = 1; row < std::size(kExpectedCatalogue); ++row) {
    rules.push_back({{K::IniRead, kExpectedCatalogue[row - 1].key}, {K::IniRead, kExpectedCatalogue[row].key},
                     "the keys are read in catalogue order"});
  }
  for (const std::string& key : configured_keys) {
    const ExpectedRow& row = Row_Of(key);
    const std::string report = "Number of modded versions for " + std::string(row.map_file_name) + " equals ";
    rules.push_back({{K::IniRead, key}, {K::Console, report}, key + " is reported after it is read"});
    if (&row + 1 != std::end(kExpectedCatalogue)) {
      rules.push_back({{K::Console, report}, {K::IniRead, (&row + 1)->key}, key + " is reported before the next read"});
    }
    rules.push_back({{K::Console, kStagingOpening}, {K::Console, Copying(row)}, "staging opens with its line"});
    rules.push_back({{K::Console, Copying(row)}, {K::CopyIntoData, row.level_file_name}, key + ": the line, then the copy"});
    rules.push_back({{K::CopyIntoData, row.level_file_name}, {K::Console, Copy_Successful(row)}, key + ": the copy, then success"});
  }
  if (!configured_keys.empty()) {
    const std::string first_report = "Number of modded versions for " + std::string(Row_Of(configured_keys[0]).map_file_name);
    rules.push_back({{K::IniRead, configured_keys[0]}, {K::Console, kNoticeText}, "the notice comes with the first key set"});
    rules.push_back({{K::Console, kNoticeText}, {K::Console, first_report}, "the notice comes before that key's report"});
  }
  return rules;
}

// A rotation: the announcement, the copy, the line that tells where it came from.
std::vector<OrderRule> Rotation_Rules(const std::string& key) {
  using K = HostEventKind;
  const ExpectedRow& row = Row_Of(key);
  return {
      {{K::Console, Announced(row)}, {K::CopyIntoData, row.level_file_name}, key + ": announced before the copy"},
      {{K::CopyIntoData, row.level_file_name},
       {K::Console, "Next version of " + std::string(row.display_name) + " has been copied successfully"},
       key + ": the copy before its success line"},
  };
}

// Unload: the host's handle released before its file is deleted, then the two names and the
// settings object given back, and nothing else.
void Expect_Unload_Order(const std::vector<HostEvent>& unload) {
  std::vector<std::string> told;
  for (const HostEvent& event : unload) told.push_back(Describe(event));
  EXPECT_EQ(told, (std::vector<std::string>{"INI release ", "deleted from data TEMPHarvane.ini", "free ", "free ", "free "}));
}

void Load(PluginDriver& driver) {
  driver.Attach();
  EXPECT_TRUE(driver.Check_Version());
  driver.Plugin_Load();
}

// ---- scenarios ----

void Whole_Life(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  driver.Attach();
  EXPECT_EQ(driver.Take_Console(), "");
  const HostBlockReport attached = driver.Host_Blocks();

  const std::vector<unsigned char> before = driver.Plugin_Info_Bytes();
  EXPECT_TRUE(driver.Check_Version());
  EXPECT_EQ(driver.Plugin_Info_String(64), "2.0.2");
  driver.Plugin_Load();
  EXPECT_EQ(driver.Plugin_Info_String(4), "Harvane Plug-In");
  EXPECT_EQ(driver.Plugin_Info_String(36), "1.0");
  const std::vector<unsigned char> after = driver.Plugin_Info_Bytes();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[92], 0);
  for (std::size_t byte = 0; byte < after.size(); ++byte) {
    const bool written = (byte >= 8 && byte < 32) || (byte >= 40 && byte < 64) || (byte >= 68 && byte < 92) || byte == 92;
    if (!written) {
      EXPECT_EQ(after[byte], before[byte]) << "byte " << byte << " of the plug-in information";
    }
  }

  std::size_t mark = driver.Timeline().size();
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  Expect_Order(Events_Since(driver, mark), Load_Rules({"Complex", "Walls", "M01"}));
  EXPECT_EQ(driver.Take_Console(), kNoticeLine + Count_Line("C&C_Complex.mix", 3) + Count_Line("C&C_Walls.mix", 1) +
                                       Count_Line("M01.mix", 2) + kStagingOpening + Staged("Complex") +
                                       Staged("Walls") + Staged("M01"));
  EXPECT_TRUE(driver.Take_Boxes().empty());
  EXPECT_EQ(folder.Read("data/C&C_Complex.ldd"), Version_Content("Complex", 1));
  EXPECT_EQ(folder.Read("data/C&C_Walls.ldd"), Version_Content("Walls", 1));
  EXPECT_EQ(folder.Read("data/m01.ldd"), Version_Content("M01", 1));
  EXPECT_EQ(folder.Read("data/TEMPHarvane.ini"), folder.Read("Harvane.ini"));
  // One line, "[hh:mm:ss] _GENERAL <notice>", written in text mode.
  const std::string log = folder.Read(Today_Log_File("gamelog"));
  EXPECT_EQ(log.substr(std::min<std::size_t>(log.size(), 10)),
            " _GENERAL New settings detected and loaded from Harvane.ini!" + Text_Line_End(driver.On_Windows()))
      << log;
  for (const auto& cell : kCells) {
    EXPECT_EQ(driver.Command_Cell(cell.cell_offset), driver.Extension_Export_Address(cell.name)) << cell.name;
  }

  struct Play {
    const char* map;
    std::string console;
    const char* data_file;
    std::string content;
    const char* rotated_key;  // null: nothing is copied
  };
  const Play plays[] = {
      {"C&C_Complex.mix", Rotated("Complex", "Complex2\\C&C_Complex.ldd"), "data/C&C_Complex.ldd", Version_Content("Complex", 2), "Complex"},
      {"M01.mix", Rotated("M01", "M012\\m01.ldd"), "data/m01.ldd", Version_Content("M01", 2), "M01"},
      {"C&C_Complex.mix", Rotated("Complex", "Complex3\\C&C_Complex.ldd"), "data/C&C_Complex.ldd", Version_Content("Complex", 3), "Complex"},
      {"C&C_Walls.mix", "", "data/C&C_Walls.ldd", Version_Content("Walls", 1), nullptr},
      {"C&C_Field.mix", "", "data/C&C_Complex.ldd", Version_Content("Complex", 3), nullptr},
      {"C&C_Complex.mix", Rotated("Complex", "Complex1\\C&C_Complex.ldd"), "data/C&C_Complex.ldd", Version_Content("Complex", 1), "Complex"},
      {"M01.mix", Rotated("M01", "M011\\m01.ldd"), "data/m01.ldd", Version_Content("M01", 1), "M01"},
      {"c&c_complex.mix", "", "data/C&C_Complex.ldd", Version_Content("Complex", 1), nullptr},
  };
  for (const Play& play : plays) {
    SCOPED_TRACE(play.map);
    mark = driver.Timeline().size();
    driver.Level_Loaded(play.map);
    const std::vector<HostEvent> played = Events_Since(driver, mark);
    if (play.rotated_key != nullptr) {
      Expect_Order(played, Rotation_Rules(play.rotated_key));
    } else {
      for (const HostEvent& event : played) EXPECT_NE(event.kind, HostEventKind::CopyIntoData) << Told(played);
    }
    EXPECT_EQ(driver.Take_Console(), play.console);
    EXPECT_EQ(folder.Read(play.data_file), play.content);
  }

  mark = driver.Timeline().size();
  driver.Unload();
  Expect_Unload_Order(Events_Since(driver, mark));
  EXPECT_EQ(driver.Take_Console(), "");
  EXPECT_FALSE(folder.Exists("data/TEMPHarvane.ini"));
  const std::vector<IniRelease> releases = driver.Ini_Releases();
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_TRUE(releases[0].staged_copy_present) << "the handle must be released before the copy is deleted";
  const HostBlockReport unloaded = driver.Host_Blocks();
  EXPECT_EQ(unloaded.live_blocks, attached.live_blocks) << "every block of the load returned";
  EXPECT_EQ(unloaded.foreign_releases, 0u);
  EXPECT_GT(unloaded.allocations, attached.allocations);
}

// The host offers a table of another size or version: the plug-in refuses it and touches nothing.
template <std::uint32_t size, std::uint32_t version>
void Refused_Table(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  folder.Write("data/TEMPHarvane.ini", "stale\n");
  Load(driver);
  driver.Take_Console();
  Plant_Cells(driver);
  const HostBlockReport loaded = driver.Host_Blocks();
  EXPECT_FALSE(driver.Set_Script_Commands(size, version));
  Expect_Cells_Planted(driver);
  EXPECT_TRUE(driver.Take_Boxes().empty());
  EXPECT_EQ(driver.Take_Console(), "");
  EXPECT_FALSE(folder.Exists("data/C&C_Complex.ldd"));
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), "");
  EXPECT_FALSE(folder.Exists("data/C&C_Complex.ldd"));
  driver.Unload();
  EXPECT_EQ(folder.Read("data/TEMPHarvane.ini"), "stale\n") << "unload deleted a file it never staged";
  EXPECT_EQ(driver.Host_Blocks().live_blocks, loaded.live_blocks);
}

// Binds with an extension library that lacks `missing` and expects one box per missing name,
// in the order of the names.
void Expect_Missing_Exports(PluginDriver& driver, ServerFolder& folder, const std::vector<std::string>& missing) {
  Lay_Out_Server(folder);
  Load(driver);
  Plant_Cells(driver);
  const std::size_t mark = driver.Timeline().size();
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  using K = HostEventKind;
  Expect_Order(Events_Since(driver, mark),
               {{{K::MessageBox, ""}, {K::Allocate, ""}, "the binding warns before the settings object is made"},
                {{K::MessageBox, ""}, {K::IniOpen, ""}, "every warning box comes before the settings are read"},
                {{K::MessageBox, ""}, {K::Console, ""}, "every warning box comes before the first console line"}});
  std::vector<MessageBoxRecord> expected;
  for (const std::string& name : missing) expected.push_back(Missing_Export_Box(name));
  EXPECT_EQ(driver.Take_Boxes(), expected);
  for (const auto& cell : kCells) {
    const bool is_missing = std::find(missing.begin(), missing.end(), cell.name) != missing.end();
    const std::uint32_t expected_cell = is_missing ? 0u : driver.Extension_Export_Address(cell.name);
    EXPECT_EQ(driver.Command_Cell(cell.cell_offset), expected_cell) << cell.name;
  }
  EXPECT_EQ(folder.Read("data/C&C_Complex.ldd"), Version_Content("Complex", 1)) << "binding went on to staging";
  driver.Unload();
}

// The names a row's extension library lacks: its setup (Missing) and its check read the same list.
const std::vector<std::string> kLacksDisplayTextPlayer = {"New_Display_Text_Player"};
const std::vector<std::string> kLacksFadeOpacity = {"New_Set_Screen_Fade_Opacity"};
const std::vector<std::string> kLacksSeveral = {"New_Enable_Stealth", "New_Display_Text_Player", "GetExplosionObj"};

template <const std::vector<std::string>& missing>
void Missing_Exports(PluginDriver& driver, ServerFolder& folder) {
  Expect_Missing_Exports(driver, folder, missing);
}

void Missing_Every_Export(PluginDriver& driver, ServerFolder& folder) {
  std::vector<std::string> every_name;
  for (const auto& row : substitute_host::kExtensionExportFacts) every_name.push_back(row.name);
  Expect_Missing_Exports(driver, folder, every_name);
}

void Second_Accepted_Table(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  driver.Level_Loaded("C&C_Complex.mix");  // Complex moves to version 2
  const HostBlockReport first = driver.Host_Blocks();
  folder.Write_Settings({{"Complex", "2"}});
  driver.Take_Console();
  const std::size_t mark = driver.Timeline().size();
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  std::vector<OrderRule> rules = Load_Rules({"Complex"});
  rules.push_back({{HostEventKind::DeleteFromData, "TEMPHarvane.ini"}, {HostEventKind::CopyIntoData, "TEMPHarvane.ini"},
                   "the earlier staged copy is gone before the new one is made"});
  Expect_Order(Events_Since(driver, mark), rules);
  EXPECT_EQ(driver.Take_Console(), kNoticeLine + Count_Line("C&C_Complex.mix", 2) + kStagingOpening + Staged("Complex"));
  EXPECT_EQ(folder.Read("data/TEMPHarvane.ini"), folder.Read("Harvane.ini")) << "the new staged copy survives";
  EXPECT_EQ(driver.Host_Blocks().live_blocks, first.live_blocks) << "the replaced settings object was released";
  // The cursor kept its place (2) and wraps with the new, smaller count.
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), Rotated("Complex", "Complex1\\C&C_Complex.ldd"));
  driver.Unload();
  EXPECT_FALSE(folder.Exists("data/TEMPHarvane.ini"));
  EXPECT_EQ(driver.Ini_Releases().size(), 2u);
}

void Build_Without_Game_Services(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  Load(driver);
  const HostBlockReport loaded = driver.Host_Blocks();
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  // No INI routine in this build: every count reads as 0, nothing is staged.
  EXPECT_EQ(driver.Take_Console(), kStagingOpening);
  EXPECT_TRUE(folder.Exists("data/TEMPHarvane.ini"));
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), "");
  driver.Unload();
  EXPECT_FALSE(folder.Exists("data/TEMPHarvane.ini"));
  EXPECT_EQ(driver.Host_Blocks().live_blocks, loaded.live_blocks);
  EXPECT_EQ(driver.Host_Blocks().foreign_releases, 0u);
}

void Unrecognised_Host(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), kStagingOpening);
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), "");
  driver.Unload();
  EXPECT_FALSE(folder.Exists("data/TEMPHarvane.ini"));
  EXPECT_EQ(driver.Host_Blocks().allocations, 0u) << "no host allocator exists to be called";
  EXPECT_EQ(driver.Host_Blocks().foreign_releases, 0u);
}

void Log_Switches_Off(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console().rfind(Count_Line("C&C_Complex.mix", 3), 0), 0u) << "no notice on the console";
  EXPECT_FALSE(folder.Exists(Today_Log_File("gamelog")));
  driver.Unload();
}

void Settings_Object_Without_Memory(PluginDriver& driver, ServerFolder& folder) {
  Lay_Out_Server(folder);
  Load(driver);
  const HostBlockReport loaded = driver.Host_Blocks();
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  EXPECT_EQ(driver.Take_Console(), "");
  EXPECT_FALSE(folder.Exists("data/C&C_Complex.ldd"));
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), "");
  driver.Unload();
  EXPECT_EQ(driver.Host_Blocks().live_blocks, loaded.live_blocks);
  EXPECT_EQ(driver.Host_Blocks().foreign_releases, 0u);
}

void Missing_Version_Folder(PluginDriver& driver, ServerFolder& folder) {
  folder.Write_Settings({{"Complex", "3"}});
  folder.Write_Versions("Complex", "C&C_Complex.ldd", 1);  // Complex2 and Complex3 are missing
  Load(driver);
  EXPECT_TRUE(driver.Set_Script_Commands(kSize, kVersion));
  driver.Take_Console();
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), Rotation_Failed("Complex", 3));
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), Rotation_Failed("Complex", 3)) << "the next notice tries the version after";
  driver.Level_Loaded("C&C_Complex.mix");
  EXPECT_EQ(driver.Take_Console(), Rotated("Complex", "Complex1\\C&C_Complex.ldd"));
  driver.Unload();
}

HostSetup Build(std::vector<std::int32_t> signatures) {
  HostSetup setup;
  setup.signature_builds = std::move(signatures);
  return setup;
}

HostSetup Missing(const std::vector<std::string>& names) {
  HostSetup setup;
  setup.missing_exports = names;
  return setup;
}

HostSetup Exporting_None() {
  HostSetup setup;
  setup.extension_exports_none = true;
  return setup;
}

HostSetup Log_Off() {
  HostSetup setup;
  setup.write_all_headers = false;
  return setup;
}

// The load takes two vector math objects at attach; the settings object is the next block.
HostSetup Null_Settings_Object() {
  HostSetup setup;
  setup.null_allocation_at = 3;
  return setup;
}

}  // namespace

const DriverScenario kLifecycleScenarios[] = {
    {"whole life, build 0", Build({0}), Whole_Life},
    {"whole life, build 1", Build({1}), Whole_Life},
    {"whole life, SSE flag set", [] { HostSetup s = Build({0}); s.sse_flag = 1; return s; }(), Whole_Life},
    {"refused: version 173", HostSetup{}, Refused_Table<816, 173>},
    {"refused: size 817", HostSetup{}, Refused_Table<817, 174>},
    {"refused: size 815", HostSetup{}, Refused_Table<815, 174>},
    {"missing New_Display_Text_Player", Missing(kLacksDisplayTextPlayer), Missing_Exports<kLacksDisplayTextPlayer>},
    {"missing New_Set_Screen_Fade_Opacity", Missing(kLacksFadeOpacity), Missing_Exports<kLacksFadeOpacity>},
    {"missing several", Missing(kLacksSeveral), Missing_Exports<kLacksSeveral>},
    {"missing every export", Exporting_None(), Missing_Every_Export},
    {"second accepted table", HostSetup{}, Second_Accepted_Table},
    {"build 4", Build({4}), Build_Without_Game_Services},
    {"unrecognised host", Build({}), Unrecognised_Host},
    {"log switches off", Log_Off(), Log_Switches_Off},
    {"no memory for the settings object", Null_Settings_Object(), Settings_Object_Without_Memory},
    {"missing version folder", HostSetup{}, Missing_Version_Folder},
};
const std::size_t kLifecycleScenarioCount = sizeof kLifecycleScenarios / sizeof kLifecycleScenarios[0];
