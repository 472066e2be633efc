#ifndef UNINSTALLCUSTOMACTION_TASK_UNINSTALL_MINIFETCH_H_
#define UNINSTALLCUSTOMACTION_TASK_UNINSTALL_MINIFETCH_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// Hands over to the mini-downloader: starts its COM local server (found
// through the ProgID "LumoMiniFetch.Downloader.1") with "/PrepareUninstall"
// and returns without waiting for it. Logs a warning when the server's
// program is not there.
class UninstallMiniFetch : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // UNINSTALLCUSTOMACTION_TASK_UNINSTALL_MINIFETCH_H_
