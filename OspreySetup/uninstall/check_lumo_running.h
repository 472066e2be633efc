#ifndef OSPREYSETUP_UNINSTALL_CHECK_LUMO_RUNNING_H_
#define OSPREYSETUP_UNINSTALL_CHECK_LUMO_RUNNING_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// On the UI thread: holds the uninstall while the client runs. As long as a
// client process (other than this one) is found, a system-modal box asks the
// user to close it and press Retry, or Cancel. Once none runs, the maker's
// guard processes are ended. Writes "CheckResult": "ResultOK" or
// "ResultCancel".
//
// A silent run shows no box: it waits for the client to close for the
// "wait-client" seconds it was started with (none by default), looking
// again every quarter of a second, and is cancelled when the client still
// runs then.
class CheckLumoRunning : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_CHECK_LUMO_RUNNING_H_
