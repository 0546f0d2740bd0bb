// The controls need one Qt application for the whole test program, made the
// way the program makes it.
#include <gtest/gtest.h>

#include "Application.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (for CTest's discovery) needs no display.
  if (!testing::GTEST_FLAG(list_tests)) {
    SetApplicationArgs(argc, argv);
    Application->Initialize();
  }
  return RUN_ALL_TESTS();
}
