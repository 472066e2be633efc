#ifndef UNINSTALLCUSTOMACTION_TASK_GET_UNINSTALL_ENVIRONMENT_H_
#define UNINSTALLCUSTOMACTION_TASK_GET_UNINSTALL_ENVIRONMENT_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// Decides whether there is an installed client to remove. Reads the install
// directory and version from HKLM "Software\Kestrel\LumoNX" (the 32-bit
// view), checks that the directory exists and that its uninstall manifest
// (or the per-version backup below "SetupTempPath") exists, and publishes
// "PreviousVersion", "UninstallReportVersion", "PreviousInstallType" and
// "PreviousInstallPath". "NeedUnistall" is written on every path, last of
// all: "true" or "false".
class GetUninstallEnvironment : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // UNINSTALLCUSTOMACTION_TASK_GET_UNINSTALL_ENVIRONMENT_H_
