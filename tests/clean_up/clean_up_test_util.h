#ifndef TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_
#define TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"

namespace clean_up_test {

// Each line of |log| as its level and its text: "INFO: text".
std::vector<std::string> LogLines(const std::string& log);

// Opens |path| for reading, sharing reading only: neither deleting nor
// renaming it succeeds while the handle is held.
base::win::ScopedHandle HoldOpen(const base::FilePath& path);

// Creates the directories above |path| and the file |path| with a few bytes.
bool MakeFile(const base::FilePath& path);

}  // namespace clean_up_test

#endif  // TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_
