#ifndef TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_
#define TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"

namespace clean_up_test {

// One entry of the restart-time operations ("PendingFileRenameOperations"
// of HKLM\System\CurrentControlSet\Control\Session Manager): a source and
// a target in the stored form ("\??\C:\..."), an empty target meaning
// "delete".
typedef std::pair<std::wstring, std::wstring> PendingOperation;

std::vector<PendingOperation> ReadPendingOperations();

// The stored form of |path|.
std::wstring PendingName(const base::FilePath& path);

// The operations added since |before| was read (the list only grows while
// a test runs).
std::vector<PendingOperation> AddedSince(
    const std::vector<PendingOperation>& before);

// A deletion of |path| at restart.
PendingOperation PendingDeletion(const base::FilePath& path);

// Puts the restart-time operations back as they were when constructed, so
// that what a test scheduled is never carried out on a later start of the
// prefix.
class ScopedPendingOperations {
 public:
  ScopedPendingOperations();
  ~ScopedPendingOperations();

  // What was scheduled since construction, in order.
  std::vector<PendingOperation> Added() const;

 private:
  std::vector<PendingOperation> saved_;
  bool existed_;
};

// Logging goes to a file of the test's own until Read; lines written before
// are not in it.
class ScopedLogCapture {
 public:
  explicit ScopedLogCapture(const base::FilePath& log_file);
  ~ScopedLogCapture();

  // Releases the file and returns what was logged meanwhile.
  std::string Read();

 private:
  base::FilePath log_file_;
  bool released_;
};

// Each line of |log| as its level and its text: "INFO: text".
std::vector<std::string> LogLines(const std::string& log);

// Opens |path| for reading, sharing reading only: neither deleting nor
// renaming it succeeds while the handle is held.
base::win::ScopedHandle HoldOpen(const base::FilePath& path);

// Creates the directories above |path| and the file |path| with a few bytes.
bool MakeFile(const base::FilePath& path);

}  // namespace clean_up_test

#endif  // TESTS_CLEAN_UP_CLEAN_UP_TEST_UTIL_H_
