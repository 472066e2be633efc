#ifndef BASE_SYNCHRONIZATION_LOCK_H_
#define BASE_SYNCHRONIZATION_LOCK_H_

#include <windows.h>

namespace base {

// A critical section that spins 2000 times before it blocks. Re-entrant for
// the thread that holds it (as every critical section is). Every lock of the
// framework is of this kind.
class Lock {
 public:
  Lock();
  ~Lock();

  void Acquire();
  void Release();
  // Takes the lock only when nobody holds it; true when it was taken.
  bool Try();

  // Debug-only ownership check; does nothing because debug checks are off.
  void AssertAcquired() const {}

 private:
  CRITICAL_SECTION cs_;

  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
};

// Holds a lock for the lifetime of the scope.
class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }

 private:
  Lock& lock_;

  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;
};

// Drops a held lock for the lifetime of the scope and takes it back at the
// end of it.
class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  ~AutoUnlock() { lock_.Acquire(); }

 private:
  Lock& lock_;

  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_LOCK_H_
