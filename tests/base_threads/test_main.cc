#include "gtest/gtest.h"

#include "base/at_exit.h"

// Message loops keep their current-loop slot in a lazy instance, which
// needs an at-exit manager.
int main(int argc, char** argv) {
  base::AtExitManager exit_manager;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
