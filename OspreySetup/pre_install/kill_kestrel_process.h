#ifndef OSPREYSETUP_PRE_INSTALL_KILL_KESTREL_PROCESS_H_
#define OSPREYSETUP_PRE_INSTALL_KILL_KESTREL_PROCESS_H_

#include "OspreySetup/task_base.h"

namespace pre_install {

// Ends the maker's helper processes before files are removed: those that
// run from the install directory ("PreviousInstallPath") and the guard
// processes wherever they run. Nothing waits for them to exit.
class KillKestrelProcess : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace pre_install

#endif  // OSPREYSETUP_PRE_INSTALL_KILL_KESTREL_PROCESS_H_
