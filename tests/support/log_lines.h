#ifndef TESTS_SUPPORT_LOG_LINES_H_
#define TESTS_SUPPORT_LOG_LINES_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "base/file_path.h"

namespace test_support {

// One line of a log file written by the program's logger, split into its
// header fields and its text:
//   [pid:tid:MMDD/hhmmss:tick:LEVEL:file.cc(line)] text
// Header fields that are switched off are missing; pid, tid and tick are
// then 0.
struct LogLine {
  unsigned long process_id = 0;
  unsigned long thread_id = 0;
  unsigned long tick = 0;  // the tick count in milliseconds
  std::string level;  // "INFO", "ERROR", ...
  std::string file;   // source file name, e.g. "task_base.cc"
  std::string text;   // what follows the header
};

// The log lines of |text|; lines without a header are left out.
std::vector<LogLine> ParseLogLines(const std::string& text);

// The log lines of the file from byte |offset| on (a log is only ever
// appended to, so an offset taken earlier marks what came since).
std::vector<LogLine> ReadLogLines(const base::FilePath& path,
                                  size_t offset = 0);

// The size of the file in bytes, 0 when it does not exist.
size_t FileSize(const base::FilePath& path);

// Node names of the "run task name <node> start" lines, in log order.
std::vector<std::string> StartedTasks(const std::vector<LogLine>& lines);

// Texts of the lines at |level| ("" for any) that contain |part|.
std::vector<std::string> FindLogLines(const std::vector<LogLine>& lines,
                                      const std::string& level,
                                      const std::string& part);

// The lines one per row, for failure messages.
std::string DumpLogLines(const std::vector<LogLine>& lines);

// Sends this process's log back to the test program's own file (its name
// with ".log", beside it), so that a file logged to meanwhile is complete
// and closed.
void ResetLogFile();

// Sends this process's log to a fresh file at |path| while it lives, then
// back to the test program's own file (ResetLogFile).
class ScopedLogFile {
 public:
  explicit ScopedLogFile(const base::FilePath& path);
  ~ScopedLogFile();

  // Whether logging to |path| started.
  bool ok() const { return ok_; }
  const base::FilePath& path() const { return path_; }

  // Everything logged to |path|. Logging goes back to the usual file first.
  std::string Read();

 private:
  base::FilePath path_;
  bool ok_;

  ScopedLogFile(const ScopedLogFile&) = delete;
  ScopedLogFile& operator=(const ScopedLogFile&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_LOG_LINES_H_
