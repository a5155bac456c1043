// The fault scenarios against the plug-in loaded into this process (the twin on Linux, the
// shipped DLL on Windows), each in a fresh process; and the host allocator answering null at
// every allocation of a whole life, one fresh process per allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fault_scenarios.h"
#include "fresh_process.h"
#include "in_process_driver.h"

namespace {

class InProcessFaults : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InProcessFaults, Survived) { Run_In_Process_In_Fresh_Process(kFaultScenarios[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessFaults, ::testing::Range<std::size_t>(0, kFaultScenarioCount),
                         ScenarioTestName(kFaultScenarios));

// The reference life runs in a child of its own, which hands its profile back.
LifeProfile Profile_Of_The_Reference_Life() {
  const std::string bytes = In_Fresh_Process_Returning([] {
    ServerFolder folder;
    InProcessDriver driver(HostSetup{});
    const LifeProfile profile = Live_Reference_Life(driver, folder);
    return std::string(reinterpret_cast<const char*>(&profile), sizeof profile);
  });
  LifeProfile profile;
  if (bytes.size() != sizeof profile) {
    ADD_FAILURE() << "no profile from the reference life";
    return LifeProfile{};
  }
  std::memcpy(&profile, bytes.data(), sizeof profile);
  return profile;
}

TEST(InProcessHostAllocatorNull, AtEveryAllocationOfAWholeLife) {
  const LifeProfile reference = Profile_Of_The_Reference_Life();
  ASSERT_GT(reference.total, reference.after_attach) << "the life made no allocation past the attach";
  std::size_t lives = 0;
  // One null at a time, then the host out of memory for good from the nth call on; one call
  // past the total is the control where no null comes. The sweep stops at the first life that
  // fails: one mistake would otherwise repeat its failures at every later index.
  for (std::size_t count : {std::size_t{1}, std::size_t{0}}) {
    for (std::size_t nth = 1; nth <= reference.total + 1; ++nth) {
      const std::string life = "null from allocation " + std::to_string(nth) + (count == 0 ? " on" : " only");
      SCOPED_TRACE(life);
      In_Fresh_Process([&] {
        ServerFolder folder;
        InProcessDriver driver(Null_Allocation_Setup(nth, count));
        Live_Life_With_Null_Allocations(driver, folder, reference, nth, count);
      });
      ++lives;
      if (HasFailure()) FAIL() << "the sweep stops at its first failing life: " << life;
    }
  }
  std::printf("host allocator answered null in %zu lives; a life makes %zu allocations (%zu at attach)\n", lives,
              reference.total, reference.after_attach);
}

}  // namespace
