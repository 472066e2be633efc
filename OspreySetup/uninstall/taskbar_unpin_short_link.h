#ifndef OSPREYSETUP_UNINSTALL_TASKBAR_UNPIN_SHORT_LINK_H_
#define OSPREYSETUP_UNINSTALL_TASKBAR_UNPIN_SHORT_LINK_H_

#include <windows.h>

#include "OspreySetup/task_base.h"
#include "base/file_path.h"

namespace uninstall {

// Unpins the current user's pinned taskbar and Start-menu items that start
// something inside the install directory ("PreviousInstallPath"): every
// shortcut in the two "User Pinned" folders whose target lies inside it is
// handed to the shell's pinned list, which removes it from whichever list
// holds it. Deleting the shortcut files alone would leave broken pins.
// Nothing is done on Windows major version 5 or lower, which has no pinned
// items. Runs on the file thread, which keeps COM initialised for the
// shortcut resolution. Every failure is silent.
class TaskbarUnpinShortLink : public task::TaskBase {
 public:
  void Run(task_object::RuntimeObject* runtime_object) override;
};

// Replaces |path|, a shortcut file, with the shortcut's target. False when
// the shortcut cannot be loaded or resolved; |path| is then unchanged. A
// shortcut without a file target resolves to an empty path. COM must be
// initialised on the calling thread.
bool ResolveShortcut(base::FilePath* path);

// Asks the shell's pinned list to unpin the shortcut file |shortcut| (the
// pinned item itself, not its target). Initialises COM on the calling thread
// for the call and leaves it as it found it. Returns the last COM result.
HRESULT UnpinShortcut(const base::FilePath& shortcut);

}  // namespace uninstall

#endif  // OSPREYSETUP_UNINSTALL_TASKBAR_UNPIN_SHORT_LINK_H_
