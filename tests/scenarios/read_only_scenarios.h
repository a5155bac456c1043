// Read-only, hidden and system files, as Windows treats them: a copy takes its source's
// attributes, a copy over a read-only file fails with 5, and over a hidden or system one when
// the source lacks that mark, and remove leaves a read-only file.
// Run by every driver like the lifecycle scenarios; one of them spans two lives of the server.
// Under Wine they count on the runner (scripts/wine-run.sh) giving up the rights by which the
// super-user writes read-only files: Wine run by root would let every overwrite through.
#pragma once

#include <cstddef>

#include "driver_scenario.h"

extern const DriverScenario kReadOnlyScenarios[];
extern const std::size_t kReadOnlyScenarioCount;
