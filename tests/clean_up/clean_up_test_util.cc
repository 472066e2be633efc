/*
 * Gives the clean-up tests three helpers: reducing log lines to their level and text, holding a
 * file open so it can be neither deleted nor renamed, and creating a small file together with its
 * folders.
 */
#include "tests/clean_up/clean_up_test_util.h"

#include "base/file_util.h"
#include "tests/support/files.h"

namespace clean_up_test {

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::string line : test_support::SplitLines(log)) {
    // Strips the carriage return that CRLF line endings leave behind.
    if (!line.empty() && line[line.size() - 1] == '\r')
      line.erase(line.size() - 1);
    // [...:LEVEL:file(line)] text
    const size_t header_end = line.find("] ");
    // Lines without a bracketed header are kept whole.
    if (line.empty() || line[0] != '[' || header_end == std::string::npos) {
      lines.push_back(line);
      continue;
    }
    const size_t file_start = line.rfind(':', header_end);
    // Example: for "[1234:5678:INFO:task.cc(42)] done", file_start is the colon before task.cc and
    // level_start the one before INFO, so the result is "INFO: done".
    const size_t level_start = line.rfind(':', file_start - 1);
    if (file_start == std::string::npos || level_start == std::string::npos) {
      lines.push_back(line);
      continue;
    }
    lines.push_back(line.substr(level_start + 1, file_start - level_start - 1) +
                    ": " + line.substr(header_end + 2));
  }
  return lines;
}

base::win::ScopedHandle HoldOpen(const base::FilePath& path) {
  return base::win::ScopedHandle(
      ::CreateFileW(path.value().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
}

// The parent folders come first; the file holds the text "leftover".
bool MakeFile(const base::FilePath& path) {
  return base::CreateDirectoryTree(path.DirName()) &&
         test_support::WriteStringToFile(path, "leftover");
}

}  // namespace clean_up_test
