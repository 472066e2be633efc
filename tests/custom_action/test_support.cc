/*
 * Locates the binary's debug log and lets a test read just the lines logged after a LogWatcher is
 * made, by keeping the file's size then as a byte offset.
 */
#include "tests/custom_action/test_support.h"

#include "tests/support/process.h"

namespace custom_action_test {

base::FilePath LogFilePath() {
  return base::FilePath(test_support::ExeDir()).Append(L"debug.log");
}

LogWatcher::LogWatcher() : offset_(test_support::FileSize(LogFilePath())) {}

std::vector<test_support::LogLine> LogWatcher::NewLines() const {
  return test_support::ReadLogLines(LogFilePath(), offset_);
}

}  // namespace custom_action_test
