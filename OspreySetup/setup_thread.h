#ifndef OSPREYSETUP_SETUP_THREAD_H_
#define OSPREYSETUP_SETUP_THREAD_H_

#include <stdint.h>

#include "base/callback.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop_proxy.h"
#include "base/time.h"

namespace setup {

class SetupThreadImpl;

// The uninstaller's named threads. Any code may post work to one of them by
// identifier, without holding a pointer to the thread:
//
//   setup::SetupThread::PostTask(setup::SetupThread::FILE, FROM_HERE,
//                                base::Bind(&DoFileWork));
//
// The lower an identifier, the longer its thread lives: the dispatch thread
// is stopped first, then the file thread, the main thread last. A post to a
// thread that does not run (yet or any more) fails and the task is dropped.
class SetupThread {
 public:
  enum ID {
    UI = 0,        // "Setup_Main": the main thread, UI loop, every dialog
    FILE = 1,      // "Setup_FileThread": UI loop
    DISPATCH = 2,  // "Setup_DispatchThread": default loop, the dispatcher
    // Number of identifiers. As a graph node's thread it means a thread of
    // the task's own.
    ID_COUNT = 3,
  };

  // Each post answers whether the target thread had a message loop to take
  // the task. Delays are rounded up to whole milliseconds.
  static bool PostTask(ID identifier, const base::TaskLocation& from_here,
                       const base::Closure& task);
  static bool PostDelayedTask(ID identifier,
                              const base::TaskLocation& from_here,
                              const base::Closure& task, base::TimeDelta delay);
  static bool PostNonNestableTask(ID identifier,
                                  const base::TaskLocation& from_here,
                                  const base::Closure& task);
  static bool PostNonNestableDelayedTask(ID identifier,
                                         const base::TaskLocation& from_here,
                                         const base::Closure& task,
                                         base::TimeDelta delay);

  // Stores in |identifier| which setup thread the caller runs on. False on
  // any other thread (and before any setup thread was registered).
  static bool GetCurrentThreadIdentifier(ID* identifier);

  // Shuts down the worker pool "SetupBlocking" that is made together with
  // the thread registry (nothing posts to it); waits for any work it holds.
  // On the main thread, once the other setup threads have stopped.
  static void ShutdownBlockingPool();

 private:
  friend class SetupThreadImpl;
  friend class SetupThreadMessageLoopProxy;

  // Registry slots, under the registry lock. Registering fills the slot of
  // the thread's identifier; unregistering empties it if it still holds
  // |thread|.
  static void RegisterThread(SetupThreadImpl* thread);
  static void UnregisterThread(SetupThreadImpl* thread);

  static bool PostTaskHelper(ID identifier,
                             const base::TaskLocation& from_here,
                             const base::Closure& task, base::TimeDelta delay,
                             bool nestable);

  SetupThread() = delete;
};

// A task runner for one setup thread, known only by its identifier. It
// holds no pointer to the thread or its loop, so it may be kept and used
// after the thread has gone: posts then fail.
class SetupThreadMessageLoopProxy : public base::MessageLoopProxy {
 public:
  explicit SetupThreadMessageLoopProxy(SetupThread::ID identifier);

  using base::MessageLoopProxy::PostDelayedTask;
  using base::MessageLoopProxy::PostNonNestableDelayedTask;

  // TaskRunner:
  bool PostDelayedTask(const base::TaskLocation& from_here,
                       const base::Closure& task,
                       base::TimeDelta delay) override;
  bool PostDelayedTask(const base::TaskLocation& from_here,
                       const base::Closure& task, int64_t delay_ms) override;
  bool RunsTasksOnCurrentThread() const override;

  // SequencedTaskRunner:
  bool PostNonNestableDelayedTask(const base::TaskLocation& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const base::TaskLocation& from_here,
                                  const base::Closure& task,
                                  int64_t delay_ms) override;

  SetupThread::ID identifier() const { return identifier_; }

 protected:
  ~SetupThreadMessageLoopProxy() override;

 private:
  const SetupThread::ID identifier_;

  SetupThreadMessageLoopProxy(const SetupThreadMessageLoopProxy&) = delete;
  SetupThreadMessageLoopProxy& operator=(const SetupThreadMessageLoopProxy&) =
      delete;
};

}  // namespace setup

#endif  // OSPREYSETUP_SETUP_THREAD_H_
