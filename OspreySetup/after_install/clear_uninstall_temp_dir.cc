#include "OspreySetup/after_install/clear_uninstall_temp_dir.h"

#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/uninstall_record.h"
#include "base/file_path.h"
#include "base/file_util.h"

namespace after_install {

namespace {
const char kDeleteFileTempPath[] = "DeleteFileTempPath";
}  // namespace

void ClearUninstallTempDir::Run(task_object::RuntimeObject* runtime_object) {
  std::wstring value;
  if (!setup::GetContextWString(kDeleteFileTempPath, &value)) return;
  const base::FilePath temp_dir(value);
  // A relative path would name something below the current directory.
  if (!temp_dir.IsAbsolute()) return;
  setup::UninstallRecord* record = setup::UninstallRecord::GetInstance();
  if (base::DeletePath(temp_dir, true)) {
    record->Removed(setup::UninstallRecord::ITEM_DIRECTORY, temp_dir);
    // What was moved in here went with it.
    record->SettleMoved(temp_dir, false);
    return;
  }
  // Something inside is still in use. The file removal has scheduled each
  // parked file it could not delete, so by the time this deletion runs at
  // the restart the directory is empty.
  const bool scheduled = setup::DeleteAfterRebootRecorded(
      setup::UninstallRecord::ITEM_DIRECTORY, temp_dir, base::FilePath());
  record->SettleMoved(temp_dir, scheduled);
}

REGISTER_TASK_CLASS(ClearUninstallTempDir)

}  // namespace after_install
