#include "host/rehearsal.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "check/file_system.h"
#include "check/remedy.h"
#include "check/settings_reader.h"
#include "host/host_options.h"

namespace harvane_host {
namespace {

constexpr std::size_t kFailuresKept = 3;
constexpr char kCodeLine[] = "Windows system error code: ";
constexpr char kStagingLineEnd[] = " copying...";
constexpr char kCountLine[] = "Number of modded versions for ";
constexpr char kCountLineMiddle[] = " equals ";

int Row_Of_Display_Name(const std::string& name) {
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (name == MapCatalogue[row].display_name) return static_cast<int>(row);
  }
  return -1;
}

void Keep(RunRecord& record, const CopyFailure& failure) {
  auto& failures = record[failure.row].failures;
  if (failures.size() < kFailuresKept) failures.push_back(failure);
}

std::uint32_t Code_In(const std::string& line) {
  return static_cast<std::uint32_t>(std::strtoul(line.c_str() + sizeof kCodeLine - 1, nullptr, 10));
}

bool Ends_With(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Ordinal(std::int64_t number) {
  const std::int64_t tens = number % 100, ones = number % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(number) + suffix;
}

bool Holds(const harvane_check::MapStatus& status, std::int32_t version) {
  return status.holds == harvane_check::DataHolds::Versions &&
         std::find(status.versions.begin(), status.versions.end(), version) != status.versions.end();
}

std::string Plays_Text(std::int64_t plays) { return std::to_string(plays) + (plays == 1 ? " play" : " plays"); }

// "Number of modded versions for C&C_Complex.mix equals 3": the count the plug-in works with.
void Read_Announcement(const std::string& line, RunRecord& record) {
  const std::size_t middle = line.find(kCountLineMiddle);
  if (line.rfind(kCountLine, 0) != 0 || middle == std::string::npos) return;
  const std::string map = line.substr(sizeof kCountLine - 1, middle - (sizeof kCountLine - 1));
  const int row = Find_Map_Row(map.c_str());
  if (row >= 0) record[static_cast<std::size_t>(row)].announced = std::strtoll(line.c_str() + middle + sizeof kCountLineMiddle - 1, nullptr, 10);
}

std::string Failure_Text(const CopyFailure& failure) {
  const std::string copy = failure.play == 0 ? std::string("the start-up copy of version 1")
                                             : "the copy of version " + std::to_string(failure.version) + " after its " +
                                                   Ordinal(failure.play) + " play";
  return copy + " into data failed with Windows system error code " + std::to_string(failure.code);
}

// The plug-in reads its counts from the copy of Harvane.ini it stages in data.
const char kNoDataFolder[] =
    ": the server folder has no folder named data, so the plug-in could not stage Harvane.ini there and read no "
    "counts. To mend it: make data a folder in the server's folder (harvane-check.exe says what is there now)";

// A copy that fails on the version's own folder or level file (missing, a folder in the file's
// place, a file that cannot be read) is mended there, not in data: the checker's report of
// the folder before the run names which. An unreadable file cannot come into a scratch copy
// either, so such a run's console shows code 2 where the server's shows 5.
std::string Version_File_Remedy(const MapEntry& map, const harvane_check::RowReport& row, std::int32_t version) {
  char path[kSourcePathBufferSize];
  Format_Version_Source_Path(map, version, path);
  const std::string quoted = harvane_check::Quoted_For_Cmd(path);
  const std::string folder = map.key + std::to_string(version);
  const std::string level_file = "version " + std::to_string(version) + "'s " + map.level_file_name;
  for (const harvane_check::VersionRange& range : row.versions) {
    if (version < range.first || version > range.last) continue;
    switch (range.state) {
      case harvane_check::VersionState::FolderMissing:
        return "the folder " + folder + " is missing: create it beside Harvane.ini, holding " + level_file;
      case harvane_check::VersionState::FileMissing:
        return folder + " lacks " + harvane_check::Quoted_For_Cmd(map.level_file_name) + ": put " + level_file + " there";
      case harvane_check::VersionState::NotAFile:
        return quoted + " is not a file: move it away and put " + level_file + " there in its place";
      case harvane_check::VersionState::Unreadable:
        return quoted + " cannot be read: give the server's account the right to read it (harvane-check.exe says why)";
      case harvane_check::VersionState::Present: return {};
    }
  }
  return {};
}

Verdict Map_Verdict(const MapEntry& map, std::int32_t count, const MapRun& run,
                    const harvane_check::MapStatus& final_status, const harvane_check::RowReport& row_before,
                    bool data_found_before) {
  const std::string name = std::string(map.key) + " (" + map.map_file_name + ", count " + std::to_string(count) + "): ";
  if (run.announced != count) {
    if (run.announced < 0) {
      return {false, name + "the plug-in announced no count for it, so it neither stages nor rotates it" +
                         (data_found_before ? std::string() : kNoDataFolder)};
    }
    return {false, name + "the plug-in announced a count of " + std::to_string(run.announced) + " while this run read " +
                       std::to_string(count) + " from Harvane.ini"};
  }
  // The plug-in compares map names exactly, while the server loads the map in any letter case.
  if (!run.played_in_other_case.empty()) {
    return {false, name + "played as " + run.played_in_other_case + ", which the plug-in does not take for " +
                       map.map_file_name + " (it compares map names exactly, letter case included), so those plays " +
                       "rotated nothing. To mend it: write " + map.map_file_name + " in the server's map list"};
  }
  if (!run.failures.empty()) {
    const CopyFailure& first = run.failures.front();
    const std::string at_the_source = Version_File_Remedy(map, row_before, first.version);
    return {false, name + "stopped: " + Failure_Text(first) + ". To mend it: " +
                       (at_the_source.empty() ? harvane_check::Copy_Failure_Remedy(map, first.code) : at_the_source)};
  }
  // Wine lets a copy replace a hidden or system file, which Windows refuses: a run under Wine
  // gets past what stops a server on Windows, and says so, as the checker does.
  if (!row_before.data_file_blocked.empty()) {
    return {false, name + "rotated in this run, but before it " + harvane_check::Platform_Path(Data_Destination_Path(map)) +
                       " " + row_before.data_file_blocked +
                       ": this system let the copies replace it (Wine does so), while Windows refuses every one with "
                       "Windows system error code 5. To mend it: " +
                       harvane_check::Copy_Failure_Remedy(map, 5)};
  }
  const std::int32_t expected = Expected_Version(run, count);
  if (!Holds(final_status, expected)) {
    return {false, name + "every copy was reported done, yet after its " + Plays_Text(run.plays) +
                       " data should hold version " + std::to_string(expected) + " and " +
                       harvane_check::Status_Text(final_status, map)};
  }
  if (count == 1) return {true, name + "version 1 is staged and never rotates, as configured"};
  if (run.plays == 0) return {true, name + "version 1 is staged as configured; the map was not played in this run"};
  if (run.plays >= count) {
    return {true, name + "rotates through all its " + std::to_string(count) + " versions as configured"};
  }
  return {true, name + "rotated as configured over its " + Plays_Text(run.plays) + " (a full cycle takes " +
                    std::to_string(count) + ")"};
}

}  // namespace

std::vector<std::string> Default_Plays(const MapCounts& counts) {
  std::vector<std::string> plays;
  for (std::size_t row = 0; row < kMapCount; ++row) {
    const std::int32_t times = std::min<std::int32_t>(counts[row], kMostDefaultPlaysPerMap);
    for (std::int32_t play = 0; play < times; ++play) plays.push_back(MapCatalogue[row].map_file_name);
  }
  return plays;
}

void Use_Host_Counts(harvane_check::ServerReport& report, const MapCounts& counts) {
  for (std::size_t row = 0; row < kMapCount; ++row) {
    harvane_check::RowReport& checked = report.rows[row];
    if (checked.count == counts[row]) continue;
    checked.count = counts[row];
    checked.versions.clear();
    // Each version named is compared; one that is not there compares unequal.
    const std::int32_t last = std::min<std::int32_t>(counts[row], kMostDefaultPlaysPerMap);
    if (last > 0) checked.versions.push_back({1, last, harvane_check::VersionState::Present});
  }
}

// What the server makes of such a value is its INI service's to decide; this run has to read
// it one way and says so, as substitute_host/host_ini.cpp reads it (C strtol: the leading
// whole number, 0 when there is none).
std::string Reading_Chosen(const harvane_check::RowReport& row, const MapEntry& map, std::int32_t count) {
  if (row.source != harvane_check::CountSource::NotAnInteger) return {};
  // The file's bytes reach the console escaped, as the checker shows them.
  const std::string value = harvane_check::Escaped(row.written_value);
  return harvane_check::Escaped(row.written_key) + "=" + value + " (line " + std::to_string(row.line) + "): \"" + value +
         "\" is not a whole number; the server's INI service decides how it is read; this run reads it as " +
         std::to_string(count) + (count > 0 ? " and rehearses " + std::string(map.map_file_name) + " so" : "");
}

void Record_Staging(const std::string& console, RunRecord& record) {
  std::istringstream lines(console);
  std::string line;
  int row = -1;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Read_Announcement(line, record);
    if (Ends_With(line, kStagingLineEnd)) {
      row = Row_Of_Display_Name(line.substr(0, line.size() - (sizeof kStagingLineEnd - 1)));
    } else if (line.rfind(kCodeLine, 0) == 0 && row >= 0) {
      Keep(record, {static_cast<std::size_t>(row), Code_In(line), 1, 0});
    }
  }
}

