#ifndef OSPREYSETUP_SETUP_MAIN_LOOP_H_
#define OSPREYSETUP_SETUP_MAIN_LOOP_H_

#include <memory>

namespace base {
class CommandLine;
class MessageLoop;
}  // namespace base

namespace setup {

class SetupProcessSubThread;
class SetupThreadImpl;

// What the entry point hands to the main runner.
struct MainFunctionParams {
  explicit MainFunctionParams(const base::CommandLine& command_line)
      : command_line(command_line) {}

  const base::CommandLine& command_line;
};

// The main thread's UI loop and the setup threads, owned by the main runner:
//
//   SetupMainLoop main_loop(params);
//   main_loop.StartMainLoop();    // UI loop of the main thread, "Setup_Main"
//   main_loop.CreateThreads();    // "Setup_FileThread", "Setup_DispatchThread"
//   ... run the UI loop ...
//   main_loop.StopThreads();      // dispatch, file, then the blocking pool
//
// Everything runs on the main thread. One instance at a time, named by
// g_current_setup_main_loop while it exists.
class SetupMainLoop {
 public:
  explicit SetupMainLoop(const MainFunctionParams& parameters);
  // Removes the main thread from the registry and destroys the UI loop
  // (after any setup thread still running).
  ~SetupMainLoop();

  // Creates the main thread's UI loop (unless this object made one
  // already), names the thread "Setup_Main" and registers it as
  // SetupThread::UI.
  void StartMainLoop();

  // Starts the file thread (UI loop) and then the dispatch thread (default
  // loop); both take posts when this returns. Does nothing when the result
  // code is above 0.
  void CreateThreads();

  // After the UI loop has returned: stops the dispatch thread, then the
  // file thread, then shuts the blocking pool down.
  void StopThreads();

  // What the main runner returns once the UI loop has ended: 0 unless the
  // run was ended by a failure (see TaskDispatcher).
  int GetResultCode() const { return result_code_; }
  void set_result_code(int result_code) { result_code_ = result_code; }

  base::MessageLoop* main_message_loop() const {
    return main_message_loop_.get();
  }

 private:
  const MainFunctionParams& parameters_;
  const base::CommandLine& parsed_command_line_;
  int result_code_;
  std::unique_ptr<base::MessageLoop> main_message_loop_;
  std::unique_ptr<SetupThreadImpl> main_thread_;
  std::unique_ptr<SetupProcessSubThread> file_thread_;
  std::unique_ptr<SetupProcessSubThread> dispatch_thread_;

  SetupMainLoop(const SetupMainLoop&) = delete;
  SetupMainLoop& operator=(const SetupMainLoop&) = delete;
};

// The one SetupMainLoop while it exists, else null. Main thread only.
extern SetupMainLoop* g_current_setup_main_loop;

}  // namespace setup

#endif  // OSPREYSETUP_SETUP_MAIN_LOOP_H_
