#ifndef OSPREYSETUP_UNINSTALL_RECORD_H_
#define OSPREYSETUP_UNINSTALL_RECORD_H_

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/synchronization/lock.h"

namespace base {
template <typename Type>
struct DefaultSingletonTraits;
}  // namespace base

namespace setup {

// What one run of the uninstaller did, item by item. The tasks report, right
// where they act, each thing they removed, moved aside, scheduled for the
// next restart or had to leave, each process they ended and each module or
// uninstaller they handed over to; the environment task reports the install
// it found (or why there is none to remove), the talking tasks why a run was
// cancelled, and the removal why it could not act. At the end of the run the
// result file is written from it (uninstall_result.h), and a silent run
// takes its exit code from it.
//
// One process-wide instance. Every call takes its lock, so a task may report
// from whatever thread it runs on. Reporting never logs and never changes
// what the task does.
class UninstallRecord {
 public:
  enum ItemType {
    ITEM_FILE,
    ITEM_DIRECTORY,
    ITEM_REGISTRY_VALUE,
    ITEM_REGISTRY_KEY,
    ITEM_SHORTCUT,
    ITEM_PIN,
    ITEM_PROCESS,
    ITEM_MODULE,       // a library unregistered through regsvr32.exe
    ITEM_UNINSTALLER,  // a component's own uninstall program
  };

  enum Action {
    ACTION_REMOVED,       // gone (for a pin: unpinned)
    ACTION_MOVED,         // moved aside to |moved_to| and still there
    ACTION_SCHEDULED,     // deleted at the next restart (from |moved_to|
                          // when it was moved aside first)
    ACTION_LEFT,          // still where it was, for |reason|
    ACTION_ENDED,         // a process that was terminated
    ACTION_UNREGISTERED,  // regsvr32.exe /s /u was started for the module
    ACTION_STARTED,       // the uninstall program was started
  };

  enum Reason {
    REASON_NONE,
    REASON_IN_USE,       // another process has it open
    REASON_NOT_EMPTY,    // a directory that still holds something
    REASON_UNSAFE,       // a path the program refuses to act on, or a
                         // link it will not follow
    REASON_ACCESS_DENIED,
    REASON_FAILED,       // any other failure; |error| tells more
  };

  struct Item {
    Item();

    ItemType type;
    Action action;
    Reason reason;
    // The file, directory, shortcut, pinned shortcut, process image, module
    // or program; for a registry item the key ("HKEY_CURRENT_USER\...").
    std::wstring path;
    // A registry value's name (empty for the key's default value).
    std::wstring name;
    // Where a moved item is now.
    std::wstring moved_to;
    // The Windows error (or HRESULT) of a failure; 0 when there was none.
    uint32_t error;
    // A process's identifier.
    uint32_t process_id;
    // The uninstaller's own file (the started instance moved out of the
    // install directory): its deletion at the next restart does not make
    // a restart needed.
    bool own;
  };

  // Everything reported, as one consistent copy.
  struct Snapshot {
    Snapshot();
    ~Snapshot();

    bool has_install;
    std::wstring install_directory;
    std::wstring install_version;
    // Why the run was cancelled, as the result file names it; empty when
    // it was not.
    std::string cancel_reason;
    // Why nothing was found to remove; empty when an install was found.
    std::string not_installed_reason;
    // Why the removal did not act on the install that was found; empty
    // when it did.
    std::string failure_reason;
    std::vector<Item> items;

    // Whether anything but the uninstaller's own files waits for the next
    // restart.
    bool HasScheduledItems() const;
  };

  // The one instance, made on first use and destroyed at exit.
  static UninstallRecord* GetInstance();

  void Add(const Item& item);

  // Shorthands for the usual reports.
  void Removed(ItemType type, const base::FilePath& path);
  void Moved(ItemType type, const base::FilePath& path,
             const base::FilePath& moved_to, Reason reason, uint32_t error);
  // |parked| is where the item waits when it was moved aside first, else
  // empty.
  void Scheduled(ItemType type, const base::FilePath& path,
                 const base::FilePath& parked);
  void Left(ItemType type, const base::FilePath& path, Reason reason,
            uint32_t error);
  // A value (|name|) or a key of |root|.
  void RegistryValue(HKEY root, const std::wstring& key,
                     const std::wstring& name, Action action, Reason reason,
                     uint32_t error);
  void RegistryKey(HKEY root, const std::wstring& key, Action action,
                   Reason reason, uint32_t error);
  void ProcessEnded(const std::wstring& image, uint32_t process_id);
  void ProcessLeft(const std::wstring& image, uint32_t process_id,
                   uint32_t error);

  // The install found: its directory and version as the registry names
  // them (|version| empty when it could not be read).
  void SetInstall(const std::wstring& directory, const std::wstring& version);
  void SetCancelReason(const std::string& reason);
  void SetNotInstalledReason(const std::string& reason);
  void SetFailureReason(const std::string& reason);

  // Settles the items reported as moved to |place| or into it, once
  // |place| has been dealt with: those no longer there are removed; when
  // |scheduled| (|place| waits for the next restart), those still there are
  // scheduled with it.
  void SettleMoved(const base::FilePath& place, bool scheduled);

  Snapshot GetSnapshot() const;

  // Forgets everything reported (for tests that run several uninstalls in
  // one process).
  void Clear();

 private:
  friend struct base::DefaultSingletonTraits<UninstallRecord>;

  UninstallRecord();
  ~UninstallRecord();

  mutable base::Lock lock_;
  Snapshot state_;

  UninstallRecord(const UninstallRecord&) = delete;
  UninstallRecord& operator=(const UninstallRecord&) = delete;
};

// The reason a deletion or move that failed with |error| leaves its item.
// ERROR_BAD_PATHNAME, the error of a path the framework refuses to delete,
// is the unsafe reason.
UninstallRecord::Reason ReasonForError(DWORD error);

// "HKEY_LOCAL_MACHINE\<key>" and so on for the predefined roots.
std::wstring RegistryKeyPath(HKEY root, const std::wstring& key);

// Reports whether the deletion of the |type| item |path| worked: removed,
// or left for the reason of the last error when that is a refusal or a file
// in use (also one inside a tree), else for the reason found by looking at
// it once more (a deletion that falls back to the shell's does not keep the
// first error): in use when it cannot be opened for deletion beside the
// other handles, not empty for a directory that holds something, else the
// last error.
void RecordDeletion(UninstallRecord::ItemType type, const base::FilePath& path,
                    bool deleted);

// Reports the deletion of the registry value |name| of |root|\|key| that
// ended with |result|: removed, or left for the reason of the error. A
// value that was not there (ERROR_FILE_NOT_FOUND) is not reported.
void RecordRegistryValueDeletion(HKEY root, const std::wstring& key,
                                 const std::wstring& name, LONG result);

// base::DeletePath, with its outcome reported when |path| was there or was
// refused: a file or directory removed, or left for the reason of the
// error. The last error is kept for the caller.
bool DeletePathRecorded(const base::FilePath& path, bool recursive);

// base::DeleteAfterReboot, with its outcome reported for the |type| item
// |path|: scheduled, or left for the reason of the error. |original| is the
// path the item had before it was moved aside to |path|, or empty when it
// was not moved. The last error is kept for the caller.
bool DeleteAfterRebootRecorded(UninstallRecord::ItemType type,
                               const base::FilePath& path,
                               const base::FilePath& original);

}  // namespace setup

#endif  // OSPREYSETUP_UNINSTALL_RECORD_H_
