#ifndef OSPREYSETUP_UNINSTALL_COMPLETE_UNINSTALL_H_
#define OSPREYSETUP_UNINSTALL_COMPLETE_UNINSTALL_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// Tells the user that KestrelLumo has been removed: a system-modal message
// box with an OK button and the information icon, without an owner window.
// Blocks its thread until the box is closed, so the exit follows only then.
// Serves both the end of the removal and the path on which nothing was
// installed. A silent run shows nothing.
class CompleteUninstall : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_COMPLETE_UNINSTALL_H_
