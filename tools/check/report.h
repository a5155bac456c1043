// The checker's output: a table of the seventeen maps, the findings, an optional plan of
// the next plays, and a one-line summary.
#pragma once

#include <string>

#include "check/server_check.h"
#include "check/server_status.h"

namespace harvane_check {

// `plays` 0: no plan. With `status`, the report tells what the next play of each configured
// map loads, and the plan starts from there instead of from a server start.
std::string Format_Report(const ServerReport& report, int plays, const ServerStatus* status = nullptr);

// What the "Version files" cell says of a row: "1-3 present", "1 present, 2 no folder".
std::string Describe_Versions(const RowReport& row);

}  // namespace harvane_check
