#ifndef UNINSTALL_UNINSTALL_MAIN_RUNNER_H_
#define UNINSTALL_UNINSTALL_MAIN_RUNNER_H_

namespace setup {

struct MainFunctionParams;

// Runs the uninstall in the relaunched copy, on the main thread:
//
//   std::unique_ptr<UninstallMainRunner> runner(UninstallMainRunner::Create());
//   int exit_code = runner->Initialize(params);
//   if (exit_code < 0) {
//     exit_code = runner->Run();
//     runner->Shutdown();
//   }
//
// Initialize brings up the main UI loop, COM and the setup threads and loads
// the task graph; Run runs the UI loop until an exit task quits it; Shutdown
// stops the threads in order and releases COM and the loop. A runner whose
// Initialize failed cleans up in its destructor.
class UninstallMainRunner {
 public:
  virtual ~UninstallMainRunner() {}

  // Negative: go on and Run. 0 or more: stop with this exit code.
  virtual int Initialize(const MainFunctionParams& parameters) = 0;

  // The main loop's result code: 0 once an exit node ended the walk, 1
  // after a dead end.
  virtual int Run() = 0;

  virtual void Shutdown() = 0;

  static UninstallMainRunner* Create();
};

}  // namespace setup

#endif  // UNINSTALL_UNINSTALL_MAIN_RUNNER_H_
