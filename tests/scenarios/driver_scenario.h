// A scenario told once against PluginDriver and run by every driver, in a server folder of
// its own. The lifecycle scenarios and the fault scenarios are tables of these.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <vector>

#include "plugin_driver.h"
#include "server_folder.h"

struct DriverScenario {
  using Life = void (*)(PluginDriver& driver, ServerFolder& folder);

  const char* name;
  HostSetup setup;
  Life run;
  // A second life of the server, when the scenario needs one: a new driver (a new process,
  // a new emulator) in the server folder that the first life left.
  Life next_life = nullptr;

  // Its lives in order, each with a driver of its own, all in one server folder.
  std::vector<Life> Lives() const {
    if (next_life == nullptr) return {run};
    return {run, next_life};
  }
};

// Names the tests of a suite parameterised by the row of a scenario table: the scenario's
// name, letters and digits kept, everything else '_'.
class ScenarioTestName {
 public:
  explicit ScenarioTestName(const DriverScenario* table) : table_(table) {}

  std::string operator()(const ::testing::TestParamInfo<std::size_t>& param) const {
    std::string name = table_[param.param].name;
    for (char& c : name) {
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
  }

 private:
  const DriverScenario* table_;
};
