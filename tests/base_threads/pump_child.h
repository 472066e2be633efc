#ifndef TESTS_BASE_THREADS_PUMP_CHILD_H_
#define TESTS_BASE_THREADS_PUMP_CHILD_H_

#include "base/command_line.h"

namespace base {

// "--pump-child=ui" or "=io", with "--log=<file>": the test binary then
// makes a message loop of that type whose pump cannot get its window or
// completion port (message_pump_win_test.cc), instead of running the tests.
extern const char kPumpChildSwitch[];

// Returns the child's exit code (a fatal check ends it earlier).
int RunPumpChild(const CommandLine& command_line);

}  // namespace base

#endif  // TESTS_BASE_THREADS_PUMP_CHILD_H_
