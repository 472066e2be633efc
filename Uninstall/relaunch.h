#ifndef UNINSTALL_RELAUNCH_H_
#define UNINSTALL_RELAUNCH_H_

namespace setup {

// The uninstaller removes the directory it is started from, so a normally
// started instance only relaunches: it copies the running executable into a
// new directory in the system temporary directory and starts the copy with
// "--temp" as its only argument (none of its own arguments is passed on).
// Returns the exit code: 0 when the copy was started; 1 when the directory
// could not be made, a path is MAX_PATH characters or longer, or the copy or
// the start failed. A failure leaves the directory behind.
int RelaunchFromTempDir();

}  // namespace setup

#endif  // UNINSTALL_RELAUNCH_H_
