/*
 * Dispatches on the walk switch: with it, the binary runs the walking child and exits with its
 * code; without it, the log is deleted and the gtest suite runs.
 */
#include <windows.h>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "gtest/gtest.h"
#include "tests/custom_action/test_support.h"

int main(int argc, char** argv) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(::GetCommandLineW());
  if (command_line.HasSwitch(custom_action_test::kWalkSwitch))
    return custom_action_test::RunWalkChild(command_line);

  // Each run reads only its own log lines.
  ::DeleteFileW(custom_action_test::LogFilePath().value().c_str());
  // Made only on the test path; the walking child sets up its own in RunWalkChild.
  base::AtExitManager at_exit;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
