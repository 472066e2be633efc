#ifndef OSPREYSETUP_AFTER_INSTALL_CLEAR_UNINSTALL_TEMP_DIR_H_
#define OSPREYSETUP_AFTER_INSTALL_CLEAR_UNINSTALL_TEMP_DIR_H_

#include "OspreySetup/task_base.h"

namespace after_install {

// Deletes the directory in which the file removal parked the files it
// moved aside ("DeleteFileTempPath"), with everything in it. What is still
// in use keeps the directory until the next restart, when it is deleted.
// Nothing to do when the file removal made no such directory.
class ClearUninstallTempDir : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

}  // namespace after_install

#endif  // OSPREYSETUP_AFTER_INSTALL_CLEAR_UNINSTALL_TEMP_DIR_H_
