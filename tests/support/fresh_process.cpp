#include "fresh_process.h"

void In_Fresh_Process(const std::function<void()>& scenario) {
  In_Fresh_Process_Returning([&] {
    scenario();
    return std::string();
  });
}
