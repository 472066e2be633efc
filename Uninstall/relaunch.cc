#include "Uninstall/relaunch.h"

#include <windows.h>

#include "OspreySetup/setup_util.h"
#include "OspreySetup/unattended.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/path_service.h"

namespace setup {

bool StartRelaunchedCopy(const UnattendedOptions& options,
                         base::win::ScopedHandle* copy) {
  base::FilePath exe;
  // Checked before anything is made: an executable path this long cannot
  // be copied from reliably.
  if (!base::PathService::Get(base::FILE_EXE, &exe) ||
      exe.value().size() >= MAX_PATH) {
    return false;
  }

  base::FilePath temp_dir;
  if (!CreateUninstallTempDir(&temp_dir)) return false;
  const base::FilePath target = temp_dir.Append(exe.BaseName());
  if (target.value().size() >= MAX_PATH) return false;
  if (!::CopyFileW(exe.value().c_str(), target.value().c_str(), FALSE))
    return false;

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(target.value());
  command_line.AppendArg("--temp");
  AppendUnattendedSwitches(options, &command_line);
  return base::LaunchProcess(command_line, base::LaunchOptions(), copy);
}

int RelaunchFromTempDir() {
  return StartRelaunchedCopy(UnattendedOptions(), NULL) ? 0 : 1;
}

bool ScheduleCopyRemovalAtRestart() {
  base::FilePath exe;
  if (!base::PathService::Get(base::FILE_EXE, &exe)) return false;
  const base::FilePath dir = exe.DirName();
  if (!IsUninstallTempDir(dir)) return false;
  // Deletions at restart run in the order they were scheduled: the files
  // first (the started instance's image when a silent run moved it in
  // here, then the copy itself), so that the directory is empty when its
  // turn comes.
  ScheduleMovedStartedInstance();
  return base::DeleteAfterReboot(exe) && base::DeleteAfterReboot(dir);
}

}  // namespace setup
