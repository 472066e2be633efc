/*
 * Gives each test process one log file in the temp directory, set up on its first use, and lets a
 * TaskLog read back only what was logged after it was made.
 */
#include "tests/uninstall_tasks/task_log.h"

#include <windows.h>

#include "base/logging.h"
#include "tests/support/files.h"

namespace tasks_test {

// static
const base::FilePath& TaskLog::Path() {
  static const base::FilePath* path = [] {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // The process id in the name gives each process its own file.
    base::FilePath* log = new base::FilePath(
        base::FilePath(temp).Append(L"uninstall_tasks_tests_" +
                                    std::to_wstring(::GetCurrentProcessId()) +
                                    L".log"));
    logging::InitLogging(log->value().c_str(), logging::DELETE_OLD_LOG_FILE);
    logging::SetLogItems(true, true, true, true);
    return log;
  }();
  return *path;
}

// Starting from the file's current size, Lines() skips everything logged earlier.
TaskLog::TaskLog() : offset_(test_support::FileSize(Path())) {}

std::vector<test_support::LogLine> TaskLog::Lines() const {
  return test_support::ReadLogLines(Path(), offset_);
}

}  // namespace tasks_test
