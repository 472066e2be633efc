#ifndef OSPREYSETUP_UNINSTALL_CLEAR_INSTALL_DIR_H_
#define OSPREYSETUP_UNINSTALL_CLEAR_INSTALL_DIR_H_

#include "OspreySetup/task_base.h"

namespace uninstall {

// Removes what the uninstall manifest does not list: the client's per-user
// temporary and plug-in folders, component files and folders in the install
// directory, the browser plug-ins it dropped into the browser's and the
// common program files folders, one system-library copy, and the
// "oversion" value of HKLM\Software\Kestrel\LumoNX. Every step stands
// alone: a failure is at most an INFO line, and what cannot be deleted now
// is moved aside or deleted at the next restart. Reads "PreviousInstallPath"
// and "InstallPath"; writes nothing.
class ClearInstallDir : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_CLEAR_INSTALL_DIR_H_
