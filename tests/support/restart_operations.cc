#include "tests/support/restart_operations.h"

#include "base/file_util.h"

namespace test_support {

namespace {

const wchar_t kSessionManagerKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingOperationsValue[] = L"PendingFileRenameOperations";
const wchar_t kNtPrefix[] = L"\\??\\";

// The value as stored; false when it does not exist.
bool ReadValue(std::vector<BYTE>* data) {
  data->clear();
  HKEY key = NULL;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return false;
  }
  DWORD size = 0;
  LONG result = ::RegQueryValueExW(key, kPendingOperationsValue, NULL, NULL,
                                   NULL, &size);
  // A value of size 0 leaves |data| empty but still reports that the value exists.
  if (result == ERROR_SUCCESS && size > 0) {
    data->resize(size);
    result = ::RegQueryValueExW(key, kPendingOperationsValue, NULL, NULL,
                                &(*data)[0], &size);
    // Shrinks to the byte count that the second query actually returned.
    data->resize(size);
  }
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Writes |data| as the value, or deletes the value when |exists| is false.
void WriteValue(bool exists, const std::vector<BYTE>& data) {
  HKEY key = NULL;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                      KEY_SET_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  // The saved bytes go back unchanged as REG_MULTI_SZ. An empty |data| writes a value with no
  // content.
  if (exists) {
    ::RegSetValueExW(key, kPendingOperationsValue, 0, REG_MULTI_SZ,
                     data.empty() ? NULL : &data[0],
                     static_cast<DWORD>(data.size()));
  } else {
    ::RegDeleteValueW(key, kPendingOperationsValue);
  }
  ::RegCloseKey(key);
}

std::wstring WithoutNtPrefix(const std::wstring& name) {
  // Compares only the first four characters. A shorter name simply does not match.
  return name.compare(0, 4, kNtPrefix) == 0 ? name.substr(4) : name;
}

}  // namespace

std::vector<RestartOperation> ReadRestartOperations() {
  std::vector<RestartOperation> operations;
  std::vector<BYTE> data;
  if (!ReadValue(&data)) return operations;
  // Source and target one after the other, each ended by a NUL; a target
  // may be empty, so the strings are taken in pairs, up to an empty source
  // (the end of the list).
  std::vector<std::wstring> strings;
  const wchar_t* text = reinterpret_cast<const wchar_t*>(data.data());
  const size_t length = data.size() / sizeof(wchar_t);
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != L'\0') continue;
    if (i < length || i > start)
      strings.push_back(std::wstring(text + start, i - start));
    start = i + 1;
  }
  // Stops at an empty source. A source with no following string gets an empty target.
  for (size_t i = 0; i < strings.size() && !strings[i].empty(); i += 2) {
    const std::wstring target =
        i + 1 < strings.size() ? strings[i + 1] : std::wstring();
    operations.push_back(RestartOperation(WithoutNtPrefix(strings[i]),
                                          WithoutNtPrefix(target)));
  }
  return operations;
}

RestartOperation RestartDeletion(const base::FilePath& path) {
  return RestartOperation(path.value(), std::wstring());
}

std::vector<std::wstring> PendingRestartDeletions() {
  std::vector<std::wstring> deletions;
  for (const RestartOperation& operation : ReadRestartOperations()) {
    if (operation.second.empty()) deletions.push_back(operation.first);
  }
  return deletions;
}

bool IsScheduledForDeletion(const base::FilePath& path,
                            const std::vector<std::wstring>& pending) {
  for (const std::wstring& entry : pending) {
    if (::lstrcmpiW(entry.c_str(), path.value().c_str()) == 0 ||
        base::ContainsPath(base::FilePath(entry), path)) {
      return true;
    }
  }
  return false;
}

ScopedRestartOperations::ScopedRestartOperations() {
  had_value_ = ReadValue(&saved_);
  // An existing value is deleted so that scheduling starts from nothing. saved_ keeps its bytes
  // for the destructor.
  if (had_value_) WriteValue(false, saved_);
}

ScopedRestartOperations::~ScopedRestartOperations() {
  // Restores the saved bytes, or deletes whatever the test scheduled when there was no value
  // before.
  WriteValue(had_value_, saved_);
}

std::vector<RestartOperation> ScopedRestartOperations::Added() const {
  // Reads the whole value. This equals what was added only because the constructor cleared it.
  return ReadRestartOperations();
}

}  // namespace test_support
