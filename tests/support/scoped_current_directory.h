/*
 * Makes a path the process's current directory while a scoped object lives, then restores the
 * earlier one. A failed change is reported as a test expectation.
 */
#ifndef TESTS_SUPPORT_SCOPED_CURRENT_DIRECTORY_H_
#define TESTS_SUPPORT_SCOPED_CURRENT_DIRECTORY_H_

#include <windows.h>

#include <string>

#include "base/file_path.h"
#include "gtest/gtest.h"

namespace test_support {

// Makes |path| the current directory while it lives; the one before comes
// back afterwards.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const base::FilePath& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, buffer);
    // A length of 0 means failure, and MAX_PATH or more means the buffer was too small. In either
    // case nothing is saved, so the destructor leaves the directory alone.
    if (length > 0 && length < MAX_PATH) saved_.assign(buffer, length);
    EXPECT_TRUE(::SetCurrentDirectoryW(path.value().c_str())) << path.value();
  }
  ~ScopedCurrentDirectory() {
    if (!saved_.empty()) ::SetCurrentDirectoryW(saved_.c_str());
  }

 private:
  std::wstring saved_;

  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_SCOPED_CURRENT_DIRECTORY_H_
