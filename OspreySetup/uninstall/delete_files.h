#ifndef OSPREYSETUP_UNINSTALL_DELETE_FILES_H_
#define OSPREYSETUP_UNINSTALL_DELETE_FILES_H_

#include <stddef.h>

#include <vector>

#include "OspreySetup/task_base.h"
#include "OspreySetup/uninstall/parking_names.h"
#include "base/file_path.h"

namespace uninstall {

class UninstallManifest;

// Deletes |path| and logs what fails. Not recursive: a directory is removed
// only when empty; a file that DeleteFileW cannot remove goes through the
// shell's delete (read-only files lose that attribute first, as the
// shell's delete on Windows takes them too). Recursive: the framework's
// tree delete, which removes links inside the tree as links. True also
// when there was nothing to delete; false for paths of MAX_PATH characters
// or more.
bool DeletePathLogged(const base::FilePath& path, bool recursive);

// Which of the "File" entries |paths| (in document order) may be deleted,
// when free, ahead of the removal's pass in document order and in any order
// among themselves, without changing what that pass does, logs or leaves;
// |temp_dir| is the remove-file temporary directory and |module_paths| the
// modules and programs the removal started from the manifest. One element
// per path, non-zero for those. An entry stays in order when an earlier
// entry names it or a directory above it (that directory is moved aside
// with what is in it), when it lies in the folder of a started module or
// program (which may still load from there), and from the first path on
// that would be parked beside itself instead of in |temp_dir| (the parking
// names chosen there depend on what is still in its directory, and what a
// path on another root reaches is not told by its text) or whose spelling
// hides what it names (".", "..", "~", "/", doubled separators, trailing
// dots or blanks, streams, wildcards, anything but "X:\..."). A module
// path spelled so keeps every entry in order.
std::vector<char> FilesFreeToGoAhead(
    const std::vector<base::FilePath>& paths, const base::FilePath& temp_dir,
    const std::vector<base::FilePath>& module_paths);

// Removes what the installed client put on the machine beyond its own
// directory, as its "Uninstall.xml" lists it: unregisters its modules and
// starts its component uninstallers, deletes the listed registry values
// and the keys that are left empty, the autostart and install-marker
// values, the shortcuts, the listed files, the version and mini-app data
// directories and the listed empty directories. Acts only when
// "PreviousInstallType" is "NewSetup". Publishes the remove-file
// temporary directory it makes as "DeleteFileTempPath".
//
// A file in use cannot simply be deleted: it is moved into the remove-file
// temporary directory under a free name "~<stem>_<n><ext>", deleted there,
// and when that fails too, scheduled for deletion at the next restart.
class DeleteFiles : public task::TaskBase {
 public:
  enum RemovalMode {
    // A file or empty directory that no other process has open is deleted
    // where it is, through a handle that shares it with nobody: the same
    // end state as moving it away and deleting it, at the cost of a plain
    // delete. Only what is in use, read-only or otherwise refused is
    // parked, with parking names kept in memory (ParkingNames). On a large
    // install the free files go first, on a few threads, wherever their
    // order cannot matter (DeleteFreeFilesAhead); the pass in document
    // order then finds them gone.
    DELETE_IN_PLACE_WHEN_FREE,
    // Everything is parked first, its parking name found by probing the
    // disk (setup::MakeRemoveTarget). Much slower on large installs; kept
    // as the reference the fast mode is measured and checked against.
    ALWAYS_PARK,
  };

  explicit DeleteFiles(RemovalMode mode = DELETE_IN_PLACE_WHEN_FREE);
  ~DeleteFiles() override;

  void Run(task_object::RuntimeObject* runtime_object) override;

 private:
  void RemoveModules(const UninstallManifest& manifest,
                     const std::wstring& install_path);
  void RemoveRegistryEntries(const UninstallManifest& manifest);
  void MakeRemoveFileTempDir(const base::FilePath& install_dir);
  void RemoveDataDirectories(const base::FilePath& install_dir);
  // Deletes the free files among the "File" entries |paths| before the
  // pass in document order, several at a time, where that order cannot
  // matter: see FilesFreeToGoAhead in the source.
  void DeleteFreeFilesAhead(const std::vector<base::FilePath>& paths);
  // Whether the entry the pass in document order has reached, |path|, was
  // deleted ahead of it.
  bool WasDeletedAhead(const base::FilePath& path);

  // A "File" of the manifest, and a "Dir" (removed only when empty).
  void RemoveListedFile(const base::FilePath& path);
  void RemoveListedDirectory(const base::FilePath& path);

  // The steps of removal, each keeping |parking_names_| up to date. Move
  // logs a failed rename and keeps its last error.
  bool MakeRemoveTarget(const base::FilePath& source, base::FilePath* target,
                        bool* is_dir);
  bool Move(const base::FilePath& source, const base::FilePath& target);
  // Moves |path|, a directory (|is_dir|) or a file where the manifest lists
  // the other kind, out of the way to |target|, only that, and records
  // where it went or why it stays.
  void MoveAside(const base::FilePath& path, const base::FilePath& target,
                 bool is_dir);
  bool Delete(const base::FilePath& path);
  void DeleteTree(const base::FilePath& dir);

  const RemovalMode mode_;
  // The remove-file temporary directory; empty when none could be made.
  base::FilePath temp_dir_;
  ParkingNames parking_names_;
  // The "File" entries in document order, whether each was deleted ahead,
  // and how far the pass in document order has come.
  std::vector<base::FilePath> ahead_paths_;
  std::vector<char> deleted_ahead_;
  size_t ahead_position_;
  // The modules and programs started from the manifest in this run.
  std::vector<base::FilePath> started_modules_;

  DeleteFiles(const DeleteFiles&) = delete;
  DeleteFiles& operator=(const DeleteFiles&) = delete;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_DELETE_FILES_H_
