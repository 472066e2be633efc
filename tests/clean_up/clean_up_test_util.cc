#include "tests/clean_up/clean_up_test_util.h"

#include <algorithm>

#include "base/file_util.h"
#include "base/logging.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace clean_up_test {

namespace {

const wchar_t kSessionManagerKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingOperationsValue[] = L"PendingFileRenameOperations";

// The value as it is stored; false when it does not exist.
bool ReadPendingValue(std::vector<PendingOperation>* operations) {
  operations->clear();
  HKEY key = NULL;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  const bool exists = ::RegQueryValueExW(key, kPendingOperationsValue, NULL,
                                         NULL, NULL, &size) == ERROR_SUCCESS;
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 2, L'\0');
  if (exists && size > 0) {
    ::RegQueryValueExW(key, kPendingOperationsValue, NULL, NULL,
                       reinterpret_cast<BYTE*>(&data[0]), &size);
  }
  ::RegCloseKey(key);

  // Source and target strings one after the other; a target may be empty,
  // so the strings are taken in pairs up to the stored length.
  const size_t length = size / sizeof(wchar_t);
  size_t position = 0;
  while (position < length && data[position] != L'\0') {
    PendingOperation operation;
    operation.first = &data[position];
    position += operation.first.length() + 1;
    if (position < length) {
      operation.second = &data[position];
      position += operation.second.length() + 1;
    }
    operations->push_back(operation);
  }
  return exists;
}

// The log file used between captures: beside the test program.
void ReleaseLogFile() {
  const std::wstring log =
      base::FilePath(test_support::ExePath()).RemoveExtension().value() +
      L".log";
  logging::InitLogging(log.c_str(), logging::APPEND_TO_OLD_LOG_FILE);
}

}  // namespace

std::vector<PendingOperation> ReadPendingOperations() {
  std::vector<PendingOperation> operations;
  ReadPendingValue(&operations);
  return operations;
}

std::wstring PendingName(const base::FilePath& path) {
  return L"\\??\\" + path.value();
}

std::vector<PendingOperation> AddedSince(
    const std::vector<PendingOperation>& before) {
  std::vector<PendingOperation> now = ReadPendingOperations();
  if (now.size() >= before.size() &&
      std::equal(before.begin(), before.end(), now.begin())) {
    return std::vector<PendingOperation>(now.begin() + before.size(),
                                         now.end());
  }
  return now;  // not a continuation: show everything
}

PendingOperation PendingDeletion(const base::FilePath& path) {
  return PendingOperation(PendingName(path), std::wstring());
}

ScopedPendingOperations::ScopedPendingOperations()
    : existed_(ReadPendingValue(&saved_)) {}

ScopedPendingOperations::~ScopedPendingOperations() {
  HKEY key = NULL;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  if (!existed_) {
    ::RegDeleteValueW(key, kPendingOperationsValue);
  } else {
    std::wstring data;
    for (const PendingOperation& operation : saved_) {
      data += operation.first;
      data.push_back(L'\0');
      data += operation.second;
      data.push_back(L'\0');
    }
    data.push_back(L'\0');
    ::RegSetValueExW(key, kPendingOperationsValue, 0, REG_MULTI_SZ,
                     reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  ::RegCloseKey(key);
}

std::vector<PendingOperation> ScopedPendingOperations::Added() const {
  return AddedSince(saved_);
}

ScopedLogCapture::ScopedLogCapture(const base::FilePath& log_file)
    : log_file_(log_file), released_(false) {
  logging::InitLogging(log_file_.value().c_str(),
                       logging::DELETE_OLD_LOG_FILE);
}

ScopedLogCapture::~ScopedLogCapture() {
  if (!released_) ReleaseLogFile();
}

std::string ScopedLogCapture::Read() {
  if (!released_) {
    ReleaseLogFile();
    released_ = true;
  }
  return test_support::ReadFileBytes(log_file_);
}

std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  for (std::string line : test_support::SplitLines(log)) {
    if (!line.empty() && line[line.size() - 1] == '\r')
      line.erase(line.size() - 1);
    // [...:LEVEL:file(line)] text
    const size_t header_end = line.find("] ");
    if (line.empty() || line[0] != '[' || header_end == std::string::npos) {
      lines.push_back(line);
      continue;
    }
    const size_t file_start = line.rfind(':', header_end);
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

bool MakeFile(const base::FilePath& path) {
  return base::CreateDirectoryTree(path.DirName()) &&
         test_support::WriteStringToFile(path, "leftover");
}

}  // namespace clean_up_test
