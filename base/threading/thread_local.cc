/*
 * Maps each slot operation onto one Windows TLS call; failing to allocate an index or store a
 * value is fatal, while a failed free is only reported.
 */
#include "base/threading/thread_local.h"

#include "base/logging.h"

namespace base {
namespace internal {

// static
void ThreadLocalPlatform::AllocateSlot(SlotType* slot) {
  DWORD index = ::TlsAlloc();
  CHECK_NE(index, TLS_OUT_OF_INDEXES);
  *slot = index;
}

// static
void ThreadLocalPlatform::FreeSlot(SlotType slot) {
  if (!::TlsFree(slot)) {
    NOTREACHED() << "Failed to deallocate tls slot with TlsFree().";
  }
}

// static
void* ThreadLocalPlatform::GetValueFromSlot(SlotType slot) {
  // A thread that never set this slot reads NULL.
  return ::TlsGetValue(slot);
}

// static
void ThreadLocalPlatform::SetValueInSlot(SlotType slot, void* value) {
  if (!::TlsSetValue(slot, value)) {
    LOG(FATAL) << "Failed to TlsSetValue().";
  }
}

}  // namespace internal
}  // namespace base
