#ifndef OSPREYSETUP_UNATTENDED_H_
#define OSPREYSETUP_UNATTENDED_H_

#include <string>

#include "base/file_path.h"

namespace base {
class CommandLine;
}  // namespace base

namespace setup {

// The switches with which software-distribution tools run the uninstaller
// without a person in front of it:
//
//   lumo_uninstall.exe /S --result=C:\reports\lumo.json --wait-client=60
//
// "silent" (or its short form "S"): no window at all; "result": where the
//  run's result file goes (also without "silent"); "wait-client": how many
// seconds a silent run waits for a running client to close (0, the
// default: not at all).
extern const char kSilentSwitch[];
extern const char kSilentShortSwitch[];
extern const char kResultSwitch[];
extern const char kWaitClientSwitch[];

struct UnattendedOptions {
  UnattendedOptions();

  bool silent;
  // Absolute; empty when no result file was asked for.
  base::FilePath result_path;
  bool has_wait_client;
  int wait_client_seconds;
};

// Reads the switches. A relative result path is taken from the current
// directory (the relaunched copy is handed the absolute form). A
// "wait-client" that is not a whole number of seconds from 0 up counts as 0;
// |problems|, when given, then receives a line saying so (and likewise for
// a result path that cannot be made absolute).
UnattendedOptions ReadUnattendedOptions(const base::CommandLine& command_line,
                                        std::string* problems);

// Adds to |command_line| the switches that |options| came from, in their
// canonical form ("--silent", "--result=<absolute path>",
// "--wait-client=<n>"), and only those that were given.
void AppendUnattendedSwitches(const UnattendedOptions& options,
                              base::CommandLine* command_line);

// Makes |options| known to the tasks through the setup context
// ("SilentRun", "WaitClientSeconds").
void PublishUnattendedOptions(const UnattendedOptions& options);

// For the tasks: whether this run is silent, and how long it waits for a
// running client.
bool IsSilentRun();
int WaitClientSeconds();

// In a silent run the started instance waits for this copy, so its image
// stays open all the while; started from inside |install_dir| (where an
// installer puts the uninstaller), it would keep that directory from being
// removed. Called once the removal is under way: when the started instance
// (check_process.h, FindStartingInstance) runs from inside |install_dir|,
// its image is moved (a running image can be renamed) into this copy's own
// "lumo_setup_<n>" directory, where it goes at the next restart with the
// copy (ScheduleMovedStartedInstance). Reported to the run's record as the
// uninstaller's own file: moved, or left when it cannot be moved. Does
// nothing outside a silent run, for a started instance elsewhere, or for a
// copy that does not run from a directory of the relaunch.
void MoveStartedInstanceOutOf(const base::FilePath& install_dir);

// Schedules the started instance's image that MoveStartedInstanceOutOf
// moved for deletion at the next restart, and reports it scheduled. Called
// at the end of the copy, just before the copy schedules itself.
void ScheduleMovedStartedInstance();

}  // namespace setup

#endif  // OSPREYSETUP_UNATTENDED_H_
