#ifndef BASE_THREADING_SIMPLE_THREAD_H_
#define BASE_THREADING_SIMPLE_THREAD_H_

#include <stddef.h>

#include <string>

#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"

namespace base {

// A joinable thread without a message loop; a derived class supplies Run.
// The thread runs under the name prefix + "/" + its decimal identifier.
//
// Start it once, Join it once, and only then destroy it.
class SimpleThread : public PlatformThread::Delegate {
 public:
  struct Options {
    Options() : stack_size(0) {}
    explicit Options(size_t size) : stack_size(size) {}
    size_t stack_size;  // 0: the system default
  };

  explicit SimpleThread(const std::string& name_prefix,
                        const Options& options = Options());
  ~SimpleThread() override;

  // PlatformThread::Delegate; runs on the new thread.
  void ThreadBody() override;

  // Starts the thread and waits until it runs. When the thread cannot be
  // created the failure is logged and HasBeenStarted() stays false.
  virtual void Start();
  // Waits until the thread has ended.
  virtual void Join();

  // The thread's work.
  virtual void Run() = 0;

  bool HasBeenStarted();
  bool HasBeenJoined() const { return joined_; }

  // The identifier of the running thread, 0 before it runs.
  PlatformThreadId tid() const { return tid_; }
  // The prefix, and once the thread runs, "/" and its identifier.
  const std::string& name() const { return name_; }
  const std::string& name_prefix() const { return name_prefix_; }

 private:
  const std::string name_prefix_;
  std::string name_;
  const Options options_;
  PlatformThreadHandle thread_;
  WaitableEvent event_;  // signalled once the thread runs; never reset
  PlatformThreadId tid_;
  bool joined_;

  SimpleThread(const SimpleThread&) = delete;
  SimpleThread& operator=(const SimpleThread&) = delete;
};

}  // namespace base

#endif  // BASE_THREADING_SIMPLE_THREAD_H_
