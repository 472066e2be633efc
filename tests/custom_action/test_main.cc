#include <windows.h>

#include "base/at_exit.h"
#include "gtest/gtest.h"
#include "tests/custom_action/test_support.h"

int main(int argc, char** argv) {
  // Each run reads only its own log lines.
  ::DeleteFileW(custom_action_test::LogFilePath().value().c_str());
  base::AtExitManager at_exit;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
