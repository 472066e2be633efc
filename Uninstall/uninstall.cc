// Entry point of lumo_uninstall.exe.
//
// The uninstaller removes the directory it is started from, so it never
// works from there: started normally, it copies itself into a fresh
// temporary directory, starts the copy with "--temp" and ends. The copy runs
// the task graph embedded in its resources through the main runner.
//
// Software-distribution tools start it with "/S" (silent): then the started
// instance waits for the copy and returns the copy's exit code, one of
// those of Windows Installer (unattended.h, uninstall_result.h).
#include <windows.h>

#include <stdint.h>

#include <memory>
#include <string>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/setup_util.h"
#include "OspreySetup/unattended.h"
#include "OspreySetup/uninstall_record.h"
#include "OspreySetup/uninstall_result.h"
#include "Uninstall/relaunch.h"
#include "Uninstall/resources/version.h"
#include "Uninstall/uninstall_main_runner.h"
#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/win/scoped_handle.h"
#include "base/win/system_library.h"

namespace {

// Marks the relaunched copy.
const char kTempSwitch[] = "temp";

const wchar_t kProgramVersion[] = L"" LUMO_UNINSTALL_VERSION_TEXT;

// The result file of this run, when one was asked for: the run's own
// record, with the outcome and the exit code given.
void WriteResult(const setup::UnattendedOptions& options,
                 const SYSTEMTIME& started, setup::UninstallOutcome outcome,
                 const std::string& reason, int exit_code,
                 setup::UninstallResult* result) {
  if (options.result_path.empty()) return;
  result->program_version = kProgramVersion;
  result->started = started;
  ::GetSystemTime(&result->ended);
  result->silent = options.silent;
  result->outcome = outcome;
  result->reason = reason;
  result->exit_code = exit_code;
  if (setup::WriteUninstallResult(options.result_path, *result) &&
      options.silent) {
    LOG(INFO) << "silent run: the result is in "
              << options.result_path.value();
  }
}

// Makes the system directory the current one. A process holds its current
// directory open, so that it cannot be deleted; the program is often
// started from its own folder inside the install directory (the current
// directory a shortcut or the shell gives it), and the copy inherits it.
// Every path the program acts on is absolute, so nothing else depends on it.
void LeaveCurrentDirectory() {
  base::FilePath system_dir;
  if (base::PathService::Get(base::DIR_SYSTEM, &system_dir))
    ::SetCurrentDirectoryW(system_dir.value().c_str());
}

// The started instance: relaunches, and in a silent run waits for the copy
// and takes over its exit code. A result file is written here only when
// the copy cannot write one: it could not be started, or it ended without
// an exit code of its own (a failed check, a crash).
int Relaunch(const setup::UnattendedOptions& options) {
  SYSTEMTIME started;
  ::GetSystemTime(&started);
  setup::UninstallResult result;

  if (!options.silent) {
    if (setup::StartRelaunchedCopy(options, NULL)) return 0;
    WriteResult(options, started, setup::OUTCOME_FAILED,
                setup::kFailureRelaunch, 1, &result);
    return 1;
  }

  // A distribution tool may start the program with the install directory
  // as its current directory. This instance waits: it must not hold the
  // directory the removal deletes. The result path was made absolute
  // already.
  LeaveCurrentDirectory();

  base::win::ScopedHandle copy;
  if (!setup::StartRelaunchedCopy(options, &copy)) {
    LOG(ERROR) << "silent run: the copy of the uninstaller could not be "
                  "made or started";
    WriteResult(options, started, setup::OUTCOME_FAILED,
                setup::kFailureRelaunch, setup::kExitFailed, &result);
    return setup::kExitFailed;
  }
  LOG(INFO) << "silent run: waiting for the copy of the uninstaller";
  DWORD copy_exit_code = 0;
  if (::WaitForSingleObject(copy.Get(), INFINITE) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(copy.Get(), &copy_exit_code)) {
    copy_exit_code = static_cast<DWORD>(-1);
  }
  LOG(INFO) << "silent run: the copy ended with exit code " << copy_exit_code;
  switch (copy_exit_code) {
    case setup::kExitRemoved:
    case setup::kExitRestartNeeded:
    case setup::kExitCancelled:
    case setup::kExitFailed:
      return static_cast<int>(copy_exit_code);
  }
  LOG(ERROR) << "silent run: the copy ended without a result; the run "
                "failed";
  result.has_copy_exit_code = true;
  result.copy_exit_code = copy_exit_code;
  WriteResult(options, started, setup::OUTCOME_FAILED,
              setup::kFailureCopyEnded, setup::kExitFailed, &result);
  return setup::kExitFailed;
}

// The copy: runs the task graph until an exit node quits the UI loop.
int RunUninstall(HINSTANCE instance, const base::CommandLine& command_line,
                 const setup::UnattendedOptions& options) {
  SYSTEMTIME started;
  ::GetSystemTime(&started);
  // The copy removes the install directory, which may well be the current
  // directory it inherited.
  LeaveCurrentDirectory();
  setup::PublishUnattendedOptions(options);
  if (options.silent) {
    LOG(INFO) << "silent run: no window is shown; a running client is "
                 "waited for "
              << options.wait_client_seconds << " seconds";
  }

  DCHECK(instance);
  setup::SetupContext::GetInstance()->SetInt(
      "UninstallModuleHandle",
      static_cast<int32_t>(reinterpret_cast<intptr_t>(instance)));

  setup::WalkEnd walk;
  setup::MainFunctionParams params(command_line);
  std::unique_ptr<setup::UninstallMainRunner> runner(
      setup::UninstallMainRunner::Create());
  int exit_code = runner->Initialize(params);
  if (exit_code < 0) {
    exit_code = runner->Run();
    runner->Shutdown();
    walk.walked = true;
    walk.result_code = exit_code;
  }
  runner.reset();

  // Whatever the outcome, the copy goes at the next restart.
  setup::ScheduleCopyRemovalAtRestart();

  setup::GetContextString("CheckResult", &walk.check_result);
  setup::GetContextString("NeedUnistall", &walk.need_uninstall);
  setup::UninstallResult result;
  result.record = setup::UninstallRecord::GetInstance()->GetSnapshot();
  std::string reason;
  const setup::UninstallOutcome outcome =
      setup::DetermineOutcome(walk, result.record, &reason);
  // Without "silent" the exit codes stay those of an interactive run.
  if (options.silent) {
    exit_code = setup::SilentExitCode(outcome);
    LOG(INFO) << "silent run: " << setup::OutcomeName(outcome)
              << (reason.empty() ? "" : " (") << reason
              << (reason.empty() ? "" : ")") << ", exit code " << exit_code;
  }
  WriteResult(options, started, outcome, reason, exit_code, &result);
  return exit_code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  // Before anything can load a library: system libraries come from the
  // system directory only, never from the directory the program runs in.
  base::win::RestrictDllSearchToSystemDirectory();

  int exit_code = 0;
  {
    // Its callbacks destroy the process-wide objects (the dispatcher with
    // the graph, the setup context, ...) when this scope ends.
    base::AtExitManager exit_manager;

    // The command line is the process's own, not the argument.
    base::CommandLine::Init();
    const base::CommandLine& command_line =
        *base::CommandLine::ForCurrentProcess();

    // Both instances log to the same file.
    setup::InitSetupPaths();
    setup::InitUninstallLog();

    std::string problems;
    const setup::UnattendedOptions options =
        setup::ReadUnattendedOptions(command_line, &problems);
    if (!problems.empty()) LOG(WARNING) << problems;
    // Nor does the system show a box for this process or the programs it
    // starts: no "insert a disk", no crash dialog.
    if (options.silent) {
      ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                     SEM_NOOPENFILEERRORBOX);
    }

    if (!command_line.HasSwitch(kTempSwitch))
      exit_code = Relaunch(options);
    else
      exit_code = RunUninstall(instance, command_line, options);
  }
  return exit_code;
}
