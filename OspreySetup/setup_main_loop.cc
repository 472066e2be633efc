/*
 * Owns the main thread's UI loop and the two setup threads, and orders their lifetimes. The
 * constructor claims the global pointer. StartMainLoop registers the main thread as UI, and
 * CreateThreads registers and starts FILE, then DISPATCH. StopThreads and the destructor tear them
 * down from the highest identifier to the lowest, so lower identifiers outlive higher ones, which
 * the posting code relies on.
 */
#include "OspreySetup/setup_main_loop.h"

#include "OspreySetup/setup_thread.h"
#include "OspreySetup/setup_thread_impl.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/threading/platform_thread.h"

namespace setup {

namespace {

const char kMainThreadName[] = "Setup_Main";

}  // namespace

SetupMainLoop* g_current_setup_main_loop = NULL;

SetupMainLoop::SetupMainLoop(const MainFunctionParams& parameters)
    : parameters_(parameters),
      parsed_command_line_(parameters.command_line),
      result_code_(0) {
  // Only one instance may exist at a time. Release builds skip the check and overwrite the
  // pointer.
  DCHECK(!g_current_setup_main_loop);
  g_current_setup_main_loop = this;
}

SetupMainLoop::~SetupMainLoop() {
  DCHECK_EQ(this, g_current_setup_main_loop);
  // The pointer is cleared only when it still names this object.
  if (g_current_setup_main_loop == this) g_current_setup_main_loop = NULL;
  // The order is dispatch, file, main thread, then the loop, so the UI loop outlives every thread
  // that might still post to it.
  dispatch_thread_.reset();
  file_thread_.reset();
  main_thread_.reset();
  main_message_loop_.reset();
}

void SetupMainLoop::StartMainLoop() {
  if (!main_message_loop_)
    main_message_loop_.reset(new base::MessageLoop(base::MessageLoop::TYPE_UI));

  base::PlatformThread::SetCurrentName(kMainThreadName);
  // A loop's thread name is given once.
  if (main_message_loop_->thread_name().empty())
    main_message_loop_->set_thread_name(kMainThreadName);

  // Leave the registry slot before a new object takes it.
  main_thread_.reset();
  main_thread_.reset(
      new SetupThreadImpl(SetupThread::UI, main_message_loop_.get()));
  main_thread_->Register();
}

void SetupMainLoop::CreateThreads() {
  // Example: a result_code_ of 1 returns at once; 0 or a negative value goes on to start the
  // threads.
  if (result_code_ > 0) return;

  // The loop runs from FILE (1) up to ID_COUNT, not including it, so the file thread starts before
  // the dispatch thread (2). An identifier without a case below hits NOTREACHED and is skipped by
  // the null check.
  for (int id = SetupThread::FILE; id < SetupThread::ID_COUNT; ++id) {
    const SetupThread::ID identifier = static_cast<SetupThread::ID>(id);
    std::unique_ptr<SetupProcessSubThread>* thread_to_start = NULL;
    base::Thread::Options options;
    switch (identifier) {
      case SetupThread::FILE:
        thread_to_start = &file_thread_;
        options.message_loop_type = base::MessageLoop::TYPE_UI;
        break;
      case SetupThread::DISPATCH:
        thread_to_start = &dispatch_thread_;
        options.message_loop_type = base::MessageLoop::TYPE_DEFAULT;
        break;
      default:
        NOTREACHED();
        break;
    }
    if (!thread_to_start) continue;

    // The previous thread of this identifier, if any, stops and leaves the
    // registry first.
    thread_to_start->reset();
    thread_to_start->reset(new SetupProcessSubThread(identifier));
    (*thread_to_start)->Register();
    (*thread_to_start)->StartWith(options);
  }
}

void SetupMainLoop::StopThreads() {
  // The dispatch thread goes first: the file thread outlives it.
  dispatch_thread_.reset();
  file_thread_.reset();
  // The pool is shut down only after both setup threads are gone.
  SetupThread::ShutdownBlockingPool();
}

}  // namespace setup
