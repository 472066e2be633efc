#ifndef UNINSTALL_RELAUNCH_H_
#define UNINSTALL_RELAUNCH_H_

#include "base/win/scoped_handle.h"

namespace setup {

struct UnattendedOptions;

// The uninstaller removes the directory it is started from, so a normally
// started instance only relaunches: it copies the running executable into a
// new directory in the system temporary directory and starts the copy with
// "--temp" and the unattended switches of |options| that were given
// (unattended.h); none of its other arguments is passed on. |copy|, when
// given, receives the copy's process handle. False when the directory could
// not be made, a path is MAX_PATH characters or longer, or the copy or the
// start failed; a failure leaves the directory behind.
bool StartRelaunchedCopy(const UnattendedOptions& options,
                         base::win::ScopedHandle* copy);

// The relaunch of an interactive run without unattended switches. Returns
// the exit code: 0 when the copy was started, else 1.
int RelaunchFromTempDir();

// At the end of the relaunched copy: schedules its own executable, and then
// its directory, for deletion at the next restart, so that nothing of it
// stays in the temporary directory; before them the started instance's
// image, when a silent run moved it in there (MoveStartedInstanceOutOf).
// Only a copy that runs from a directory the relaunch makes
// ("lumo_setup_<n>" in the temporary directory) does this; a program
// started with "--temp" from anywhere else leaves its files alone. Returns
// whether both were scheduled.
bool ScheduleCopyRemovalAtRestart();

}  // namespace setup

#endif  // UNINSTALL_RELAUNCH_H_