void Record_Play(const std::string& console, std::size_t played_row, const MapCounts& counts, RunRecord& record) {
  MapRun& run = record[played_row];
  ++run.plays;
  // The k-th play copies the version after the one it loaded: 2, 3, ..., count, 1, ...
  const std::int32_t version = Expected_Version(run, counts[played_row]);
  std::istringstream lines(console);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(kCodeLine, 0) == 0) Keep(record, {played_row, Code_In(line), version, run.plays});
  }
}

void Record_Play_Of_Other_Name(const std::string& played, RunRecord& record) {
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (harvane_check::Same_Name_Ignoring_Case(played, MapCatalogue[row].map_file_name)) {
      record[row].played_in_other_case = played;
    }
  }
}

std::int32_t Expected_Version(const MapRun& run, std::int32_t count) {
  if (count <= 1) return 1;
  return static_cast<std::int32_t>(run.plays % count) + 1;
}

std::vector<Verdict> Verdicts(const MapCounts& counts, const RunRecord& record,
                              const harvane_check::ServerStatus& final_status,
                              const harvane_check::ServerReport& before, bool settings_found, bool general_found) {
  std::vector<Verdict> verdicts;
  bool any_rotates = false;
  for (std::size_t row = 0; row < kMapCount; ++row) {
    if (counts[row] <= 0) continue;
    verdicts.push_back(Map_Verdict(MapCatalogue[row], counts[row], record[row], final_status[row], before.rows[row],
                                   before.data_found));
    any_rotates = any_rotates || counts[row] > 1;
  }
  if (any_rotates) return verdicts;
  const char* why = !settings_found ? "there is no Harvane.ini in the server folder"
                    : !before.data_found
                        ? "the folder has no data folder, so it is not the server's own folder, or the plug-in could "
                          "not stage Harvane.ini there: run harvane-host.exe in the server's folder, or give it that "
                          "folder (the one that holds Harvane.ini and data)"
                    : !general_found
                        ? "Harvane.ini has no [General] section with keys, as the server reads it (is it saved as "
                          "ANSI / plain text, with no byte-order mark? harvane-check says more)"
                        : "every count is 1 or less, and a map rotates only with a count of 2 or more";
  verdicts.push_back({false, std::string("nothing rotates: ") + why});
  return verdicts;
}

}  // namespace harvane_host
