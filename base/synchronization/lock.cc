/*
 * Wraps one Windows critical section: spin count set at construction, deleted at destruction,
 * entered and left by Acquire, Release and Try.
 */
#include "base/synchronization/lock.h"

namespace base {

namespace {
const DWORD kSpinCount = 2000;
}  // namespace

Lock::Lock() {
  ::InitializeCriticalSectionAndSpinCount(&cs_, kSpinCount);
}

Lock::~Lock() {
  ::DeleteCriticalSection(&cs_);
}

void Lock::Acquire() {
  ::EnterCriticalSection(&cs_);
}

void Lock::Release() {
  ::LeaveCriticalSection(&cs_);
}

bool Lock::Try() {
  // Also succeeds when the calling thread already holds the section, since its entries nest.
  return ::TryEnterCriticalSection(&cs_) != FALSE;
}

}  // namespace base
