#include "base/threading/thread.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/synchronization/waitable_event.h"

namespace base {

// Lives on the stack of the starting thread while Start waits.
struct Thread::StartupData {
  explicit StartupData(const Options& opt)
      : options(opt), event(false, false) {}

  const Options options;
  WaitableEvent event;  // auto-reset; signalled once the loop is published
};

Thread::Thread(const std::string& name)
    : started_(false),
      stopping_(false),
      startup_data_(NULL),
      thread_(NULL),
      message_loop_(NULL),
      thread_id_(0),
      name_(name) {}

Thread::~Thread() { Stop(); }

bool Thread::Start() { return StartWith(Options()); }

bool Thread::StartWith(const Options& options) {
  DCHECK(!message_loop_);

  StartupData startup_data(options);
  startup_data_ = &startup_data;

  if (!PlatformThread::Create(options.stack_size, this, &thread_)) {
    LOG(ERROR) << "Could not create thread " << name_ << ", error "
               << GetLastError();
    startup_data_ = NULL;
    thread_ = NULL;
    return false;
  }

  // Wait until the new thread has built its loop and run Init.
  startup_data.event.Wait();

  startup_data_ = NULL;
  started_ = true;
  DCHECK(message_loop_);
  return true;
}

void Thread::Stop() {
  if (!started_) return;

  DCHECK_NE(thread_id_, PlatformThread::CurrentId());

  // Tasks posted so far run first: the quit takes effect once the loop is
  // idle.
  if (!stopping_ && message_loop_proxy_.get()) {
    stopping_ = true;
    message_loop_proxy_->PostTask(
        FROM_HERE_WITH_FUNCTION("base::Thread::StopSoon"),
        Bind(&QuitCurrentLoop));
  }

  PlatformThread::Join(thread_);
  thread_ = NULL;
  message_loop_proxy_ = NULL;

  DCHECK(!message_loop_);
  started_ = false;
  stopping_ = false;
}

void Thread::Run(MessageLoop* message_loop) { message_loop->Run(); }

void Thread::ThreadBody() {
  {
    // The starting thread waits until the event below, so its record may
    // be read until then.
    MessageLoop message_loop(startup_data_->options.message_loop_type);

    thread_id_ = PlatformThread::CurrentId();
    PlatformThread::SetCurrentName(name_.c_str());
    message_loop.set_thread_name(name_);
    message_loop_proxy_ = message_loop.message_loop_proxy();
    message_loop_ = &message_loop;

    Init();

    startup_data_->event.Signal();
    // The starting thread may have returned from Start by now: its record
    // must not be touched any more.

    Run(message_loop_);

    CleanUp();

    // The loop is destroyed at the end of this scope, and with it every
    // task still queued.
    message_loop_ = NULL;
  }
  thread_id_ = 0;
}

}  // namespace base
