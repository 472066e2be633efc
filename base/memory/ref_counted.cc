/*
 * Implements the interlocked count behind RefCountedThreadSafe.
 */
#include "base/memory/ref_counted.h"

namespace base {
namespace subtle {

bool RefCountedThreadSafeBase::HasOneRef() const {
  // Compare-exchange of 1 with 1 reads the count atomically without changing it.
  return InterlockedCompareExchange(&ref_count_, 1, 1) == 1;
}

void RefCountedThreadSafeBase::AddRef() const {
  InterlockedIncrement(&ref_count_);
}

bool RefCountedThreadSafeBase::Release() const {
  return InterlockedDecrement(&ref_count_) == 0;
}

}  // namespace subtle
}  // namespace base
