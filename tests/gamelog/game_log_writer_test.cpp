// Lines in the host's dated game log: the header gate, the console echo, the file name
// from the host's stem and the date, and the time stamp of each line.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "expected_game_log.h"
#include "fresh_process.h"
#include "gamelog/game_log_writer.h"
#include "loaded_plugin.h"
#include "server_folder.h"
#include "test_local_time.h"
#include "unit_test_support.h"

namespace {

[[maybe_unused]] const auto* const kClock = ::testing::AddGlobalTestEnvironment(new TestLocalTimeEnvironment);

std::vector<std::string> Files_In(const ServerFolder& folder) { return Folder_Entries(folder.Path()); }

// Writes one line through the writer; returns the console's part.
std::string Write_Line(const char* message, const char* header) {
  return Console_Of([&] { GameLogWriter(message, header); });
}

TEST(FormatLogDate, MonthAndDayWithoutLeadingZerosAndAFourDigitYear) {
  struct Case {
    std::int32_t month, day, year;
    const char* expected;
  };
  const Case cases[] = {
      {3, 5, 2009, "3-5-2009"},
      {12, 25, 2009, "12-25-2009"},
      {10, 9, 2009, "10-9-2009"},
      {1, 31, 2024, "1-31-2024"},
      {7, 4, 999, "7-4-0999"},
  };
  for (const Case& c : cases) EXPECT_STREQ(Format_Log_Date(c.month, c.day, c.year), c.expected);
}

struct GateCase {
  bool write_all_headers;
  bool echo_to_console;
  const char* header;
  bool written;
  bool echoed;
};

const GateCase kGateCases[] = {
    {false, false, "_GENERAL", false, false},
    {false, true, "_GENERAL", false, false},
    {true, false, "_GENERAL", true, false},
    {true, true, "_GENERAL", true, true},
    {false, false, "_GAMELOG", true, false},
    {false, true, "_GAMELOG", true, false},
    {true, true, "_GAMELOG", true, false},
    // Another case, or anything more or less, is another header.
    {false, true, "_gamelog", false, false},
    {true, true, "_gamelog", true, true},
    {true, true, "_GAMELOGS", true, true},
    {false, true, "_GAMELO", false, false},
    {true, true, "", true, true},
};

TEST(GameLogWriter, TheHostsSwitchesAndTheHeaderDecideWhatIsWrittenAndEchoed) {
  for (const GateCase& gate : kGateCases) {
    SCOPED_TRACE(std::string("write all ") + (gate.write_all_headers ? "on" : "off") + ", echo " +
                 (gate.echo_to_console ? "on" : "off") + ", header \"" + gate.header + "\"");
    In_Fresh_Process([&] {
      ServerFolder folder;
      substitute_host::HostRecords host;
      host.Set_Log_Switches(gate.write_all_headers, gate.echo_to_console);
      host.Set_Log_File_Stem("gamelog");
      Keep_Host_Settings(host.host_settings);
      const char message[] = "Map rotation 100% ready %s %d";  // printf directives stay text

      const std::string console = Write_Line(message, gate.header);

      EXPECT_EQ(console, gate.echoed ? std::string(message) + "\n" : "");
      if (gate.written) {
        EXPECT_EQ(folder.Read(Test_Log_File("gamelog")),
                  kTestTimeStamp + std::string(gate.header) + " Map rotation 100% ready %s %d\n");
      } else {
        EXPECT_EQ(Files_In(folder), std::vector<std::string>{"data"});
      }
    });
  }
}

// Another local time than the tests' own, through the same seam: the name and the stamp of
// each line follow it, month, day, hour, minute and second without and with two digits.
TEST(GameLogWriter, TheFileNameAndTheStampFollowTheLocalTime) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* file_name;
    const char* line;
  };
  const Case cases[] = {
      {2009, 4, 3, 9, 5, 7, "gamelog_4-3-2009.txt", "[09:05:07] _GENERAL stamped\n"},
      {2009, 12, 31, 23, 59, 58, "gamelog_12-31-2009.txt", "[23:59:58] _GENERAL stamped\n"},
      {2010, 1, 1, 0, 0, 0, "gamelog_1-1-2010.txt", "[00:00:00] _GENERAL stamped\n"},
      {2024, 10, 20, 10, 10, 10, "gamelog_10-20-2024.txt", "[10:10:10] _GENERAL stamped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    In_Fresh_Process([&] {
      ServerFolder folder;
      substitute_host::HostRecords host;
      host.Set_Log_Switches(true, false);
      host.Set_Log_File_Stem("gamelog");
      Keep_Host_Settings(host.host_settings);
      std::tm local{};
      local.tm_year = c.year - 1900;
      local.tm_mon = c.month - 1;
      local.tm_mday = c.day;
      local.tm_hour = c.hour;
      local.tm_min = c.minute;
      local.tm_sec = c.second;
      substitute_host::platform::Fix_Local_Time(local);

      Write_Line("stamped", "_GENERAL");

      EXPECT_EQ(Files_In(folder), (std::vector<std::string>{"data", c.file_name}));
      EXPECT_EQ(folder.Read(c.file_name), c.line);
    });
  }
}

