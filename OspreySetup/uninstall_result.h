#ifndef OSPREYSETUP_UNINSTALL_RESULT_H_
#define OSPREYSETUP_UNINSTALL_RESULT_H_

#include <windows.h>

#include <string>

#include "OspreySetup/uninstall_record.h"
#include "base/file_path.h"

namespace setup {

// How a run ended, as the result file and a silent run's exit code say it.
enum UninstallOutcome {
  OUTCOME_REMOVED,                 // exit code 0
  OUTCOME_REMOVED_RESTART_NEEDED,  // 3010: something goes at the next restart
  OUTCOME_NOTHING_INSTALLED,       // 0
  OUTCOME_CANCELLED,               // 1602
  OUTCOME_FAILED,                  // 1603
};

// Exit codes of a silent run, those of Windows Installer.
const int kExitRemoved = 0;
const int kExitRestartNeeded = 3010;
const int kExitCancelled = 1602;
const int kExitFailed = 1603;

// Reasons of a failed run, as the result file names them.
extern const char kFailureGraphNotStarted[];  // the task graph did not load
extern const char kFailureGraphStopped[];     // a dead end, or a task that
                                              // could not start
extern const char kFailureIncomplete[];       // ended before the install was
                                              // looked for
extern const char kFailureRelaunch[];         // the copy could not be made
                                              // or started
extern const char kFailureCopyEnded[];        // the copy ended without a
                                              // result of its own
// Reasons the removal gives for not acting on the install that was found.
extern const char kFailureUnknownInstallType[];  // not an install of this
                                                 // program's kind
extern const char kFailureUnsafeInstallPath[];   // the install path is not
                                                 // absolute
extern const char kFailureManifestNotFound[];    // no "Uninstall.xml"
extern const char kFailureManifestUnreadable[];  // one that cannot be read
                                                 // or parsed, or without
                                                 // its root or version

// Reasons the environment gives for finding nothing to remove.
extern const char kNotInstalledNotRegistered[];  // no install directory in
                                                 // the registry
extern const char kNotInstalledDirectoryMissing[];
extern const char kNotInstalledManifestMissing[];
extern const char kNotInstalledVersionMissing[];

// What the relaunched copy knows once the task graph has been walked.
struct WalkEnd {
  WalkEnd();

  // The graph was loaded and walked; false when it never started.
  bool walked;
  // The main loop's result code: 0 when an exit node ended the walk.
  int result_code;
  // The setup context's "CheckResult" and "NeedUnistall" (empty when
  // absent).
  std::string check_result;
  std::string need_uninstall;
};

// The outcome of a walk; |reason| receives why a run failed, was cancelled
// or found nothing installed (empty otherwise).
UninstallOutcome DetermineOutcome(const WalkEnd& walk,
                                  const UninstallRecord::Snapshot& record,
                                  std::string* reason);

int SilentExitCode(UninstallOutcome outcome);
const char* OutcomeName(UninstallOutcome outcome);

// Everything the result file holds.
struct UninstallResult {
  UninstallResult();
  ~UninstallResult();

  std::wstring program_version;
  SYSTEMTIME started;  // UTC
  SYSTEMTIME ended;    // UTC
  bool silent;
  UninstallOutcome outcome;
  std::string reason;
  int exit_code;
  // Set only by the started instance when it reports for a copy that ended
  // without writing a result.
  bool has_copy_exit_code;
  unsigned long copy_exit_code;
  UninstallRecord::Snapshot record;
};

// The version of the result file's layout; raised whenever a field changes
// meaning or goes away (new fields may appear without it).
const int kUninstallResultSchemaVersion = 1;

// The result file's text: one JSON object, UTF-8 (the layout is described
// in the README).
std::string FormatUninstallResult(const UninstallResult& result);

// Writes the result file to |path| atomically. On failure logs an ERROR
// line that names the path and the Windows error.
bool WriteUninstallResult(const base::FilePath& path,
                          const UninstallResult& result);

}  // namespace setup

#endif  // OSPREYSETUP_UNINSTALL_RESULT_H_
