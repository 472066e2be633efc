#include "Uninstall/relaunch.h"

#include <windows.h>

#include "OspreySetup/setup_util.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/path_service.h"

namespace setup {

int RelaunchFromTempDir() {
  base::FilePath exe;
  // Checked before anything is made: an executable path this long cannot
  // be copied from reliably.
  if (!base::PathService::Get(base::FILE_EXE, &exe) ||
      exe.value().size() >= MAX_PATH) {
    return 1;
  }

  base::FilePath temp_dir;
  if (!CreateUninstallTempDir(&temp_dir)) return 1;
  const base::FilePath target = temp_dir.Append(exe.BaseName());
  if (target.value().size() >= MAX_PATH) return 1;
  if (!::CopyFileW(exe.value().c_str(), target.value().c_str(), FALSE))
    return 1;

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.SetProgram(target.value());
  command_line.AppendArg("--temp");
  return base::LaunchProcess(command_line, base::LaunchOptions(), NULL) ? 0
                                                                        : 1;
}

}  // namespace setup
