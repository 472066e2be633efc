#ifndef UNINSTALLCUSTOMACTION_TASK_UNINSTALL_GLIMMER_H_
#define UNINSTALLCUSTOMACTION_TASK_UNINSTALL_GLIMMER_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// Hands over to Glimmer: starts its own uninstaller, "uninst.exe" in the
// directory that Glimmer's App Paths entry names ("GlimmerPath"), silently
// ("/S"), and returns without waiting for it. Without the App Paths entry
// it does nothing; it logs a warning when the uninstaller is not there.
class UninstallGlimmer : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // UNINSTALLCUSTOMACTION_TASK_UNINSTALL_GLIMMER_H_
