/*
 * Keeps the process-wide list of what the uninstall did and turns Win32 outcomes into its reasons.
 * Each shorthand builds an Item through MakeItem without the lock and hands it to Add, the one
 * place that appends under lock_; the setters change the install and reason fields under the same
 * lock. The free helpers run or take a deletion, report its outcome and put the thread's last
 * error back for their caller. SettleMoved later rewrites moved items once their holding place has
 * been dealt with, and GetSnapshot copies the whole state at once.
 */
#include "OspreySetup/uninstall_record.h"

#include "base/file_util.h"
#include "base/memory/singleton.h"
#include "base/win/scoped_handle.h"

namespace setup {

namespace {

// Fields it does not set keep Item's defaults: no reason, error 0, not own.
UninstallRecord::Item MakeItem(UninstallRecord::ItemType type,
                               UninstallRecord::Action action,
                               const std::wstring& path) {
  UninstallRecord::Item item;
  item.type = type;
  item.action = action;
  item.path = path;
  return item;
}

// Why |path| is still there after its deletion failed with |error| (which
// may have been overwritten by a fallback since). A refusal, and a file in
// use that the tree delete reports for a tree, say it already; otherwise
// "in use" is looked for before "not empty": a directory that stays
// because something in it is open is not merely full.
DWORD WhyStillThere(const base::FilePath& path, DWORD error) {
  // A reason already settled by the first error is kept: a refusal or a sharing failure is
  // returned as is.
  const UninstallRecord::Reason reason = ReasonForError(error);
  if (reason == UninstallRecord::REASON_UNSAFE ||
      reason == UninstallRecord::REASON_IN_USE) {
    return error;
  }
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  // A path that can no longer be read was gone by the time of the look, so the first error stands.
  if (attributes == INVALID_FILE_ATTRIBUTES) return error;
  {
    // Only looked at: the handle is closed without anything changed.
    base::win::ScopedHandle probe(::CreateFileW(
        path.value().c_str(), DELETE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
        OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
    // Opening for DELETE beside every share mode fails with a sharing violation when another
    // handle does not share deletion, which gives the in-use reason; any other failure's error is
    // returned too. Backup semantics let a directory be opened, and the reparse flag opens a link
    // itself rather than its target.
    if (!probe.IsValid()) return ::GetLastError();
  }
  // A linked directory is not tested for emptiness, since its listing would be the target's. E.g.
  // a first error of ERROR_ACCESS_DENIED on an openable directory that holds a file becomes
  // ERROR_DIR_NOT_EMPTY.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !base::IsDirectoryEmpty(path)) {
    return ERROR_DIR_NOT_EMPTY;
  }
  return error;
}

// Case-insensitive through lstrcmpiW, so "C:\Temp" and "c:\temp" match; separators and relative
// parts are not normalised.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

UninstallRecord::Item::Item()
    : type(ITEM_FILE),
      action(ACTION_REMOVED),
      reason(REASON_NONE),
      error(0),
      process_id(0),
      own(false) {}

UninstallRecord::Snapshot::Snapshot() : has_install(false) {}

UninstallRecord::Snapshot::~Snapshot() {}

// Items marked own never count.
bool UninstallRecord::Snapshot::HasScheduledItems() const {
  for (const Item& item : items) {
    if (item.action == ACTION_SCHEDULED && !item.own) return true;
  }
  return false;
}

// static
UninstallRecord* UninstallRecord::GetInstance() {
  return base::Singleton<UninstallRecord>::get();
}

UninstallRecord::UninstallRecord() {}

UninstallRecord::~UninstallRecord() {}

void UninstallRecord::Add(const Item& item) {
  // Every report ends here; the lock keeps appends from different threads apart.
  base::AutoLock lock(lock_);
  state_.items.push_back(item);
}

void UninstallRecord::Removed(ItemType type, const base::FilePath& path) {
  Add(MakeItem(type, ACTION_REMOVED, path.value()));
}

void UninstallRecord::Moved(ItemType type, const base::FilePath& path,
                            const base::FilePath& moved_to, Reason reason,
                            uint32_t error) {
  Item item = MakeItem(type, ACTION_MOVED, path.value());
  item.moved_to = moved_to.value();
  item.reason = reason;
  item.error = error;
  Add(item);
}

void UninstallRecord::Scheduled(ItemType type, const base::FilePath& path,
                                const base::FilePath& parked) {
  // The parked place goes in moved_to, where the item waits for the restart.
  Item item = MakeItem(type, ACTION_SCHEDULED, path.value());
  item.moved_to = parked.value();
  Add(item);
}

void UninstallRecord::Left(ItemType type, const base::FilePath& path,
                           Reason reason, uint32_t error) {
  Item item = MakeItem(type, ACTION_LEFT, path.value());
  item.reason = reason;
  item.error = error;
  Add(item);
}

void UninstallRecord::RegistryValue(HKEY root, const std::wstring& key,
                                    const std::wstring& name, Action action,
                                    Reason reason, uint32_t error) {
  // |path| holds the key as RegistryKeyPath spells it; the value name goes in |name|.
  Item item =
      MakeItem(ITEM_REGISTRY_VALUE, action, RegistryKeyPath(root, key));
  item.name = name;
  item.reason = reason;
  item.error = error;
  Add(item);
}

void UninstallRecord::RegistryKey(HKEY root, const std::wstring& key,
                                  Action action, Reason reason,
                                  uint32_t error) {
  Item item = MakeItem(ITEM_REGISTRY_KEY, action, RegistryKeyPath(root, key));
  item.reason = reason;
  item.error = error;
  Add(item);
}

void UninstallRecord::ProcessEnded(const std::wstring& image,
                                   uint32_t process_id) {
  Item item = MakeItem(ITEM_PROCESS, ACTION_ENDED, image);
  item.process_id = process_id;
  Add(item);
}

void UninstallRecord::ProcessLeft(const std::wstring& image,
                                  uint32_t process_id, uint32_t error) {
  Item item = MakeItem(ITEM_PROCESS, ACTION_LEFT, image);
  item.process_id = process_id;
  // The reason is derived from |error| here, unlike Left, where the caller gives it.
  item.reason = ReasonForError(error);
  item.error = error;
  Add(item);
}

void UninstallRecord::SetInstall(const std::wstring& directory,
                                 const std::wstring& version) {
  base::AutoLock lock(lock_);
  state_.has_install = true;
  state_.install_directory = directory;
  state_.install_version = version;
}

void UninstallRecord::SetCancelReason(const std::string& reason) {
  base::AutoLock lock(lock_);
  state_.cancel_reason = reason;
}

void UninstallRecord::SetNotInstalledReason(const std::string& reason) {
  base::AutoLock lock(lock_);
  state_.not_installed_reason = reason;
}

void UninstallRecord::SetFailureReason(const std::string& reason) {
  base::AutoLock lock(lock_);
  state_.failure_reason = reason;
}

void UninstallRecord::SettleMoved(const base::FilePath& place,
                                  bool scheduled) {
  base::AutoLock lock(lock_);
  // An item matches when its moved_to equals |place| or lies inside it. E.g. moved to
  // C:\T\old\a.dll with place C:\T\old: if a.dll no longer answers it becomes removed with
  // moved_to cleared; otherwise, when |scheduled|, it becomes scheduled and keeps moved_to;
  // otherwise it stays moved with its reason.
  for (Item& item : state_.items) {
    if (item.action != ACTION_MOVED) continue;
    const base::FilePath moved_to(item.moved_to);
    if (!SamePath(moved_to.value(), place.value()) &&
        !base::ContainsPath(place, moved_to)) {
      continue;
    }
    // Any failure of GetFileAttributesW counts as the item being gone.
    if (::GetFileAttributesW(moved_to.value().c_str()) ==
        INVALID_FILE_ATTRIBUTES) {
      item.action = ACTION_REMOVED;
      item.moved_to.clear();
    } else if (scheduled) {
      item.action = ACTION_SCHEDULED;
    } else {
      continue;
    }
    // A settled item carries no failure any more.
    item.reason = REASON_NONE;
    item.error = 0;
  }
}

UninstallRecord::Snapshot UninstallRecord::GetSnapshot() const {
  base::AutoLock lock(lock_);
  // Returns a copy, so the caller reads it without the lock while tasks keep reporting.
  return state_;
}

void UninstallRecord::Clear() {
  base::AutoLock lock(lock_);
  // Resets every field to a fresh Snapshot's values, has_install included.
  state_ = Snapshot();
}

// Error 0 is not special here: like any unlisted code it maps to the failed reason.
UninstallRecord::Reason ReasonForError(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return UninstallRecord::REASON_IN_USE;
    case ERROR_DIR_NOT_EMPTY:
      return UninstallRecord::REASON_NOT_EMPTY;
    case ERROR_ACCESS_DENIED:
      return UninstallRecord::REASON_ACCESS_DENIED;
    case ERROR_BAD_PATHNAME:
      return UninstallRecord::REASON_UNSAFE;
    default:
      return UninstallRecord::REASON_FAILED;
  }
}

std::wstring RegistryKeyPath(HKEY root, const std::wstring& key) {
  // HKEY_DYN_DATA, HKEY_PERFORMANCE_DATA and any other handle are named HKEY_UNKNOWN.
  const wchar_t* root_name = L"HKEY_UNKNOWN";
  if (root == HKEY_CLASSES_ROOT) {
    root_name = L"HKEY_CLASSES_ROOT";
  } else if (root == HKEY_CURRENT_USER) {
    root_name = L"HKEY_CURRENT_USER";
  } else if (root == HKEY_LOCAL_MACHINE) {
    root_name = L"HKEY_LOCAL_MACHINE";
  } else if (root == HKEY_USERS) {
    root_name = L"HKEY_USERS";
  } else if (root == HKEY_CURRENT_CONFIG) {
    root_name = L"HKEY_CURRENT_CONFIG";
  }
  // An empty key yields the root name alone, with no trailing backslash.
  return key.empty() ? root_name : std::wstring(root_name) + L"\\" + key;
}

void RecordRegistryValueDeletion(HKEY root, const std::wstring& key,
                                 const std::wstring& name, LONG result) {
  // Nothing was there to delete, so nothing is reported.
  if (result == ERROR_FILE_NOT_FOUND) return;
  UninstallRecord* record = UninstallRecord::GetInstance();
  if (result == ERROR_SUCCESS) {
    record->RegistryValue(root, key, name, UninstallRecord::ACTION_REMOVED,
                          UninstallRecord::REASON_NONE, 0);
  } else {
    record->RegistryValue(root, key, name, UninstallRecord::ACTION_LEFT,
                          ReasonForError(result), result);
  }
}

void RecordDeletion(UninstallRecord::ItemType type, const base::FilePath& path,
                    bool deleted) {
  // Saved first because the reporting calls below may change the last error; it is put back at the
  // end.
  const DWORD last_error = ::GetLastError();
  UninstallRecord* record = UninstallRecord::GetInstance();
  if (deleted) {
    record->Removed(type, path);
  } else {
    const DWORD error = WhyStillThere(path, last_error);
    record->Left(type, path, ReasonForError(error), error);
  }
  ::SetLastError(last_error);
}

bool DeletePathRecorded(const base::FilePath& path, bool recursive) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  // Attributes are read before the deletion, the only moment it is known whether the path existed
  // and was a directory.
  const bool deleted = base::DeletePath(path, recursive);
  const DWORD error = deleted ? ERROR_SUCCESS : ::GetLastError();
  // A refused path is named even when nothing answers to it.
  const bool refused = error == ERROR_BAD_PATHNAME;
  // A path that did not exist and was not refused is not reported; for a refused path that does
  // not exist, |recursive| decides between directory and file.
  if (attributes != INVALID_FILE_ATTRIBUTES || refused) {
    const bool directory = attributes != INVALID_FILE_ATTRIBUTES
                               ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                               : recursive;
    ::SetLastError(error);
    // RecordDeletion reads the last error, so the deletion's error is set just before it.
    RecordDeletion(directory ? UninstallRecord::ITEM_DIRECTORY
                             : UninstallRecord::ITEM_FILE,
                   path, deleted);
  }
  ::SetLastError(error);
  return deleted;
}

bool DeleteAfterRebootRecorded(UninstallRecord::ItemType type,
                               const base::FilePath& path,
                               const base::FilePath& original) {
  const bool scheduled = base::DeleteAfterReboot(path);
  const DWORD error = scheduled ? ERROR_SUCCESS : ::GetLastError();
  UninstallRecord* record = UninstallRecord::GetInstance();
  // Four outcomes: not moved and scheduled reports |path| as scheduled; not moved and failed
  // reports it left; moved and scheduled reports |original| as scheduled, waiting at |path|; moved
  // and failed reports |original| as still moved to |path|.
  if (original.empty()) {
    if (scheduled)
      record->Scheduled(type, path, base::FilePath());
    else
      record->Left(type, path, ReasonForError(error), error);
  } else if (scheduled) {
    record->Scheduled(type, original, path);
  } else {
    record->Moved(type, original, path, ReasonForError(error), error);
  }
  ::SetLastError(error);
  return scheduled;
}

}  // namespace setup
