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

}  // namespace setup

#endif  // OSPREYSETUP_UNATTENDED_H_
