// The fault scenarios against the plug-in loaded into this process (the twin on Linux, the
// shipped DLL on Windows), each in a fresh process; and the host allocator answering null at
// every allocation of a whole life, one fresh process per allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fault_scenarios.h"
#include "fresh_process.h"
#include "in_process_driver.h"

namespace {

const InProcessScenarios kFaults("faults", kFaultScenarios, kFaultScenarioCount);

class InProcessFaults : public ::testing::TestWithParam<std::size_t> {};

TEST_P(InProcessFaults, Survived) { kFaults.Run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, InProcessFaults, ::testing::Range<std::size_t>(0, kFaultScenarioCount),
                         ScenarioTestName(kFaultScenarios));

// A profile as text, as it crosses a child's command line and result: its counts in order.
std::string Profile_Text(const LifeProfile& profile) {
  std::ostringstream text;
  text << profile.after_attach << ' ' << profile.before_commands[0] << ' ' << profile.before_commands[1] << ' '
       << profile.after_commands[0] << ' ' << profile.after_commands[1] << ' ' << profile.total;
  return text.str();
}

bool Read_Profile(const std::string& text, LifeProfile& profile) {
  std::istringstream counts(text);
  return static_cast<bool>(counts >> profile.after_attach >> profile.before_commands[0] >> profile.before_commands[1] >>
                           profile.after_commands[0] >> profile.after_commands[1] >> profile.total);
}

// The life without faults, in a child of its own, which hands its profile back.
const RegisteredChildEntry kReferenceLife("reference-life", [](const std::string& folder_path,
                                                               const std::vector<std::string>&) {
  ServerFolder folder(folder_path);
  InProcessDriver driver(HostSetup{});
  return Profile_Text(Live_Reference_Life(driver, folder));
});

// The life with allocation `nth` answered null, and `count` after it (0: every later one).
// Arguments: nth, count, the reference life's profile.
const RegisteredChildEntry kNullAllocationLife("null-allocation-life", [](const std::string& folder_path,
                                                                          const std::vector<std::string>& arguments) {
  LifeProfile reference;
  if (arguments.size() != 3 || !Read_Profile(arguments[2], reference)) {
    ADD_FAILURE() << "the arguments are nth, count and the reference life's profile";
    return std::string();
  }
  const std::size_t nth = std::stoul(arguments[0]);
  const std::size_t count = std::stoul(arguments[1]);
  ServerFolder folder(folder_path);
  InProcessDriver driver(Null_Allocation_Setup(nth, count));
  Live_Life_With_Null_Allocations(driver, folder, reference, nth, count);
  return std::string();
});

LifeProfile Profile_Of_The_Reference_Life() {
  const ServerFolder folder;
  LifeProfile profile;
  if (!Read_Profile(In_Fresh_Process("reference-life", folder.Path(), {}), profile)) {
    ADD_FAILURE() << "no profile from the reference life";
    return LifeProfile{};
  }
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
      const ServerFolder folder;
      In_Fresh_Process("null-allocation-life", folder.Path(),
                       {std::to_string(nth), std::to_string(count), Profile_Text(reference)});
      ++lives;
      if (HasFailure()) FAIL() << "the sweep stops at its first failing life: " << life;
    }
  }
  std::printf("host allocator answered null in %zu lives; a life makes %zu allocations (%zu at attach)\n", lives,
              reference.total, reference.after_attach);
}

}  // namespace
