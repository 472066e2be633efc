#include "OspreySetup/uninstall/delete_files.h"

#include <windows.h>
#include <shlobj.h>
#include <wctype.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/unattended.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/uninstall_result.h"
#include "OspreySetup/uninstall/uninstall_manifest.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/threading/simple_thread.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"

namespace uninstall {

namespace {

const char kPreviousInstallPath[] = "PreviousInstallPath";
const char kPreviousInstallType[] = "PreviousInstallType";
const char kSetupTempPath[] = "SetupTempPath";
const char kUninstallFrom[] = "UninstallFrom";
const char kDeleteFileTempPath[] = "DeleteFileTempPath";
const char kAppdataPath[] = "AppdataPath";
const char kNewSetup[] = "NewSetup";
const char kSetupExe[] = "SetupExe";

const wchar_t kRegsvr32[] = L"regsvr32.exe";
const wchar_t kAutostartKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kAutostartValue[] = L"LumoNX";
const wchar_t kInstallMarkerKey[] = L"SOFTWARE\\Kestrel\\Lumo";
const wchar_t kInstallMarkerValue[] = L"Install";
const wchar_t kShortcutName[] = L"Lumo.lnk";
const wchar_t kQuickLaunch[] = L"Microsoft\\Internet Explorer\\Quick Launch";
// Appended to the documents folder as text.
const wchar_t kMiniAppData[] =
    L"\\Kestrel Files\\Lumo\\global\\nx_data\\MiniApp";
const wchar_t kAppDataVersions[] = L"Lumo\\versions";
const wchar_t kResourcesVersions[] = L"resources\\app\\versions";
const wchar_t kInstallVersions[] = L"versions";

typedef setup::UninstallRecord Record;

// Free files are deleted ahead of the pass in document order only when
// there are at least this many "File" entries, by at most this many
// threads (the calling one among them).
const size_t kMinFilesToDeleteAhead = 64;
const int kMaxDeleteThreads = 4;

// A data directory is deleted with everything in it, so only an absolute
// path counts: a relative one would name something below the current
// directory.
bool IsDataDirectory(const base::FilePath& path) {
  return path.IsAbsolute() && setup::DirectoryExists(path);
}

// Deletes |path| when it is a file (or a link to one) that no other process
// has open: opened for deletion and shared with nobody, it is gone, name
// and all, as the handle closes. False, with nothing changed, when it is in
// use, read-only, a directory, missing or refused for any other reason.
bool DeleteFileIfFree(const base::FilePath& path) {
  if (path.value().length() >= MAX_PATH) return false;
  base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), DELETE, 0, NULL, OPEN_EXISTING,
      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, NULL));
  if (!file.IsValid()) return false;
  file.Close();
  return true;
}

// As DeleteFileIfFree, for an empty directory. A directory link is left to
// the caller: whether it counts as empty depends on what it points at.
bool DeleteDirectoryIfFreeAndEmpty(const base::FilePath& path) {
  if (path.value().length() >= MAX_PATH) return false;
  base::win::ScopedHandle dir(::CreateFileW(
      path.value().c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, NULL,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      NULL));
  if (!dir.IsValid()) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(dir.Get(), &info)) return false;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  // Refused for a directory that is not empty.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(dir.Get(), FileDispositionInfo,
                                      &disposition, sizeof(disposition)) != 0;
}

