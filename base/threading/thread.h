#ifndef BASE_THREADING_THREAD_H_
#define BASE_THREADING_THREAD_H_

#include <stddef.h>

#include <string>

#include "base/memory/ref_counted.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/threading/platform_thread.h"

namespace base {

// A named thread that owns a MessageLoop. Start returns once the thread has
// built its loop, named itself and run Init; Stop posts a quit to the loop,
// so every task posted before it still runs, and waits for the thread to
// end. Derived classes may add work around the loop with Init, Run and
// CleanUp.
//
// The object must outlive its thread; the destructor stops the thread. A
// stopped Thread may be started again.
class Thread : PlatformThread::Delegate {
 public:
  struct Options {
    Options() : message_loop_type(MessageLoop::TYPE_DEFAULT), stack_size(0) {}
    Options(MessageLoop::Type type, size_t size)
        : message_loop_type(type), stack_size(size) {}

    MessageLoop::Type message_loop_type;
    size_t stack_size;  // 0: the system default
  };

  explicit Thread(const std::string& name);
  ~Thread() override;

  // Starts the thread with a default loop. False when the thread could not
  // be created.
  bool Start();
  bool StartWith(const Options& options);

  // Lets the loop finish the tasks posted so far, then waits until the
  // thread has ended. Not from the thread itself. Does nothing when the
  // thread is not running.
  void Stop();

  // The thread's loop while it runs, otherwise null. Post to it only while
  // the thread is known to run; otherwise use its message_loop_proxy().
  MessageLoop* message_loop() const { return message_loop_; }

  // The runner of the thread's loop, null before the first start. It stays
  // safe to post to after the thread has ended (posts then fail).
  scoped_refptr<MessageLoopProxy> message_loop_proxy() const {
    return message_loop_proxy_;
  }

  const std::string& thread_name() const { return name_; }

  // The running thread's identifier, 0 when it does not run.
  PlatformThreadId thread_id() const { return thread_id_; }

  // Whether Start succeeded and Stop has not yet finished.
  bool IsRunning() const { return started_; }

 protected:
  // On the new thread, before Start returns.
  virtual void Init() {}
  // On the new thread; runs the loop until it quits.
  virtual void Run(MessageLoop* message_loop);
  // On the new thread, after the loop has returned.
  virtual void CleanUp() {}

  // For a thread object that stands for an already running thread (one
  // that it did not start): records that thread's loop.
  void set_message_loop(MessageLoop* message_loop) {
    message_loop_ = message_loop;
  }

 private:
  struct StartupData;

  // PlatformThread::Delegate
  void ThreadBody() override;

  bool started_;
  bool stopping_;
  StartupData* startup_data_;  // valid only while Start waits
  PlatformThreadHandle thread_;
  MessageLoop* message_loop_;
  PlatformThreadId thread_id_;
  std::string name_;
  // Taken while the thread starts: Stop posts its quit through it, which is
  // safe even when the loop has already quit on its own and is going away.
  scoped_refptr<MessageLoopProxy> message_loop_proxy_;

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_H_
