#ifndef TESTS_UNINSTALL_TASKS_TASK_LOG_H_
#define TESTS_UNINSTALL_TASKS_TASK_LOG_H_

#include <stddef.h>

#include <vector>

#include "base/file_path.h"
#include "tests/support/log_lines.h"

namespace tasks_test {

// This test process logs to one file for its whole run (the logger is
// initialised once); a TaskLog marks where it stands when made, and Lines()
// returns what was logged since.
class TaskLog {
 public:
  TaskLog();
  std::vector<test_support::LogLine> Lines() const;

  static const base::FilePath& Path();

 private:
  size_t offset_;
};

}  // namespace tasks_test

#endif  // TESTS_UNINSTALL_TASKS_TASK_LOG_H_
