#ifndef OSPREYSETUP_UNINSTALL_START_UNINSTALL_H_
#define OSPREYSETUP_UNINSTALL_START_UNINSTALL_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// The graph's start node, on the UI thread: refuses to run beside another
// uninstaller (a named mutex held for the life of the process) and asks the
// user to confirm. Writes "CheckResult": "ResultOK" or "ResultCancel".
// A silent run shows nothing: the confirmation counts as yes, and another
// uninstaller ends the run at once.
class StartUninstall : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_START_UNINSTALL_H_
