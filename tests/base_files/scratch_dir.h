/*
 * Test helpers for file work on Windows. ScratchDir makes a uniquely named directory under the
 * temporary directory and deletes it, with its contents, when destroyed. The free functions write,
 * read and probe paths through the Win32 API directly.
 */
#ifndef TESTS_BASE_FILES_SCRATCH_DIR_H_
#define TESTS_BASE_FILES_SCRATCH_DIR_H_

#include <windows.h>

#include <string>

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace base {

// A fresh directory in the temporary directory, deleted with everything in
// it when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    // Counts ScratchDir objects made in this process, so two made within the same GetTickCount
    // tick still get different names; the process ID keeps parallel test processes apart.
    static int counter = 0;
    FilePath temp;
    EXPECT_TRUE(GetTempDir(&temp));
    path_ = temp.Append(L"lumo_test_" +
                        IntToWString(::GetCurrentProcessId()) + L"_" +
                        IntToWString(::GetTickCount()) + L"_" +
                        IntToWString(++counter));
    // A failure here is reported with the path, but construction still finishes.
    EXPECT_TRUE(::CreateDirectoryW(path_.value().c_str(), NULL))
        << path_.value();
  }
  ~ScratchDir() { DeletePath(path_, true); }

  const FilePath& path() const { return path_; }

 private:
  FilePath path_;
};

inline bool WriteTextFile(const FilePath& path, const std::string& text) {
  // CREATE_ALWAYS truncates an existing file, and share mode 0 keeps others out while it is open;
  // true only when every byte was written.
  win::ScopedHandle file(::CreateFileW(path.value().c_str(), GENERIC_WRITE,
                                       0, NULL, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, NULL));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()),
                     &written, NULL) &&
         written == text.size();
}

inline bool ReadTextFile(const FilePath& path, std::string* text) {
  win::ScopedHandle file(::CreateFileW(path.value().c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       NULL, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, NULL));
  if (!file.IsValid()) return false;
  char buffer[4096];
  DWORD read = 0;
  // A single ReadFile of at most 4096 bytes, so text holds at most the first 4096 bytes; an empty
  // file gives an empty string and true.
  if (!::ReadFile(file.Get(), buffer, sizeof(buffer), &read, NULL))
    return false;
  text->assign(buffer, read);
  return true;
}

inline bool PathExists(const FilePath& path) {
  return ::GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool DirectoryExists(const FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace base

#endif  // TESTS_BASE_FILES_SCRATCH_DIR_H_
