// Entry point of lumo_uninstall.exe.
//
// The uninstaller removes the directory it is started from, so it never
// works from there: started normally, it copies itself into a fresh
// temporary directory, starts the copy with "--temp" and ends. The copy runs
// the task graph embedded in its resources through the main runner.
#include <windows.h>

#include <stdint.h>

#include <memory>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/setup_util.h"
#include "Uninstall/relaunch.h"
#include "Uninstall/uninstall_main_runner.h"
#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/logging.h"
#include "base/win/system_library.h"

namespace {

// Marks the relaunched copy.
const char kTempSwitch[] = "temp";

// The copy: runs the task graph until an exit node quits the UI loop.
int RunUninstall(HINSTANCE instance, const base::CommandLine& command_line) {
  DCHECK(instance);
  setup::SetupContext::GetInstance()->SetInt(
      "UninstallModuleHandle",
      static_cast<int32_t>(reinterpret_cast<intptr_t>(instance)));

  setup::MainFunctionParams params(command_line);
  std::unique_ptr<setup::UninstallMainRunner> runner(
      setup::UninstallMainRunner::Create());
  int exit_code = runner->Initialize(params);
  if (exit_code < 0) {
    exit_code = runner->Run();
    runner->Shutdown();
  }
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

    if (!command_line.HasSwitch(kTempSwitch))
      exit_code = setup::RelaunchFromTempDir();
    else
      exit_code = RunUninstall(instance, command_line);
  }
  return exit_code;
}