TEST(GameLogWriter, AnExistingLogOfTheDayIsAppendedTo) {
  In_Fresh_Process([] {
    ServerFolder folder;
    substitute_host::HostRecords host;
    host.Set_Log_Switches(false, false);
    host.Set_Log_File_Stem("gamelog");
    Keep_Host_Settings(host.host_settings);
    folder.Write(Test_Log_File("gamelog"), "[08:00:00] _GAMELOG an earlier line\n");

    Write_Line("first", "_GAMELOG");
    Write_Line("second", "_GAMELOG");

    EXPECT_EQ(folder.Read(Test_Log_File("gamelog")),
              "[08:00:00] _GAMELOG an earlier line\n[09:05:07] _GAMELOG first\n[09:05:07] _GAMELOG second\n");
  });
}

struct StemCase {
  const char* name;
  std::string stem;
  std::uint32_t heap_capacity;  // 0: in place where it fits
};

const StemCase kStemCases[] = {
    {"short, in place", "gamelog", 0},
    {"fifteen characters, in place", "fifteen_chars_x", 0},
    {"sixteen characters on the heap", "sixteen_chars_xx", 0},
    {"long on the heap with room to spare", "server_game_log_of_the_week", 47},
    {"short but on the heap", "log", 16},
};

TEST(GameLogWriter, TheFileIsNamedFromTheHostsStemAndTheDate) {
  for (const StemCase& stem_case : kStemCases) {
    SCOPED_TRACE(stem_case.name);
    In_Fresh_Process([&] {
      ServerFolder folder;
      substitute_host::HostRecords host;
      host.Set_Log_Switches(true, false);
      host.Set_Log_File_Stem(stem_case.stem, stem_case.heap_capacity);
      Keep_Host_Settings(host.host_settings);

      Write_Line("stem check", "_GENERAL");

      EXPECT_EQ(folder.Read(Test_Log_File(stem_case.stem)), "[09:05:07] _GENERAL stem check\n");
    });
  }
}

TEST(GameLogWriter, ALogThatCannotBeOpenedStillGetsItsEcho) {
  In_Fresh_Process([] {
    ServerFolder folder;
    substitute_host::HostRecords host;
    host.Set_Log_Switches(true, true);
    host.Set_Log_File_Stem("no_such_folder/gamelog");
    Keep_Host_Settings(host.host_settings);

    EXPECT_EQ(Write_Line("still echoed", "_GENERAL"), "still echoed\n");
    EXPECT_EQ(Write_Line("never echoed", "_GAMELOG"), "");
    EXPECT_EQ(Files_In(folder), std::vector<std::string>{"data"});
  });
}

TEST(GameLogWriter, WithoutTheHostsSettingsRecordNothingIsWritten) {
  In_Fresh_Process([] {
    ServerFolder folder;
    Keep_Host_Settings(nullptr);
    EXPECT_EQ(Write_Line("nowhere to go", "_GENERAL"), "");
    EXPECT_EQ(Write_Line("nowhere to go", "_GAMELOG"), "");
    EXPECT_EQ(Files_In(folder), std::vector<std::string>{"data"});
  });
}

}  // namespace
