#ifndef TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_
#define TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "base/file_path.h"

namespace custom_action_test {

// The file the process-wide logger writes to in this binary: "debug.log"
// beside it (logging is never initialised here). main() deletes it first.
base::FilePath LogFilePath();

// What the logger writes from the moment the watcher is made.
class LogWatcher {
 public:
  LogWatcher();

  std::string NewText() const;
  // The texts (after the header) of the new lines at |level|, e.g.
  // "WARNING".
  std::vector<std::string> NewLinesAt(const std::string& level) const;

 private:
  size_t offset_;
};

}  // namespace custom_action_test

#endif  // TESTS_CUSTOM_ACTION_TEST_SUPPORT_H_
