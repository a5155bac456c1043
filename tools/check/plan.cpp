#include "check/plan.h"

#include "rotation/level_rotation.h"

namespace harvane_check {

PlanStart Server_Start(const RowReport& row) { return {1, row.Version_Present(1) ? 1 : 0}; }

PlanStart Data_Holding(std::int32_t version) { return {version, version}; }

std::vector<PlannedPlay> Plan_Plays(const RowReport& row, int plays, PlanStart start) {
  std::vector<PlannedPlay> plan;
  std::int32_t cursor = start.cursor;
  std::int32_t in_data = start.in_data;
  for (int play = 0; play < plays; ++play) {
    plan.push_back({in_data, in_data == cursor});
    // The plug-in rotates only maps with two versions or more.
    if (row.count < 2) continue;
    cursor = Advanced_Version(cursor, row.count);
    if (row.Version_Present(cursor)) in_data = cursor;
  }
  return plan;
}

}  // namespace harvane_check
