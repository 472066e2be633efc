/*
 * Forwards posts from any thread to one MessageLoop for as long as that loop lives. Each post and
 * each target check takes message_loop_lock_, and WillDestroyCurrentMessageLoop clears the target
 * under that same lock. A post therefore either finishes its call into the loop or finds the
 * target null and returns false. Releasing the last reference goes through OnDestruct, which may
 * hand the deletion to the loop's thread as a non-nestable task.
 */
#include "base/message_loop_proxy_impl.h"

#include "base/bind.h"
#include "base/message_loop.h"

namespace base {

// The target is read from the calling thread's slot, so the loop must already be registered there;
// MessageLoop's constructor sets the slot before it creates the proxy.
MessageLoopProxyImpl::MessageLoopProxyImpl()
    : target_message_loop_(MessageLoop::current()) {}

MessageLoopProxyImpl::~MessageLoopProxyImpl() {}

bool MessageLoopProxyImpl::PostDelayedTask(const TaskLocation& from_here,
                                           const Closure& task,
                                           TimeDelta delay) {
  return PostTaskHelper(from_here, task, delay, true);
}

bool MessageLoopProxyImpl::PostDelayedTask(const TaskLocation& from_here,
                                           const Closure& task,
                                           int64_t delay_ms) {
  return PostDelayedTask(from_here, task, TimeDelta::FromMilliseconds(delay_ms));
}

bool MessageLoopProxyImpl::RunsTasksOnCurrentThread() const {
  AutoLock lock(message_loop_lock_);
  // The null check comes first: once the loop is gone, a thread without a loop would otherwise
  // match null with null.
  return target_message_loop_ != NULL &&
         target_message_loop_ == MessageLoop::current();
}

bool MessageLoopProxyImpl::PostNonNestableDelayedTask(
    const TaskLocation& from_here, const Closure& task, TimeDelta delay) {
  return PostTaskHelper(from_here, task, delay, false);
}

bool MessageLoopProxyImpl::PostNonNestableDelayedTask(
    const TaskLocation& from_here, const Closure& task, int64_t delay_ms) {
  return PostNonNestableDelayedTask(from_here, task,
                                    TimeDelta::FromMilliseconds(delay_ms));
}

void MessageLoopProxyImpl::WillDestroyCurrentMessageLoop() {
  AutoLock lock(message_loop_lock_);
  target_message_loop_ = NULL;
}

void MessageLoopProxyImpl::OnDestruct() const {
  {
    AutoLock lock(message_loop_lock_);
    // On the loop's own thread, or when no loop is left, the proxy is deleted below, after this
    // scope has released the lock.
    if (target_message_loop_ &&
        target_message_loop_ != MessageLoop::current()) {
      target_message_loop_->PostNonNestableTask(
          FROM_HERE_WITH_FUNCTION("base::MessageLoopProxyImpl::OnDestruct"),
          Bind(&MessageLoopProxyImpl::DeleteOnLoopThread, this));
      return;
    }
  }
  delete this;
}

// static
void MessageLoopProxyImpl::DeleteOnLoopThread(
    const MessageLoopProxyImpl* proxy) {
  // OnDestruct posts this task with the lock held and releases it only
  // afterwards: wait for that release, or the lock would be destroyed while
  // the posting thread still holds it.
  { AutoLock wait_for_poster(proxy->message_loop_lock_); }
  delete proxy;
}

bool MessageLoopProxyImpl::PostTaskHelper(const TaskLocation& from_here,
                                          const Closure& task,
                                          TimeDelta delay, bool nestable) {
  if (RefuseEmptyTask(from_here, task)) return false;
  AutoLock lock(message_loop_lock_);
  if (!target_message_loop_) return false;
  // Rounding up keeps a positive delay under a millisecond from becoming 0 and running early.
  const int64_t delay_ms = delay.InMillisecondsRoundedUp();
  if (nestable)
    target_message_loop_->PostDelayedTask(from_here, task, delay_ms);
  else
    target_message_loop_->PostNonNestableDelayedTask(from_here, task, delay_ms);
  return true;
}

}  // namespace base
