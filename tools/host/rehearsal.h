// What a rehearsal plays and what it concludes: the default plays, the copy failures read
// from the plug-in's console, and the closing verdict per configured map.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check/server_check.h"
#include "check/server_status.h"
#include "rotation/map_catalogue.h"

namespace harvane_host {

using MapCounts = std::array<std::int32_t, kMapCount>;

// Each configured map in catalogue order, as many times as its count (at most
// kMostDefaultPlaysPerMap): one full cycle and its return to version 1.
std::vector<std::string> Default_Plays(const MapCounts& counts);

// The checker's report made to compare data with the versions this run's counts name, where
// the host's reading of a value gives a count the checker leaves at 0 ("3x" read as 3).
void Use_Host_Counts(harvane_check::ServerReport& report, const MapCounts& counts);

// The "[host]" line for a value that is not a whole number; empty for any other row.
std::string Reading_Chosen(const harvane_check::RowReport& row, const MapEntry& map, std::int32_t count);

// One copy that failed: the catalogue row, Windows' code, the version it was to copy, and
// after which of the map's plays (0: the start-up staging).
struct CopyFailure {
  std::size_t row;
  std::uint32_t code;
  std::int32_t version;
  std::int64_t play;
};

// What a map went through in the run.
struct MapRun {
  std::int64_t announced = -1;  // the count the plug-in announced at start-up; -1: none
  std::int64_t plays = 0;
  std::vector<CopyFailure> failures;  // the first ones, at most a few
  std::string played_in_other_case;   // a name played that is the map's in other letter case
};
using RunRecord = std::array<MapRun, kMapCount>;

// Reads the counts announced and the failures from the console of the start-up staging
// (each copy follows its map's "<name> copying..." line), or the failures of one play of
// `played_row`.
void Record_Staging(const std::string& console, RunRecord& record);
void Record_Play(const std::string& console, std::size_t played_row, const MapCounts& counts, RunRecord& record);
// A play of a name that is no catalogue map's: kept when it is one's in other letter case.
void Record_Play_Of_Other_Name(const std::string& played, RunRecord& record);

// The version data should hold after a map's plays so far: 1, 2, ..., count, 1, ...
std::int32_t Expected_Version(const MapRun& run, std::int32_t count);

struct Verdict {
  bool as_configured;
  std::string text;
};
// Per configured map in catalogue order, then, when no map rotates, why. `before` is the
// checker's report on the folder given, read before the run changed anything.
std::vector<Verdict> Verdicts(const MapCounts& counts, const RunRecord& record,
                              const harvane_check::ServerStatus& final_status,
                              const harvane_check::ServerReport& before, bool settings_found, bool general_found);

}  // namespace harvane_host
