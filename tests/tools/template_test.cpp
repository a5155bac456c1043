// The settings template shipped to administrators: every catalogue key, in catalogue order,
// commented out, each with its map and level file named; as read by the checker it
// configures nothing and is otherwise clean.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "check/remedy.h"
#include "check/server_check.h"
#include "cmd_safety.h"
#include "check/settings_reader.h"
#include "rotation/map_catalogue.h"
#include "server_folder.h"

namespace {

std::string Template_Text() {
  std::ifstream in(HARVANE_SETTINGS_TEMPLATE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SettingsTemplate, NamesEveryKeyInCatalogueOrderCommentedOut) {
  const std::string text = Template_Text();
  ASSERT_FALSE(text.empty()) << HARVANE_SETTINGS_TEMPLATE;
  std::istringstream lines(text);
  std::string line, previous;
  std::vector<std::string> keys;
  const std::regex commented_entry(R"(^;([A-Za-z0-9]+)=2$)");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, commented_entry)) {
      const std::string key = match[1];
      keys.push_back(key);
      const int row = static_cast<int>(keys.size()) - 1;
      if (row < static_cast<int>(kMapCount)) {
        // The comment line above names the map and its level file.
        EXPECT_NE(previous.find(MapCatalogue[row].map_file_name), std::string::npos) << previous;
        EXPECT_NE(previous.find(MapCatalogue[row].level_file_name), std::string::npos) << previous;
      }
    }
    previous = line;
  }
  std::vector<std::string> catalogue_keys;
  for (const MapEntry& map : MapCatalogue) catalogue_keys.push_back(map.key);
  EXPECT_EQ(keys, catalogue_keys);
}

TEST(SettingsTemplate, UncommentedItSetsEveryKeyInGeneral) {
  std::string text = std::regex_replace(Template_Text(), std::regex(R"((^|\n);([A-Za-z0-9]+=2))"), "$1$2");
  const harvane_check::SettingsText settings = harvane_check::Read_Settings_Text(text);
  EXPECT_TRUE(settings.unreadable_lines.empty());
  ASSERT_EQ(settings.sections.size(), 1u);
  EXPECT_EQ(settings.sections[0].name, "General");
  ASSERT_EQ(settings.sections[0].entries.size(), kMapCount);
  for (std::size_t row = 0; row < kMapCount; ++row) {
    EXPECT_EQ(settings.sections[0].entries[row].key, MapCatalogue[row].key);
    EXPECT_EQ(settings.sections[0].entries[row].value, "2");
  }
}

TEST(SettingsTemplate, AsItIsConfiguresNoMapAndHasNoOtherFinding) {
  ServerFolder folder;
  folder.Write("Harvane.ini", Template_Text());
  const harvane_check::ServerReport report = harvane_check::Check_Server_Folder(folder.Path());
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0].text, "no map has a count above 0: the plug-in will copy nothing");
  EXPECT_EQ(report.Exit_Status(), 1);
}

namespace guide {

std::string Guide_Text() {
  std::ifstream in(HARVANE_GUIDE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines an administrator types: indented, starting with a command, or with an option
// whose example value is typed as shown.
std::vector<std::string> Command_Lines(const std::string& text) {
  const std::regex command(
      R"(^ +((harvane-check\.exe|harvane-host\.exe|certutil|attrib|Get-FileHash|if errorlevel|net helpmsg|--[a-z-]+) .*)$)");
  std::vector<std::string> commands;
  std::istringstream lines(text);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_match(line, match, command)) commands.push_back(match[1]);
  }
  return commands;
}

TEST(Guide, EveryCommandWorksPastedIntoCmd) {
  const std::vector<std::string> commands = Command_Lines(Guide_Text());
  ASSERT_GE(commands.size(), 5u) << HARVANE_GUIDE;
  for (const std::string& command : commands) EXPECT_EQ(harvane_check::Unquoted_Cmd_Hazard(command), "") << command;
}

// The guide shows the command for Complex and says to put the map's own level file name
// between the quotes: for every map, that gives the checker's command, safe to paste.
TEST(Guide, ClearMarksCommandIsTheCheckersForEveryMap) {
  std::string shown;
  for (const std::string& command : Command_Lines(Guide_Text())) {
    if (command.rfind("attrib ", 0) == 0) shown = command;
  }
  ASSERT_FALSE(shown.empty());
  for (const MapEntry& map : MapCatalogue) {
    std::string for_map = shown;
    const std::size_t at = for_map.find("C&C_Complex.ldd");
    ASSERT_NE(at, std::string::npos) << shown;
    for_map.replace(at, std::string("C&C_Complex.ldd").size(), map.level_file_name);
    EXPECT_EQ(for_map, harvane_check::Clear_Marks_Command(std::string("data\\") + map.level_file_name)) << map.key;
    EXPECT_EQ(harvane_check::Unquoted_Cmd_Hazard(for_map), "") << for_map;
  }
}

// The guide and the template say of a value that is no whole number what the checker says.
TEST(Guide, ValueThatIsNoWholeNumberIsTheServersToDecideAsTheCheckerSays) {
  ServerFolder folder;
  folder.Write("Harvane.ini", "[General]\nMesa=3x\n");
  const harvane_check::ServerReport report = harvane_check::Check_Server_Folder(folder.Path());
  ASSERT_FALSE(report.findings.empty());
  const std::string words = "for its INI service to decide";
  ASSERT_NE(report.findings.front().text.find(words), std::string::npos) << report.findings.front().text;
  std::string guide = Guide_Text(), settings_template = Template_Text();
  for (std::string* text : {&guide, &settings_template}) {
    // Line breaks and comment marks fall anywhere in a paragraph: compare the words alone.
    *text = std::regex_replace(*text, std::regex(R"([\s;]+)"), " ");
    EXPECT_NE(text->find(words), std::string::npos);
    EXPECT_NE(text->find("not defined"), std::string::npos);
  }
}

}  // namespace guide

}  // namespace
