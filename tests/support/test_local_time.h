// For a test program whose tests all read the game log: the plug-in gets the tests' local
// time before the first test runs, in this process and every child it starts.
//   [[maybe_unused]] const auto* const kClock = ::testing::AddGlobalTestEnvironment(new TestLocalTimeEnvironment);
#pragma once

#include <gtest/gtest.h>

#include "expected_game_log.h"

class TestLocalTimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Fix_Test_Local_Time(); }
};
