#include "tests/custom_action/test_support.h"

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace custom_action_test {

base::FilePath LogFilePath() {
  return base::FilePath(test_support::ExeDir()).Append(L"debug.log");
}

LogWatcher::LogWatcher()
    : offset_(test_support::ReadFileBytes(LogFilePath()).size()) {}

std::string LogWatcher::NewText() const {
  const std::string text = test_support::ReadFileBytes(LogFilePath());
  return offset_ < text.size() ? text.substr(offset_) : std::string();
}

std::vector<std::string> LogWatcher::NewLinesAt(
    const std::string& level) const {
  // "[pid:tid:time:tick:LEVEL:file.cc(line)] text"
  const std::string level_field = ":" + level + ":";
  std::vector<std::string> texts;
  for (const std::string& line : test_support::SplitLines(NewText())) {
    const size_t header_end = line.find(")] ");
    if (header_end == std::string::npos) continue;
    if (line.substr(0, header_end).find(level_field) == std::string::npos)
      continue;
    texts.push_back(line.substr(header_end + 3));
  }
  return texts;
}

}  // namespace custom_action_test
