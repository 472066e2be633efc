/*
 * Answers DIR_EXE, DIR_MODULE and DIR_TEMP for the path service; the first two ask the service for
 * the matching file key and take its parent directory.
 */
#include "base/base_paths.h"

#include "base/file_path.h"
#include "base/file_util.h"
#include "base/path_service.h"

namespace base {

bool PathProvider(int key, FilePath* result) {
  FilePath path;
  switch (key) {
    case DIR_EXE:
      if (!PathService::Get(FILE_EXE, &path)) return false;
      path = path.DirName();
      break;
    case DIR_MODULE:
      if (!PathService::Get(FILE_MODULE, &path)) return false;
      path = path.DirName();
      break;
    case DIR_TEMP:
      if (!GetTempDir(&path)) return false;
      break;
    default:
      // Other keys fail and leave |result| untouched.
      return false;
  }
  *result = path;
  return true;
}

}  // namespace base
