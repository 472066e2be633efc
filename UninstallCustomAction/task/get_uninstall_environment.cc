#include "UninstallCustomAction/task/get_uninstall_environment.h"

#include <windows.h>

#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/uninstall_result.h"
#include "base/file_path.h"
#include "base/logging.h"
#include "base/win/registry.h"

namespace uninstall {

namespace {

const wchar_t kLumoKey[] = L"Software\\Kestrel\\LumoNX";
// The registry lines name the root this way.
const char kLumoKeyLogName[] = "HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX";

const wchar_t kManifestName[] = L"Uninstall.xml";
const wchar_t kManifestBackupDir[] = L"Uninstall";

void SetNeedUninstall(bool need) {
  setup::SetContextString("NeedUnistall", need ? "true" : "false");
}

// Nothing to uninstall: says why, in the log and, as |reason|, in the
// run's record.
void NoInstall(const std::string& why, const char* reason) {
  setup::UninstallRecord::GetInstance()->SetNotInstalledReason(reason);
  SetNeedUninstall(false);
  LOG(INFO) << why;
}

// A manifest kept for |version| below the setup temporary directory, for an
// install whose own copy is gone.
bool BackupManifestExists() {
  base::win::RegKey backup_key;
  if (backup_key.Open(HKEY_LOCAL_MACHINE, kLumoKey, KEY_READ) != ERROR_SUCCESS)
    return false;
  std::wstring version;
  if (backup_key.ReadValue(L"version", &version) != ERROR_SUCCESS ||
      version.empty()) {
    return false;
  }
  std::wstring setup_temp_path;
  setup::GetContextWString("SetupTempPath", &setup_temp_path);
  const base::FilePath backup = base::FilePath(setup_temp_path)
                                    .Append(kManifestBackupDir)
                                    .Append(version)
                                    .Append(kManifestName);
  // Without a setup temporary directory (its creation can fail) the path
  // would be relative to the current directory: there is no backup then.
  if (!backup.IsAbsolute() || !setup::PathExists(backup)) {
    LOG(INFO) << "Uninstall.xml backup path not exists";
    return false;
  }
  return true;
}

}  // namespace

void GetUninstallEnvironment::Run(task_object::RuntimeObject* runtime_object) {
  base::win::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kLumoKey, KEY_QUERY_VALUE) !=
      ERROR_SUCCESS) {
    NoInstall(std::string(kLumoKeyLogName) + " open fail",
              setup::kNotInstalledNotRegistered);
    return;
  }

  std::wstring install_path;
  if (key.ReadValue(L"Install", &install_path) != ERROR_SUCCESS) {
    NoInstall(std::string(kLumoKeyLogName) + " read fail",
              setup::kNotInstalledNotRegistered);
    return;
  }
  if (install_path.empty()) {
    NoInstall("install path empty", setup::kNotInstalledNotRegistered);
    return;
  }
  // Named in the result whatever is found below.
  std::wstring version;
  const bool has_version =
      key.ReadValue(L"version", &version) == ERROR_SUCCESS;
  setup::UninstallRecord::GetInstance()->SetInstall(
      install_path, has_version ? version : std::wstring());

  const base::FilePath install_dir(install_path);
  if (!setup::PathExists(install_dir)) {
    NoInstall("install path not exists", setup::kNotInstalledDirectoryMissing);
    return;
  }

  if (!setup::PathExists(install_dir.Append(kManifestName))) {
    // Written at once; the backup may still make it "true".
    NoInstall("Uninstall.xml path not exists",
              setup::kNotInstalledManifestMissing);
    if (!BackupManifestExists()) return;
  }

  if (!has_version) {
    NoInstall(std::string(kLumoKeyLogName) + " version read fail",
              setup::kNotInstalledVersionMissing);
    return;
  }
  if (version.empty()) {
    NoInstall("version empty", setup::kNotInstalledVersionMissing);
    return;
  }

  // "NeedUnistall" goes last: the dispatcher must not see "true" before
  // the values that the later tasks read.
  setup::SetContextWString("PreviousVersion", version);
  std::wstring report_version;
  if (key.ReadValue(L"rversion", &report_version) != ERROR_SUCCESS)
    report_version = version;
  setup::SetContextWString("UninstallReportVersion", report_version);
  setup::SetContextString("PreviousInstallType", "NewSetup");
  setup::SetContextWString("PreviousInstallPath", install_path);
  SetNeedUninstall(true);
}

REGISTER_TASK_CLASS(GetUninstallEnvironment)

}  // namespace uninstall
