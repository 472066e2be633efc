#ifndef TESTS_BASE_LOOP_LOOP_THREAD_H_
#define TESTS_BASE_LOOP_LOOP_THREAD_H_

#include <windows.h>

#include "base/memory/ref_counted.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/synchronization/waitable_event.h"
#include "base/win/scoped_handle.h"

namespace base_loop_test {

// A plain Win32 thread that owns a default MessageLoop. Started, the loop
// either runs until Stop posts a quit, or (kHold) sits idle without running
// until Stop, so that queued tasks are still pending when the loop is
// destroyed on that thread.
class LoopThread {
 public:
  enum Mode { kRun, kHold };

  LoopThread();
  ~LoopThread();

  // Returns once the loop exists.
  void Start(Mode mode);
  // Ends the loop (quit or release), destroys it on its thread, joins.
  void Stop();

  base::MessageLoopProxy* proxy() const { return proxy_.get(); }
  DWORD thread_id() const { return thread_id_; }

 private:
  static DWORD WINAPI ThreadMain(void* param);

  Mode mode_;
  base::win::ScopedHandle thread_;
  base::WaitableEvent started_;
  base::WaitableEvent release_;
  scoped_refptr<base::MessageLoopProxy> proxy_;
  DWORD thread_id_;
};

// Runs |task| on a thread of its own, with no message loop, and waits.
void RunOnPlainThread(const base::Closure& task);

}  // namespace base_loop_test

#endif  // TESTS_BASE_LOOP_LOOP_THREAD_H_
