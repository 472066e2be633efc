#ifndef BASE_MESSAGE_LOOP_PROXY_IMPL_H_
#define BASE_MESSAGE_LOOP_PROXY_IMPL_H_

#include "base/message_loop_proxy.h"
#include "base/synchronization/lock.h"

namespace base {

class MessageLoop;

// The runner of one MessageLoop, created by the loop on its own thread. The
// loop keeps a reference and clears the target when it goes away; from then
// on every post returns false. A post holds the proxy's lock across the call
// into the loop, so it either reaches a live loop or fails.
class MessageLoopProxyImpl : public MessageLoopProxy {
 public:
  using MessageLoopProxy::PostDelayedTask;
  using MessageLoopProxy::PostNonNestableDelayedTask;

  bool PostDelayedTask(const TaskLocation& from_here, const Closure& task,
                       TimeDelta delay) override;
  bool PostDelayedTask(const TaskLocation& from_here, const Closure& task,
                       int64_t delay_ms) override;
  bool RunsTasksOnCurrentThread() const override;
  bool PostNonNestableDelayedTask(const TaskLocation& from_here,
                                  const Closure& task,
                                  TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const TaskLocation& from_here,
                                  const Closure& task,
                                  int64_t delay_ms) override;

  // Called by the loop's destructor: later posts fail.
  virtual void WillDestroyCurrentMessageLoop();

 protected:
  friend class MessageLoop;

  // Binds the proxy to the calling thread's loop.
  MessageLoopProxyImpl();
  ~MessageLoopProxyImpl() override;

  // The last reference is gone: while the loop lives, a release on another
  // thread hands the deletion to the loop's thread; otherwise the proxy is
  // deleted at once.
  void OnDestruct() const override;

 private:
  // The task that OnDestruct posts to the loop's thread.
  static void DeleteOnLoopThread(const MessageLoopProxyImpl* proxy);

  bool PostTaskHelper(const TaskLocation& from_here, const Closure& task,
                      TimeDelta delay, bool nestable);

  // Guards target_message_loop_.
  mutable Lock message_loop_lock_;
  // Not owned; the loop owns the proxy's first reference.
  MessageLoop* target_message_loop_;

  MessageLoopProxyImpl(const MessageLoopProxyImpl&) = delete;
  MessageLoopProxyImpl& operator=(const MessageLoopProxyImpl&) = delete;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_PROXY_IMPL_H_
