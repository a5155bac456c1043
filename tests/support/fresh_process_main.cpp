// The main of a test program whose lives run as child entries: started as a child, it runs
// the one entry its command line names; otherwise it runs its tests.
#include <gtest/gtest.h>

#include <cstring>

#include "fresh_process.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return Run_As_Child({argv + 2, argv + argc});
  return RUN_ALL_TESTS();
}
