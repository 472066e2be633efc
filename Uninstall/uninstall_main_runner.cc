#include "Uninstall/uninstall_main_runner.h"

#include <windows.h>

#include <memory>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/task_dispatcher.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/time.h"
#include "base/win/scoped_com_initializer.h"

namespace setup {

namespace {

// Once the UI loop has returned, the end step of the node that quit it
// (and of any node still running) still has to run on the dispatch thread.
// It takes milliseconds; this bound only keeps a stuck task from holding
// the process forever.
const int kWalkEndTimeoutSeconds = 10;

class UninstallMainRunnerImpl : public UninstallMainRunner {
 public:
  UninstallMainRunnerImpl()
      : is_initialized_(false), is_shutdown_(false), created_threads_(false) {}

  ~UninstallMainRunnerImpl() override {
    // After a failed Initialize: stop what was started.
    if (is_initialized_ && !is_shutdown_) ShutdownSteps();
    com_.reset();
    main_loop_.reset();
  }

  int Initialize(const MainFunctionParams& parameters) override {
    is_initialized_ = true;

    main_loop_.reset();
    main_loop_.reset(new SetupMainLoop(parameters));
    main_loop_->StartMainLoop();

    com_.reset();
    com_.reset(new base::win::ScopedComInitializer());

    main_loop_->CreateThreads();
    if (main_loop_->GetResultCode() > 0) return main_loop_->GetResultCode();
    created_threads_ = true;

    int32_t module_handle = 0;
    const bool result =
        SetupContext::GetInstance()->GetInt("UninstallModuleHandle",
                                            &module_handle);
    DCHECK(result);
    HMODULE module =
        reinterpret_cast<HMODULE>(static_cast<intptr_t>(module_handle));

    // Parses the graph and posts its first step to the dispatch thread.
    if (!task::TaskDispatcher::GetInstance()->Init(module)) return 1;
    return -1;
  }

  int Run() override {
    DCHECK(is_initialized_);
    DCHECK(!is_shutdown_);
    base::MessageLoop* loop = base::MessageLoop::current();
    DCHECK(loop);
    DCHECK_EQ(base::MessageLoop::TYPE_UI, loop->type());

    // The tasks work on their threads and show their dialogs on this one.
    loop->Run();
    return main_loop_->GetResultCode();
  }

  void Shutdown() override {
    DCHECK(is_initialized_);
    DCHECK(!is_shutdown_);
    // The walk has been started: the end step of the node that quit the
    // loop must not be dropped with the dispatch thread.
    if (created_threads_) {
      if (!task::TaskDispatcher::GetInstance()->WaitForWalkEnd(
              base::TimeDelta::FromSeconds(kWalkEndTimeoutSeconds))) {
        LOG(ERROR) << "a task still runs after the UI loop has ended";
      }
    }
    ShutdownSteps();
  }

 private:
  void ShutdownSteps() {
    // Dispatch thread, file thread, then the blocking pool.
    if (created_threads_) main_loop_->StopThreads();
    com_.reset();
    main_loop_.reset();
    is_shutdown_ = true;
  }

  bool is_initialized_;
  bool is_shutdown_;
  bool created_threads_;
  std::unique_ptr<SetupMainLoop> main_loop_;
  // COM on the main thread.
  std::unique_ptr<base::win::ScopedComInitializer> com_;

  UninstallMainRunnerImpl(const UninstallMainRunnerImpl&) = delete;
  UninstallMainRunnerImpl& operator=(const UninstallMainRunnerImpl&) = delete;
};

}  // namespace

// static
UninstallMainRunner* UninstallMainRunner::Create() {
  return new UninstallMainRunnerImpl();
}

}  // namespace setup
