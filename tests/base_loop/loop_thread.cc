/*
 * Runs a MessageLoop on a raw Win32 thread. Start blocks on started_ until ThreadMain has built
 * the loop and stored its proxy. Stop then either posts a quit through that proxy or signals
 * release_, and joins.
 */
#include "tests/base_loop/loop_thread.h"

#include "base/bind.h"
#include "base/logging.h"

namespace base_loop_test {

LoopThread::LoopThread()
    : mode_(kRun), started_(false, false), release_(true, false),
      thread_id_(0) {}

LoopThread::~LoopThread() {
  Stop();
}

void LoopThread::Start(Mode mode) {
  mode_ = mode;
  thread_.Set(::CreateThread(NULL, 0, &LoopThread::ThreadMain, this, 0,
                             &thread_id_));
  CHECK(thread_.IsValid());
  // Waiting here guarantees proxy_ is set before Start returns, so proxy() and Stop can use it at
  // once.
  started_.Wait();
}

void LoopThread::Stop() {
  // Stop does nothing before Start or after a Stop, which lets the destructor call it
  // unconditionally.
  if (!thread_.IsValid()) return;
  if (mode_ == kRun)
    proxy_->PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop));
  else
    release_.Signal();
  ::WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Close();
}

// static
DWORD WINAPI LoopThread::ThreadMain(void* param) {
  LoopThread* self = static_cast<LoopThread*>(param);
  {
    // The inner scope destroys the loop on this thread before it exits, which drops any pending
    // tasks there.
    base::MessageLoop loop;
    self->proxy_ = loop.message_loop_proxy();
    self->started_.Signal();
    if (self->mode_ == kRun)
      loop.Run();
    else
      self->release_.Wait();
  }
  return 0;
}

namespace {

DWORD WINAPI RunClosure(void* param) {
  static_cast<base::Closure*>(param)->Run();
  return 0;
}

}  // namespace

void RunOnPlainThread(const base::Closure& task) {
  // The copy lives on this stack until the join, so the pointer passed to the thread stays valid.
  base::Closure copy = task;
  base::win::ScopedHandle thread(
      ::CreateThread(NULL, 0, &RunClosure, &copy, 0, NULL));
  CHECK(thread.IsValid());
  ::WaitForSingleObject(thread.Get(), INFINITE);
}

}  // namespace base_loop_test
