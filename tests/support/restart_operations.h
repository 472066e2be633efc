#ifndef TESTS_SUPPORT_RESTART_OPERATIONS_H_
#define TESTS_SUPPORT_RESTART_OPERATIONS_H_

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "base/file_path.h"

// The file operations Windows carries out at the next start:
// "PendingFileRenameOperations" of
// HKLM\System\CurrentControlSet\Control\Session Manager, one value that
// every view of the registry shares.
namespace test_support {

// One operation: the source, then the target it is renamed to, or empty
// for a deletion. Both without the "\??\" the value stores before a path.
typedef std::pair<std::wstring, std::wstring> RestartOperation;

// The pending operations, in order.
std::vector<RestartOperation> ReadRestartOperations();

// A deletion of |path| at restart.
RestartOperation RestartDeletion(const base::FilePath& path);

// The paths among the pending operations that are deleted (no target), in
// order.
std::vector<std::wstring> PendingRestartDeletions();

// Whether |path|, or a directory above it, is among |pending|.
bool IsScheduledForDeletion(const base::FilePath& path,
                            const std::vector<std::wstring>& pending);

// Sets the pending operations aside while it lives, so that what a test
// schedules is all there is to see, and puts them back as they were when it
// goes: nothing scheduled meanwhile is carried out on a later start of the
// prefix's server.
class ScopedRestartOperations {
 public:
  ScopedRestartOperations();
  ~ScopedRestartOperations();

  // What was scheduled since construction, in order.
  std::vector<RestartOperation> Added() const;

 private:
  bool had_value_;
  std::vector<BYTE> saved_;

  ScopedRestartOperations(const ScopedRestartOperations&) = delete;
  ScopedRestartOperations& operator=(const ScopedRestartOperations&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_RESTART_OPERATIONS_H_
