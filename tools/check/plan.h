// Which version each of a map's next plays loads: after each play the plug-in copies in the
// next version by its rotation rule. A plan starts either from a server start (version 1
// staged) or from the version that data holds on a running server.
#pragma once

#include <cstdint>
#include <vector>

#include "check/server_check.h"

namespace harvane_check {

struct PlannedPlay {
  std::int32_t loaded;  // the version in data when the play starts; 0: none was copied yet
  bool as_planned;      // false when the copy for this play fails (its version is missing)
};

struct PlanStart {
  std::int32_t cursor;   // the version the plug-in copied or tried to copy last
  std::int32_t in_data;  // the version whose file data holds; 0: none of them
};

// Version 1 staged at start-up, when its file is there.
PlanStart Server_Start(const RowReport& row);
// On a running server whose data holds `version`: the plug-in's last copy brought it there.
PlanStart Data_Holding(std::int32_t version);

// `row.count` above 0; a missing version's copy fails and data keeps the file it had.
std::vector<PlannedPlay> Plan_Plays(const RowReport& row, int plays, PlanStart start);

}  // namespace harvane_check
