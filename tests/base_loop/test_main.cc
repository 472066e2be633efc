#include <gtest/gtest.h>

#include "base/at_exit.h"

// The current-loop slot is a lazy instance: it needs an at-exit manager,
// which frees it when the tests are done.
int main(int argc, char** argv) {
  base::AtExitManager exit_manager;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
