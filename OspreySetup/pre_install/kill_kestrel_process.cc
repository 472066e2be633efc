/*
 * Ends the helper processes listed in a table before files are removed, walking the table in
 * order. Each entry names an image and a scope: either only copies running from the previous
 * install directory are ended, or every copy with that name, wherever it runs.
 */
#include "OspreySetup/pre_install/kill_kestrel_process.h"

#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/util/process/check_process.h"
#include "base/file_path.h"

namespace pre_install {

namespace {

// Where a helper process is ended.
enum Scope {
  IN_INSTALL_DIR,
  ANYWHERE,
};

const struct {
  const wchar_t* image_name;
  Scope scope;
} kHelperProcesses[] = {
    {L"KsBugReport.exe", IN_INSTALL_DIR},
    {L"LumoExternal.exe", IN_INSTALL_DIR},
    {L"lumoguard.exe", ANYWHERE},
    {L"LumoGuardUpd.exe", ANYWHERE},
    {L"hopper.exe", IN_INSTALL_DIR},
};

}  // namespace

void KillKestrelProcess::Run(task_object::RuntimeObject* runtime_object) {
  std::wstring install_path;
  // The answer of the lookup is not checked. When the key is absent, the wide get assigns an empty
  // string, so install_dir is an empty path.
  setup::GetContextWString("PreviousInstallPath", &install_path);
  const base::FilePath install_dir(install_path);

  for (const auto& helper : kHelperProcesses) {
    if (helper.scope == IN_INSTALL_DIR)
      setup::KillProcessInDir(helper.image_name, install_dir);
    else
      setup::KillProcessByName(helper.image_name);
  }
}

REGISTER_TASK_CLASS(KillKestrelProcess)

}  // namespace pre_install
