// What a running server loads next. After start-up and after every rotation, data holds the
// very level file that the next play of each configured map loads; comparing it with the
// map's version files tells which version that is. Files are only read, each opened so that
// the server may replace it meanwhile and closed at once (Match_Steady).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "check/plan.h"
#include "check/server_check.h"

namespace harvane_check {

enum class DataHolds {
  Versions,       // the bytes of `versions`: more than one when those are the same file
  NoneOfThem,     // a level file that is none of the map's versions
  NoFile,         // no level file for the map
  BeingReplaced,  // it changed while it was read
  Unreadable,
};

struct MapStatus {
  DataHolds holds = DataHolds::NoFile;
  std::vector<std::int32_t> versions;  // with Versions, ascending
  std::string cause;                   // with Unreadable: why, in words
};

// One per catalogue row; only rows with a count above 0 are read.
using ServerStatus = std::array<MapStatus, kMapCount>;

// Whether a server may be copying into data while the status is read. Only then is each read
// followed by the pause in which a copy caught half-way shows itself; the rehearsal reads
// between the plays it makes itself, when nothing else writes there.
enum class ServerCopies { MayBeRunning, NoneMeanwhile };

// `report` is Check_Server_Folder(folder)'s; without a data folder nothing is read.
ServerStatus Read_Server_Status(const std::string& folder, const ServerReport& report,
                                ServerCopies copies = ServerCopies::MayBeRunning);

// One map's status, with `after_read` run right after data's file is read: the tests make a
// server's copy happen there.
MapStatus Read_Map_Status(const std::string& folder, const ServerReport& report, std::size_t row,
                          const std::function<void()>& after_read);

// Warnings: a level file in data that is none of the versions, or that cannot be read.
std::vector<Finding> Status_Findings(const ServerStatus& status, const ServerReport& report);

// What the next play of the map loads, in words: "data holds version 2 (Complex2\C&C_Complex.ldd): ...".
std::string Status_Text(const MapStatus& status, const MapEntry& map);

// Where the plan of a map's next plays starts on this server; nothing when data does not
// hold exactly one of its versions.
std::optional<PlanStart> Plan_Start_Now(const MapStatus& status);

}  // namespace harvane_check
