#include <windows.h>

#include "gtest/gtest.h"
#include "base/command_line.h"
#include "tests/base_foundation/logging_child.h"

namespace test {

const char kChildSwitch[] = "child";

}  // namespace test

int main(int argc, char** argv) {
  // Children read their own command line; the process-wide instance stays
  // untouched here so that the tests can create it themselves.
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  if (command_line.HasSwitch(test::kChildSwitch))
    return test::RunLoggingChild(command_line);

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
