// The lifecycle and read-only scenarios against the plug-in loaded into this process (the
// twin on Linux, the shipped DLL on Windows), each life of the server in a fresh process.
#include <gtest/gtest.h>

#include "in_process_driver.h"
#include "lifecycle_scenarios.h"
#include "read_only_scenarios.h"

namespace {

const InProcessScenarios kLifecycle("lifecycle", kLifecycleScenarios, kLifecycleScenarioCount);
const InProcessScenarios kReadOnly("read-only", kReadOnlyScenarios, kReadOnlyScenarioCount);

class InProcessLifecycle : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InProcessLifecycle, Runs) { kLifecycle.Run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessLifecycle, ::testing::Range<std::size_t>(0, kLifecycleScenarioCount),
                         ScenarioTestName(kLifecycleScenarios));

class InProcessReadOnly : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InProcessReadOnly, Runs) { kReadOnly.Run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessReadOnly, ::testing::Range<std::size_t>(0, kReadOnlyScenarioCount),
                         ScenarioTestName(kReadOnlyScenarios));

}  // namespace
