#ifndef BASE_THREADING_THREAD_CHECKER_H_
#define BASE_THREADING_THREAD_CHECKER_H_

#include <windows.h>

#include "base/synchronization/lock.h"

namespace base {

// Remembers one thread and tells whether the caller is on it. The checker
// binds itself to the first thread that asks (or, with the default
// constructor, to the constructing thread); DetachFromThread lets the next
// caller's thread become the bound one.
//
//   DCHECK(thread_checker_.CalledOnValidThread());
class ThreadChecker {
 public:
  // Bound to the calling thread.
  ThreadChecker();
  ~ThreadChecker();

  bool CalledOnValidThread() const;

  // Unbinds; the next CalledOnValidThread binds to its caller.
  void DetachFromThread();

 private:
  mutable Lock lock_;
  // 0 while not bound to any thread.
  mutable DWORD valid_thread_id_;

  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_CHECKER_H_
