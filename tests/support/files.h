#ifndef TESTS_SUPPORT_FILES_H_
#define TESTS_SUPPORT_FILES_H_

#include <string>
#include <vector>

#include "base/file_path.h"

namespace test_support {

// A fresh, uniquely named directory in the system temporary directory. It
// is deleted with everything in it when the object goes away. A directory
// that cannot be created is reported as a test failure.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();

  const base::FilePath& path() const { return path_; }

 private:
  base::FilePath path_;

  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

// Deletes |path| and, for a directory, everything below it, read-only
// entries too; a link is removed, never followed. True when nothing is left.
bool DeleteTree(const base::FilePath& path);

// The whole file in |contents|. False when it cannot be opened or read. The
// file may be open for writing or deletion elsewhere (a log being written).
bool ReadFileToString(const base::FilePath& path, std::string* contents);

// The whole file, or empty when it cannot be read.
std::string ReadFileBytes(const base::FilePath& path);

// Creates |path|, or replaces what it held, with exactly |contents|.
bool WriteStringToFile(const base::FilePath& path, const std::string& contents);

// A shell folder (a CSIDL_ value), made when missing; empty when it cannot
// be had.
base::FilePath ShellFolder(int csidl);

bool PathExists(const base::FilePath& path);
bool DirectoryExists(const base::FilePath& path);

// The lines of |text| split at "\n" ("\r" stays); a last piece without
// "\n" is a line too.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace test_support

#endif  // TESTS_SUPPORT_FILES_H_
