/*
 * Binds the checker to one thread identifier under a lock and compares each caller's identifier
 * against it.
 */
#include "base/threading/thread_checker.h"

namespace base {

ThreadChecker::ThreadChecker() : valid_thread_id_(::GetCurrentThreadId()) {}

ThreadChecker::~ThreadChecker() {}

bool ThreadChecker::CalledOnValidThread() const {
  const DWORD current = ::GetCurrentThreadId();
  AutoLock auto_lock(lock_);
  // Zero means unbound, so this caller's thread becomes the bound one.
  if (valid_thread_id_ == 0) valid_thread_id_ = current;
  return valid_thread_id_ == current;
}

void ThreadChecker::DetachFromThread() {
  AutoLock auto_lock(lock_);
  valid_thread_id_ = 0;
}

}  // namespace base