// Whether |path| is spelled so that what lies below what can be told from
// the text alone: "X:\" and then components separated by single
// backslashes, none of them "." or "..", none ending in a dot or a blank,
// none holding "~" (a short name may stand for a long one), a wildcard or
// a stream's colon.
bool IsPlainPath(const std::wstring& path) {
  if (path.length() < 4 || path.length() >= MAX_PATH || path[1] != L':' ||
      path[2] != L'\\' || !iswalpha(path[0])) {
    return false;
  }
  size_t start = 3;
  while (start <= path.length()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.length();
    const std::wstring component = path.substr(start, end - start);
    if (component.empty() || component == L"." || component == L".." ||
        component.back() == L'.' || component.back() == L' ' ||
        component.find_first_of(L"~*?:/\"<>|") != std::wstring::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

// What the threads that delete free files ahead share.
struct FreeFileWork {
  const std::vector<base::FilePath>* paths;
  const std::vector<char>* free_to_go;
  std::vector<char>* deleted;  // one element per path, each written once
  volatile LONG next;          // the next entry not yet taken
};

// Takes the next entry not yet taken until there is none.
void DeleteFreeFiles(FreeFileWork* work) {
  for (;;) {
    const size_t i =
        static_cast<size_t>(::InterlockedIncrement(&work->next) - 1);
    if (i >= work->paths->size()) return;
    if ((*work->free_to_go)[i])
      (*work->deleted)[i] = DeleteFileIfFree((*work->paths)[i]);
  }
}

class FreeFileDeleter : public base::SimpleThread {
 public:
  explicit FreeFileDeleter(FreeFileWork* work)
      : base::SimpleThread("DeleteFiles"), work_(work) {}

  void Run() override { DeleteFreeFiles(work_); }

 private:
  FreeFileWork* work_;
};

void DeleteRegistryValue(HKEY root, const wchar_t* subkey,
                         const wchar_t* value_name) {
  base::win::RegKey key;
  if (key.Open(root, subkey, KEY_SET_VALUE) == ERROR_SUCCESS) {
    setup::RecordRegistryValueDeletion(root, subkey, value_name,
                                       key.DeleteValue(value_name));
  }
}

// Deletes |subkey| and then each parent in turn while it holds neither
// subkeys nor values.
void DeleteEmptyKeys(HKEY root, std::wstring subkey) {
  for (bool listed_key = true;; listed_key = false) {
    {
      base::win::RegKey key;
      if (key.Open(root, subkey.c_str(), KEY_READ) != ERROR_SUCCESS) return;
      DWORD subkeys = 0;
      DWORD values = 0;
      if (::RegQueryInfoKeyW(key.Handle(), NULL, NULL, NULL, &subkeys, NULL,
                             NULL, &values, NULL, NULL, NULL,
                             NULL) != ERROR_SUCCESS ||
          subkeys != 0 || values != 0) {
        // The key the manifest names stays for what it still holds; the
        // parents above it are nobody's business.
        if (listed_key && (subkeys != 0 || values != 0)) {
          Record::GetInstance()->RegistryKey(root, subkey, Record::ACTION_LEFT,
                                             Record::REASON_NOT_EMPTY, 0);
        }
        return;
      }
    }
    const LONG deleted = ::RegDeleteKeyW(root, subkey.c_str());
    if (deleted != ERROR_SUCCESS) {
      Record::GetInstance()->RegistryKey(root, subkey, Record::ACTION_LEFT,
                                         setup::ReasonForError(deleted),
                                         deleted);
      return;
    }
    Record::GetInstance()->RegistryKey(root, subkey, Record::ACTION_REMOVED,
                                       Record::REASON_NONE, 0);
    // Without a "\" the name stays: the next open fails and ends the walk.
    const size_t separator = subkey.rfind(L'\\');
    if (separator != std::wstring::npos) subkey.erase(separator);
  }
}

// Deletes the shortcut "Lumo.lnk" in the shell folder |csidl| (joined with
// |below| when given).
void DeleteShortcut(int csidl, const wchar_t* below) {
  wchar_t folder[MAX_PATH] = {};
  if (!::SHGetSpecialFolderPathW(NULL, folder, csidl, TRUE)) return;
  base::FilePath shortcut(folder);
  if (below) shortcut = shortcut.Append(below);
  shortcut = shortcut.Append(kShortcutName);
  if (setup::PathExists(shortcut)) {
    setup::RecordDeletion(Record::ITEM_SHORTCUT, shortcut,
                          DeletePathLogged(shortcut, false));
  }
}

}  // namespace

std::vector<char> FilesFreeToGoAhead(
    const std::vector<base::FilePath>& paths, const base::FilePath& temp_dir,
    const std::vector<base::FilePath>& module_paths) {
  std::vector<char> free_to_go(paths.size(), 0);
  const std::wstring& temp = temp_dir.value();
  if (temp.length() < 3 || temp[1] != L':' || temp[2] != L'\\')
    return free_to_go;
  // The modules and programs the removal started (and not waited for) may
  // still load from their folders: files there go in document order only.
  std::set<std::wstring> module_dirs;
  for (const base::FilePath& module : module_paths) {
    if (!IsPlainPath(module.value())) return free_to_go;
    const std::wstring folded = setup::FoldCase(module.value());
    module_dirs.insert(folded.substr(0, folded.rfind(L'\\')));
  }
  std::set<std::wstring> earlier;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::wstring& path = paths[i].value();
    if (!IsPlainPath(path)) break;
    // The parking place is chosen by the same comparison of roots. From
    // the first file that would be parked beside itself on, nothing goes
    // ahead: what a path on another root reaches is not told by its text.
    if (path.compare(0, 3, temp, 0, 3) != 0) break;
    const std::wstring folded = setup::FoldCase(path);
    bool below_earlier = false;
    for (size_t separator = folded.find(L'\\', 3);;
         separator = folded.find(L'\\', separator + 1)) {
      if (earlier.count(folded.substr(0, separator))) {
        below_earlier = true;
        break;
      }
      if (separator == std::wstring::npos) break;
    }
    const bool beside_a_module =
        module_dirs.count(folded.substr(0, folded.rfind(L'\\'))) != 0;
    free_to_go[i] = !below_earlier && !beside_a_module;
    earlier.insert(folded);
  }
  return free_to_go;
}

bool DeletePathLogged(const base::FilePath& path, bool recursive) {
  if (path.value().length() >= MAX_PATH) {
    // Refused, as the framework's delete refuses it.
    ::SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }

  if (recursive) {
    // The framework's tree delete never follows a link out of the tree.
    // The line keeps the text the log has always had for a failed tree
    // delete.
    if (base::DeletePath(path, true)) return true;
    LOG(WARNING) << "SHFileOperation( " << path.value()
                 << " ) failed with error : " << ::GetLastError();
    return false;
  }

  WIN32_FILE_ATTRIBUTE_DATA data;
  const bool has_data = ::GetFileAttributesExW(
                            path.value().c_str(), GetFileExInfoStandard,
                            &data) != 0;
  if (has_data && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ::RemoveDirectoryW(path.value().c_str()) != 0;
  if (::DeleteFileW(path.value().c_str())) return true;
  LOG(WARNING) << "DeleteFile( " << path.value()
               << " ) failed with error : " << ::GetLastError();

  // The shell's delete on Windows removes read-only files; not every shell
  // does, so the attribute goes first.
  if (has_data && (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
    base::ClearReadOnlyAttribute(path);

  bool aborted = false;
  const bool deleted = base::ShellDeleteFile(path, &aborted);
  if (!deleted) {
    LOG(WARNING) << "SHFileOperation( " << path.value()
                 << " ) failed with error : " << ::GetLastError();
  }
  if (aborted) {
    LOG(WARNING) << "fAnyOperationsAborted == true";
    return false;
  }
  return deleted;
}

DeleteFiles::DeleteFiles(RemovalMode mode)
    : mode_(mode), ahead_position_(0) {}

DeleteFiles::~DeleteFiles() {}

void DeleteFiles::Run(task_object::RuntimeObject* runtime_object) {
  std::wstring install_path;
  setup::GetContextWString(kPreviousInstallPath, &install_path);
  std::string install_type;
  setup::GetContextString(kPreviousInstallType, &install_type);
  if (install_type != kNewSetup) {
    Record::GetInstance()->SetFailureReason(setup::kFailureUnknownInstallType);
    return;
  }
  // As stored for the "$intallpath$" macro; normalised for everything else.
  base::FilePath install_dir =
      base::FilePath(install_path).NormalizePathSeparators();
  install_dir.StripTrailingSeparators();
  // Everything below is found from the install directory; a relative one
  // would be taken from the current directory of this elevated process.
  if (!install_dir.IsAbsolute()) {
    LOG(ERROR) << "install path not absolute: " << install_path;
    Record::GetInstance()->Left(Record::ITEM_DIRECTORY, install_dir,
                                Record::REASON_UNSAFE, 0);
    Record::GetInstance()->SetFailureReason(setup::kFailureUnsafeInstallPath);
    return;
  }

  std::wstring setup_temp_path;
  setup::GetContextWString(kSetupTempPath, &setup_temp_path);
  base::FilePath manifest_path;
  bool primary_manifest = false;
  if (!FindUninstallManifest(install_dir, base::FilePath(setup_temp_path),
                             &manifest_path, &primary_manifest)) {
    Record::GetInstance()->SetFailureReason(setup::kFailureManifestNotFound);
    return;
  }
  UninstallManifest manifest;
  if (!manifest.Load(manifest_path)) {
    Record::GetInstance()->SetFailureReason(
        setup::kFailureManifestUnreadable);
    return;
  }
  // The removal is under way: a waiting uninstaller started from the
  // install directory must not keep it.
  setup::MoveStartedInstanceOutOf(install_dir);

  RemoveModules(manifest, install_path);
  RemoveRegistryEntries(manifest);

  std::string uninstall_from;
  setup::GetContextString(kUninstallFrom, &uninstall_from);
  if (uninstall_from != kSetupExe)
    DeleteRegistryValue(HKEY_CURRENT_USER, kAutostartKey, kAutostartValue);
  DeleteRegistryValue(HKEY_LOCAL_MACHINE, kInstallMarkerKey,
                      kInstallMarkerValue);

  DeleteShortcut(CSIDL_COMMON_DESKTOPDIRECTORY, NULL);
  DeleteShortcut(CSIDL_APPDATA, kQuickLaunch);
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_FLUSHNOWAIT, NULL, NULL);

  MakeRemoveFileTempDir(install_dir);
  if (!manifest.HasFiles()) return;

  if (mode_ == DELETE_IN_PLACE_WHEN_FREE)
    DeleteFreeFilesAhead(manifest.ListFilePaths());
  manifest.ReadFiles([this](const base::FilePath& path) {
    RemoveListedFile(path);
  });
  RemoveDataDirectories(install_dir);
  // A backup copy stays for a later attempt.
  if (primary_manifest) {
    // Normally it went with the files it lists.
    const bool existed = setup::PathExists(manifest_path);
    const bool deleted = Delete(manifest_path);
    if (existed)
      setup::RecordDeletion(Record::ITEM_FILE, manifest_path, deleted);
  }

  // Deeper directories (longer paths) before their parents.
  std::vector<base::FilePath> dirs = manifest.ReadDirs();
  std::stable_sort(dirs.begin(), dirs.end(),
                   [](const base::FilePath& a, const base::FilePath& b) {
                     return a.value().length() > b.value().length();
                   });
  for (const base::FilePath& dir : dirs) RemoveListedDirectory(dir);
}

void DeleteFiles::RemoveModules(const UninstallManifest& manifest,
                                const std::wstring& install_path) {
  wchar_t common_buffer[MAX_PATH] = {};
  std::wstring common_dir;
  if (SUCCEEDED(::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES_COMMON, NULL, 0,
                                   common_buffer))) {
    common_dir = common_buffer;
  }
  base::FilePath system_dir;
  const bool has_system_dir =
      base::PathService::Get(base::DIR_SYSTEM, &system_dir);
  const base::FilePath regsvr32 = system_dir.Append(kRegsvr32);

  base::LaunchOptions options;
  options.start_hidden = true;
  manifest.ReadModules(
      install_path, common_dir,
      [&](const UninstallManifest::Module& module) {
        base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
        const bool dll = module.type == UninstallManifest::MODULE_DLL;
        const Record::ItemType type =
            dll ? Record::ITEM_MODULE : Record::ITEM_UNINSTALLER;
        const base::FilePath path(module.path);
        if (dll) {
          // Never a regsvr32.exe found by searching.
          if (!has_system_dir) {
            Record::GetInstance()->Left(type, path, Record::REASON_FAILED,
                                        ERROR_PATH_NOT_FOUND);
            return;
          }
          command_line.SetProgram(regsvr32.value());
          command_line.AppendArgNative(L"/s");
          command_line.AppendArgNative(L"/u");
          command_line.AppendArgNative(module.path);
        } else {
          command_line.SetProgram(module.path);
          command_line.AppendArgNative(module.argument);
        }
        // Not waited for; a program that does not start is passed over.
        started_modules_.push_back(path);
        if (base::LaunchProcess(command_line, options, NULL)) {
          Record::Item item;
          item.type = type;
          item.action =
              dll ? Record::ACTION_UNREGISTERED : Record::ACTION_STARTED;
          item.path = module.path;
          Record::GetInstance()->Add(item);
        } else {
          const DWORD error = ::GetLastError();
          Record::GetInstance()->Left(type, path,
                                      setup::ReasonForError(error), error);
        }
      });
}

void DeleteFiles::RemoveRegistryEntries(const UninstallManifest& manifest) {
  manifest.ReadKeys([&manifest](const UninstallManifest::Key& entry) {
    base::win::RegKey key;
    const LONG opened =
        key.Open(entry.root, entry.subkey.c_str(), KEY_SET_VALUE);
    if (opened != ERROR_SUCCESS) {
      LOG(ERROR) << "open key:" << entry.root_name << "\\" << entry.subkey
                 << "failed";
      if (opened != ERROR_FILE_NOT_FOUND) {
        Record::GetInstance()->RegistryKey(entry.root, entry.subkey,
                                           Record::ACTION_LEFT,
                                           setup::ReasonForError(opened),
                                           opened);
      }
      return;
    }
    manifest.ReadValueNames(entry, [&key, &entry](const std::wstring& name) {
      setup::RecordRegistryValueDeletion(entry.root, entry.subkey, name,
                                         key.DeleteValue(name.c_str()));
    });
    DeleteEmptyKeys(entry.root, entry.subkey);
    key.Close();
  });
}

void DeleteFiles::MakeRemoveFileTempDir(const base::FilePath& install_dir) {
  base::FilePath temp_dir;
  if (!setup::GetRemoveFileTempDir(install_dir, &temp_dir)) {
    NOTREACHED();
    LOG(WARNING) << "Get remove file temp directory " << temp_dir.value()
                 << " failed.";
    return;
  }
  // Only a directory of our own making becomes the parking place: files are
  // moved there, and what cannot be deleted is deleted from there at the
  // next restart. A directory that appeared meanwhile may be someone
  // else's; without one, files are parked beside themselves.
  if (!base::CreateProtectedDirectory(temp_dir)) {
    NOTREACHED();
    LOG(WARNING) << "Create remove file temp directory " << temp_dir.value()
                 << " failed.";
    return;
  }
  temp_dir_ = temp_dir;
  setup::SetContextWString(kDeleteFileTempPath, temp_dir.value());
}

void DeleteFiles::RemoveDataDirectories(const base::FilePath& install_dir) {
  wchar_t documents[MAX_PATH] = {};
  base::FilePath mini_app;
  if (::SHGetSpecialFolderPathW(NULL, documents, CSIDL_PERSONAL, FALSE))
    mini_app = base::FilePath(std::wstring(documents) + kMiniAppData);
  if (IsDataDirectory(mini_app)) {
    DeleteTree(mini_app);
    LOG(INFO) << "mini_app_path = " << mini_app.value();
  } else {
    LOG(ERROR) << "mini_app_path not exist";
  }

  base::FilePath app_data;
  if (base::PathService::Get(base::DIR_APP_DATA, &app_data))
    setup::SetContextWString(kAppdataPath, app_data.value());
  const base::FilePath versions_dirs[] = {
      app_data.Append(kAppDataVersions),
      install_dir.Append(kResourcesVersions),
      install_dir.Append(kInstallVersions),
  };
  for (const base::FilePath& versions : versions_dirs) {
    if (!IsDataDirectory(versions)) {
      LOG(ERROR) << "versions not exist";
      continue;
    }
    LOG(INFO) << "versions_path = " << versions.value();
    DeleteTree(versions);
    if (setup::DirectoryExists(versions)) {
      LOG(ERROR) << "versions exist";
    } else {
      LOG(ERROR) << "versions not exist";
    }
  }
}

void DeleteFiles::DeleteFreeFilesAhead(
    const std::vector<base::FilePath>& paths) {
  if (paths.size() < kMinFilesToDeleteAhead) return;
  const std::vector<char> free_to_go =
      FilesFreeToGoAhead(paths, temp_dir_, started_modules_);
  ahead_paths_ = paths;
  deleted_ahead_.assign(paths.size(), 0);
  ahead_position_ = 0;

  SYSTEM_INFO system_info;
  ::GetSystemInfo(&system_info);
  const int threads =
      std::min<int>(kMaxDeleteThreads,
                    static_cast<int>(system_info.dwNumberOfProcessors) + 1);
  FreeFileWork work = {&ahead_paths_, &free_to_go, &deleted_ahead_, 0};
  std::vector<std::unique_ptr<FreeFileDeleter>> helpers;
  for (int i = 1; i < threads; ++i) {
    helpers.emplace_back(new FreeFileDeleter(&work));
    helpers.back()->Start();
  }
  // This thread takes its share too; a helper that could not be started
  // leaves its share to the others.
  DeleteFreeFiles(&work);
  for (const std::unique_ptr<FreeFileDeleter>& helper : helpers) helper->Join();
}

bool DeleteFiles::WasDeletedAhead(const base::FilePath& path) {
  // The pass in document order visits the entries that were listed, in
  // the same order.
  if (ahead_position_ >= ahead_paths_.size() ||
      ahead_paths_[ahead_position_] != path) {
    return false;
  }
  return deleted_ahead_[ahead_position_++] != 0;
}

void DeleteFiles::RemoveListedFile(const base::FilePath& path) {
  Record* record = Record::GetInstance();
  if (WasDeletedAhead(path)) {
    parking_names_.Removed(path);
    record->Removed(Record::ITEM_FILE, path);
    return;
  }
  if (mode_ == DELETE_IN_PLACE_WHEN_FREE && DeleteFileIfFree(path)) {
    parking_names_.Removed(path);
    record->Removed(Record::ITEM_FILE, path);
    return;
  }

  base::FilePath target;
  bool is_dir = false;
  if (!MakeRemoveTarget(path, &target, &is_dir)) return;
  if (is_dir) {
    // Moved out of the way only; the directory pass deletes directories.
    LOG(WARNING) << "exist dir to delete a file : " << path.value();
    MoveAside(path, target, is_dir);
    return;
  }

  const base::FilePath parked = Move(path, target) ? target : path;
  if (!Delete(parked)) {
    LOG(WARNING) << "delete file:" << parked.value() << " failed.";
    setup::DeleteAfterRebootRecorded(
        Record::ITEM_FILE, parked,
        parked == path ? base::FilePath() : path);
  } else {
    record->Removed(Record::ITEM_FILE, path);
  }
}

void DeleteFiles::RemoveListedDirectory(const base::FilePath& path) {
  Record* record = Record::GetInstance();
  if (mode_ == DELETE_IN_PLACE_WHEN_FREE &&
      DeleteDirectoryIfFreeAndEmpty(path)) {
    parking_names_.Removed(path);
    record->Removed(Record::ITEM_DIRECTORY, path);
    return;
  }

  base::FilePath target;
  bool is_dir = false;
  if (!MakeRemoveTarget(path, &target, &is_dir)) return;
  if (!is_dir) {
    LOG(WARNING) << "exist file to delete a dir : " << path.value();
    MoveAside(path, target, is_dir);
    return;
  }
  // A directory that still holds something stays, without a word.
  if (!base::IsDirectoryEmpty(path)) {
    record->Left(Record::ITEM_DIRECTORY, path, Record::REASON_NOT_EMPTY, 0);
    return;
  }
  if (Move(path, target)) {
    if (Delete(target)) {
      record->Removed(Record::ITEM_DIRECTORY, path);
    } else {
      // It goes with the remove-file temporary directory, or at restart.
      record->Moved(Record::ITEM_DIRECTORY, path, target, Record::REASON_NONE,
                    0);
    }
  } else {
    setup::RecordDeletion(Record::ITEM_DIRECTORY, path, Delete(path));
  }
}

bool DeleteFiles::MakeRemoveTarget(const base::FilePath& source,
                                   base::FilePath* target, bool* is_dir) {
  if (mode_ == ALWAYS_PARK)
    return setup::MakeRemoveTarget(source, temp_dir_, target, is_dir);
  return parking_names_.MakeRemoveTarget(source, temp_dir_, target, is_dir);
}

void DeleteFiles::MoveAside(const base::FilePath& path,
                            const base::FilePath& target, bool is_dir) {
  const Record::ItemType type =
      is_dir ? Record::ITEM_DIRECTORY : Record::ITEM_FILE;
  if (Move(path, target)) {
    // It goes with the remove-file temporary directory.
    Record::GetInstance()->Moved(type, path, target, Record::REASON_NONE, 0);
  } else {
    const DWORD error = ::GetLastError();
    Record::GetInstance()->Left(type, path, setup::ReasonForError(error),
                                error);
  }
}

bool DeleteFiles::Move(const base::FilePath& source,
                       const base::FilePath& target) {
  if (!::MoveFileW(source.value().c_str(), target.value().c_str())) {
    // The log line keeps the last error.
    LOG(WARNING) << "rename " << source.value() << " to " << target.value()
                 << " failed.";
    return false;
  }
  parking_names_.Removed(source);
  parking_names_.Added(target);
  return true;
}

bool DeleteFiles::Delete(const base::FilePath& path) {
  if (!DeletePathLogged(path, false)) return false;
  parking_names_.Removed(path);
  return true;
}

void DeleteFiles::DeleteTree(const base::FilePath& dir) {
  const bool deleted = DeletePathLogged(dir, true);
  setup::RecordDeletion(Record::ITEM_DIRECTORY, dir, deleted);
  parking_names_.Removed(dir);
}

REGISTER_TASK_CLASS(DeleteFiles)

}  // namespace uninstall
