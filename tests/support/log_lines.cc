/*
 * Parses the text written by the program's logger into LogLine records and points this process's
 * logging at a scratch file and back again. ReadLogLines reads the whole file and hands the bytes
 * from an offset on to ParseLogLines. StartedTasks, FindLogLines and DumpLogLines then filter or
 * format the parsed lines for a test's checks and failure messages. ScopedLogFile starts logging
 * to its path when made; Read and the destructor both call ResetLogFile, which sends logging back
 * to the test binary's own log, so the scoped file is complete before its bytes are read.
 */
#include "tests/support/log_lines.h"

#include <stdlib.h>
#include <windows.h>

#include "base/logging.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace test_support {

std::vector<LogLine> ParseLogLines(const std::string& text) {
  std::vector<LogLine> lines;
  for (std::string line : SplitLines(text)) {
    // SplitLines keeps the "\r" of a CRLF line end, so it is taken off here; otherwise the text of
    // every line would end in "\r".
    if (!line.empty() && line[line.size() - 1] == '\r')
      line.erase(line.size() - 1);

    // "[...:LEVEL:file.cc(line)] text"
    const size_t header_end = line.find(")] ");
    if (line.empty() || line[0] != '[' || header_end == std::string::npos)
      continue;
    // The header runs from after "[" up to and including ")": for
    // "[12:34:0101/120000:999:INFO:task.cc(7)] hi" it is "12:34:0101/120000:999:INFO:task.cc(7)",
    // and the text is "hi".
    const std::string header = line.substr(1, header_end);
    LogLine entry;
    entry.text = line.substr(header_end + 3);
    // The last colon of the header comes before the file name, so "task.cc(7)" is found here and
    // cut at "(" to "task.cc".
    const size_t file_colon = header.rfind(':');
    if (file_colon == std::string::npos) continue;
    const std::string file = header.substr(file_colon + 1);
    entry.file = file.substr(0, file.find('('));
    // The colon before the file colon ends the fields before the level; when there is none, as in
    // "INFO:task.cc(7)", the level starts at 0. The check for 0 keeps file_colon - 1 from wrapping
    // round.
    const size_t level_colon =
        file_colon == 0 ? std::string::npos : header.rfind(':', file_colon - 1);
    const size_t level_start =
        level_colon == std::string::npos ? 0 : level_colon + 1;
    entry.level = header.substr(level_start, file_colon - level_start);

    // With every field on: pid, tid, time, tick, level, file.
    std::vector<std::string> fields;
    // Collects the fields ended by each colon up to the one before the level; in the full header
    // these are pid, tid, time and tick.
    size_t start = 0;
    for (;;) {
      const size_t colon = header.find(':', start);
      if (colon == std::string::npos || colon > level_start) break;
      fields.push_back(header.substr(start, colon - start));
      start = colon + 1;
    }
    // The fields are only read by position when all four are there; with "1:2:INFO:x.cc(3)" there
    // are two fields, so the ids and the tick stay 0.
    if (fields.size() == 4) {
      entry.process_id = strtoul(fields[0].c_str(), NULL, 10);
      entry.thread_id = strtoul(fields[1].c_str(), NULL, 10);
      entry.tick = strtoul(fields[3].c_str(), NULL, 10);
    }
    lines.push_back(entry);
  }
  return lines;
}

std::vector<LogLine> ReadLogLines(const base::FilePath& path, size_t offset) {
  const std::string bytes = ReadFileBytes(path);
  // An offset at or past the end, including any offset into a file that could not be read, gives
  // no lines.
  if (offset >= bytes.size()) return std::vector<LogLine>();
  return ParseLogLines(bytes.substr(offset));
}

size_t FileSize(const base::FilePath& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.value().c_str(), GetFileExInfoStandard,
                              &data)) {
    // A file whose attributes cannot be read gives 0, the same as an empty file.
    return 0;
  }
  return static_cast<size_t>(data.nFileSizeLow);
}

std::vector<std::string> StartedTasks(const std::vector<LogLine>& lines) {
  static const char kPrefix[] = "run task name ";
  static const char kSuffix[] = " start";
  const size_t prefix_length = sizeof(kPrefix) - 1;
  const size_t suffix_length = sizeof(kSuffix) - 1;
  std::vector<std::string> names;
  for (const LogLine& line : lines) {
    const std::string& text = line.text;
    // The length check keeps the prefix and suffix from overlapping: "run task name start" is 19
    // characters, under the 20 of both, so it is skipped instead of giving a name.
    if (text.size() < prefix_length + suffix_length) continue;
    if (text.compare(0, prefix_length, kPrefix) != 0) continue;
    if (text.compare(text.size() - suffix_length, suffix_length, kSuffix) != 0)
      continue;
    // "run task name backup start" gives "backup", the text between the 14 characters of the
    // prefix and the 6 of the suffix.
    names.push_back(text.substr(
        prefix_length, text.size() - prefix_length - suffix_length));
  }
  return names;
}

std::vector<std::string> FindLogLines(const std::vector<LogLine>& lines,
                                      const std::string& level,
                                      const std::string& part) {
  std::vector<std::string> found;
  for (const LogLine& line : lines) {
    // An empty |part| matches every text, since find("") is 0.
    if ((level.empty() || line.level == level) &&
        line.text.find(part) != std::string::npos) {
      found.push_back(line.text);
    }
  }
  return found;
}

std::string DumpLogLines(const std::vector<LogLine>& lines) {
  std::string text;
  for (const LogLine& line : lines) {
    text += std::to_string(line.process_id) + " " + line.level + " " +
            line.file + ": " + line.text + "\n";
  }
  return text;
}

void ResetLogFile() {
  // The test binary's path with its extension replaced: C:\t\x_tests.exe logs to C:\t\x_tests.log.
  // Appending keeps what the binary logged before the scoped file.
  const std::wstring log =
      base::FilePath(ExePath()).RemoveExtension().value() + L".log";
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
}

ScopedLogFile::ScopedLogFile(const base::FilePath& path) : path_(path) {
  // The old file at |path| is deleted, so Read returns only what was logged during this object's
  // life.
  ok_ =
      logging::InitLogging(path_.value().c_str(), logging::DELETE_OLD_LOG_FILE);
}

ScopedLogFile::~ScopedLogFile() {
  ResetLogFile();
}

std::string ScopedLogFile::Read() {
  // Logging is switched back first so that the logger is done with the file before its bytes are
  // read.
  ResetLogFile();
  return ReadFileBytes(path_);
}

}  // namespace test_support
