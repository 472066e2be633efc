#ifndef TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_
#define TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_

#include <stddef.h>

#include <vector>

#include "base/file_path.h"
#include "tests/support/log_lines.h"

namespace base {
class CommandLine;
}  // namespace base

namespace custom_action_test {

// Started with this switch (value: the log file), the binary walks a task
// graph in the setup runtime instead of running tests (walk_test.cc).
extern const char kWalkSwitch[];
// The walking child's routine; returns its exit code.
int RunWalkChild(const base::CommandLine& command_line);

// The file the process-wide logger writes to in this binary: "debug.log"
// beside it (logging is never initialised here). main() deletes it first.
base::FilePath LogFilePath();

// Marks where the log stands when made; NewLines() returns what was logged
// since.
class LogWatcher {
 public:
  LogWatcher();

  std::vector<test_support::LogLine> NewLines() const;

 private:
  size_t offset_;
};

}  // namespace custom_action_test

#endif  // TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_
