#ifndef BASE_PATH_SERVICE_H_
#define BASE_PATH_SERVICE_H_

#include "base/base_paths.h"
#include "base/file_path.h"

namespace base {

// Maps the keys of base/base_paths.h to well-known files and directories.
// Answers are cached for the life of the process, except DIR_CURRENT, which
// is read anew on every call. Safe to use from any thread.
class PathService {
 public:
  // Fills |path| and returns true when |key| is known and its path could be
  // found; otherwise returns false and leaves |path| alone.
  static bool Get(int key, FilePath* path);

  // Answers |key| with |path| from now on (not DIR_CURRENT). Drops every
  // cached answer, since keys may be derived from one another. For tests.
  static bool Override(int key, const FilePath& path);

 private:
  PathService() = delete;
};

}  // namespace base

#endif  // BASE_PATH_SERVICE_H_
