#include "OspreySetup/uninstall/clear_install_dir.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/uninstall_record.h"
#include "base/base_paths.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/win/registry.h"

namespace uninstall {

namespace {

const char kPreviousInstallPath[] = "PreviousInstallPath";
const char kInstallPath[] = "InstallPath";

// Below the roaming application-data folder.
const wchar_t kAuTempDir[] = L"Kestrel\\Lumo\\AUTemp";
const wchar_t kPluginCommonDir[] = L"Kestrel\\Lumo\\PluginCommon";
const wchar_t kLumoCloudDir[] = L"Kestrel\\Lumo\\LumoCloud";

// Below the install directory.
const wchar_t kLumoCloudDll[] = L"Bin\\LumoCloud.dll";
const wchar_t kPubnoFile[] = L"pubno";
const wchar_t kMsimg32Dll[] = L"Bin\\msimg32.dll";
const wchar_t kNetDiskPluginDir[] = L"Plugin\\Com.Kestrel.NetDisk";
const wchar_t kKsssoDir[] = L"Bin\\KSSSO";
const wchar_t kBinDir[] = L"Bin";
const wchar_t kTalkPluginDir[] = L"Plugin\\Com.Kestrel.Talk";
const wchar_t kAudioVideoPluginDir[] = L"Plugin\\Com.Kestrel.AudioVideo";
const wchar_t kPluginDir[] = L"Plugin";

// Below the local application-data folder: the browser's plug-in folder.
const wchar_t kBrowserNpaxhost[] =
    L"Corvid\\Browser\\Application\\plugins\\npaxhost.dll";
const wchar_t kBrowserNpbridge[] =
    L"Corvid\\Browser\\Application\\plugins\\npbridge.dll";

// Below the common program files folder.
const wchar_t kCommonNpbridge[] = L"Kestrel\\Npbridge\\npbridge.dll";
const wchar_t kCommonNpcallkit[] = L"Kestrel\\npcallkit\\npcallkit.dll";

const char kNpaxhostName[] = "npaxhost.dll";
const char kNpbridgeName[] = "npbridge.dll";
const char kNpcallkitName[] = "npcallkit.dll";

const wchar_t kLumoNxKey[] = L"Software\\Kestrel\\LumoNX";
const wchar_t kOversionValue[] = L"oversion";
// KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY (0x2001F).
const REGSAM kLumoNxAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// A setup-context path with "/" turned into "\" and trailing separators
// stripped; empty when the key is absent.
base::FilePath NormalizedContextPath(const char* key) {
  std::wstring value;
  setup::GetContextWString(key, &value);
  base::FilePath path = base::FilePath(value).NormalizePathSeparators();
  path.StripTrailingSeparators();
  return path;
}

// Only an absolute base names a place of its own: joined to an empty or
// relative base, the fixed names below would resolve against the current
// directory of the process and delete whatever lies there.
bool IsUsableBase(const base::FilePath& base) { return base.IsAbsolute(); }

// The path service answer for |key| when it is usable as a base.
bool GetBaseFolder(int key, base::FilePath* folder) {
  return base::PathService::Get(key, folder) && IsUsableBase(*folder);
}

typedef setup::UninstallRecord Record;

// Removes |path| only when it is an empty directory.
void RemoveEmptyDirectory(const base::FilePath& path) {
  if (setup::DirectoryExists(path)) setup::DeletePathRecorded(path, false);
}

// The copy of the system's msimg32.dll in "Bin". A loaded library cannot be
// deleted but can be renamed: it is moved aside under a name with the tick
// count before the extension, which frees its own name at once; the renamed
// copy stays. When even the rename fails it happens at the next restart.
void RemoveSystemLibraryCopy(const base::FilePath& path) {
  if (!setup::PathExists(path)) return;
  LOG(INFO) << "msimg32.dll Exists";
  if (base::DeletePath(path, false)) {
    Record::GetInstance()->Removed(Record::ITEM_FILE, path);
    return;
  }

  LOG(INFO) << "delete msimg32.dll failed";
  const base::FilePath moved =
      path.InsertBeforeExtension(base::IntToWString(::GetTickCount()));
  if (::MoveFileW(path.value().c_str(), moved.value().c_str())) {
    Record::GetInstance()->Moved(Record::ITEM_FILE, path, moved,
                                 Record::REASON_IN_USE, 0);
    return;
  }
  LOG(INFO) << "move msimg32.dll to " << moved.value() << " failed";
  const DWORD error = ::GetLastError();
  // The rename then happens at the next restart; until then it stays.
  ::MoveFileExW(path.value().c_str(), moved.value().c_str(),
                MOVEFILE_DELAY_UNTIL_REBOOT);
  Record::GetInstance()->Left(Record::ITEM_FILE, path, Record::REASON_IN_USE,
                              error);
}

enum PluginFileResult {
  PLUGIN_FILE_ABSENT,
  PLUGIN_FILE_DELETED,
  PLUGIN_FILE_IN_USE,  // logged; the caller schedules what goes at restart
};

// Deletes a plug-in file the client put into a browser's or the common
// program files folder; |name| is its file name for the log.
PluginFileResult DeletePluginFile(const base::FilePath& path,
                                  const char* name) {
  if (!setup::PathExists(path)) return PLUGIN_FILE_ABSENT;
  LOG(INFO) << name << " file Exists";
  if (base::DeletePath(path, false)) {
    Record::GetInstance()->Removed(Record::ITEM_FILE, path);
    return PLUGIN_FILE_DELETED;
  }
  LOG(INFO) << "delete " << name << " file failed, delete after reboot";
  return PLUGIN_FILE_IN_USE;
}

// A plug-in file in use goes at the next restart.
void RemovePluginFile(const base::FilePath& path, const char* name) {
  if (DeletePluginFile(path, name) == PLUGIN_FILE_IN_USE)
    setup::DeleteAfterRebootRecorded(Record::ITEM_FILE, path, base::FilePath());
}

// "npcallkit.dll" has a folder of its own, which goes with it: now when it
// is empty. When the file is in use, the folder is what is scheduled for the
// restart, and that deletion succeeds only if the folder is empty by then.
void RemoveCallKit(const base::FilePath& path) {
  switch (DeletePluginFile(path, kNpcallkitName)) {
    case PLUGIN_FILE_DELETED:
      RemoveEmptyDirectory(path.DirName());
      break;
    case PLUGIN_FILE_IN_USE:
      // The file stays in use; its folder goes at the restart if it is
      // empty by then.
      Record::GetInstance()->Left(Record::ITEM_FILE, path,
                                  Record::REASON_IN_USE, 0);
      setup::DeleteAfterRebootRecorded(Record::ITEM_DIRECTORY, path.DirName(),
                                       base::FilePath());
      break;
    case PLUGIN_FILE_ABSENT:
      break;
  }
}

}  // namespace

void ClearInstallDir::Run(task_object::RuntimeObject* runtime_object) {
  base::FilePath app_data;
  const bool has_app_data = GetBaseFolder(base::DIR_APP_DATA, &app_data);
  if (has_app_data) {
    const base::FilePath au_temp = app_data.Append(kAuTempDir);
    if (setup::DirectoryExists(au_temp))
      setup::DeletePathRecorded(au_temp, true);
    const base::FilePath plugin_common = app_data.Append(kPluginCommonDir);
    if (setup::DirectoryExists(plugin_common))
      setup::DeletePathRecorded(plugin_common, true);
  }

  // "InstallPath" names another install to compare with; nothing stores it
  // in this program, so it is normally empty.
  const base::FilePath install_path = NormalizedContextPath(kInstallPath);
  const base::FilePath install_dir =
      NormalizedContextPath(kPreviousInstallPath);
  const bool has_install_dir = IsUsableBase(install_dir);

  if (install_path != install_dir) {
    if (has_app_data) {
      const base::FilePath lumo_cloud = app_data.Append(kLumoCloudDir);
      if (setup::PathExists(lumo_cloud))
        setup::DeletePathRecorded(lumo_cloud, true);
    }
    if (has_install_dir) {
      const base::FilePath lumo_cloud_dll = install_dir.Append(kLumoCloudDll);
      if (setup::PathExists(lumo_cloud_dll))
        setup::DeletePathRecorded(lumo_cloud_dll, false);
    }
  }

  if (IsUsableBase(install_path)) {
    const base::FilePath pubno = install_path.Append(kPubnoFile);
    if (setup::PathExists(pubno)) setup::DeletePathRecorded(pubno, false);
    RemoveSystemLibraryCopy(install_path.Append(kMsimg32Dll));
  }

  if (has_install_dir)
    setup::DeletePathRecorded(install_dir.Append(kNetDiskPluginDir), true);

  base::FilePath local_app_data;
  if (GetBaseFolder(base::DIR_LOCAL_APP_DATA, &local_app_data)) {
    RemovePluginFile(local_app_data.Append(kBrowserNpaxhost), kNpaxhostName);
    RemovePluginFile(local_app_data.Append(kBrowserNpbridge), kNpbridgeName);
  }

  wchar_t common_files_buffer[MAX_PATH] = {0};
  if (::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES_COMMON, NULL, 0,
                         common_files_buffer) == S_OK) {
    const base::FilePath common_files(common_files_buffer);
    if (IsUsableBase(common_files)) {
      RemovePluginFile(common_files.Append(kCommonNpbridge), kNpbridgeName);
      RemoveCallKit(common_files.Append(kCommonNpcallkit));
    }
  }

