#include "gtest/gtest.h"

#include <windows.h>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "tests/base_threads/pump_child.h"

// Message loops keep their current-loop slot in a lazy instance, which
// needs an at-exit manager.
int main(int argc, char** argv) {
  base::AtExitManager exit_manager;

  // A child started by a test runs its routine instead of the tests.
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  if (command_line.HasSwitch(base::kPumpChildSwitch))
    return base::RunPumpChild(command_line);

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
