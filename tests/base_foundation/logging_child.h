#ifndef TESTS_BASE_FOUNDATION_LOGGING_CHILD_H_
#define TESTS_BASE_FOUNDATION_LOGGING_CHILD_H_

#include "base/command_line.h"

namespace test {

// The switch that makes the test binary run one child routine instead of
// the tests.
extern const char kChildSwitch[];

// Entry of the child routines (logging_test.cc); returns the exit code.
int RunLoggingChild(const base::CommandLine& command_line);

}  // namespace test

#endif  // TESTS_BASE_FOUNDATION_LOGGING_CHILD_H_
