// The host's whole conversation with the plug-in, told once and run by every driver: the
// in-process driver (the twin on Linux, the shipped DLL under Wine), each life in a fresh
// process, and the emulated-DLL driver (the shipped DLL in an x86 emulator).
#pragma once

#include <cstddef>

#include "driver_scenario.h"

extern const DriverScenario kLifecycleScenarios[];
extern const std::size_t kLifecycleScenarioCount;