  // The key is created when it is missing; it stays open until the end.
  base::win::RegKey lumo_nx_key;
  DWORD disposition = 0;
  if (lumo_nx_key.Create(HKEY_LOCAL_MACHINE, kLumoNxKey, kLumoNxAccess,
                         &disposition) == ERROR_SUCCESS &&
      ::RegQueryValueExW(lumo_nx_key.Handle(), kOversionValue, NULL, NULL,
                         NULL, NULL) == ERROR_SUCCESS) {
    const LONG deleted = lumo_nx_key.DeleteValue(kOversionValue);
    setup::RecordRegistryValueDeletion(HKEY_LOCAL_MACHINE, kLumoNxKey,
                                       kOversionValue, deleted);
    if (deleted != ERROR_SUCCESS) LOG(INFO) << "delete value oversion failed";
  }

  if (has_install_dir) {
    setup::DeletePathRecorded(install_dir.Append(kKsssoDir), true);
    RemoveEmptyDirectory(install_dir.Append(kBinDir));
    setup::DeletePathRecorded(install_dir.Append(kTalkPluginDir), true);
    setup::DeletePathRecorded(install_dir.Append(kAudioVideoPluginDir), true);
    RemoveEmptyDirectory(install_dir.Append(kPluginDir));
  }

  lumo_nx_key.Close();
}

REGISTER_TASK_CLASS(ClearInstallDir)

}  // namespace uninstall
