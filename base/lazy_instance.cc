#include "base/lazy_instance.h"

#include "base/at_exit.h"

namespace base {
namespace internal {

bool NeedsLazyInstance(volatile LONG* state) {
  for (;;) {
    if (FinishedLazyInstance(state)) return false;
    // Claim the instance: 0 -> 1.
    if (::InterlockedCompareExchange(state, kLazyInstanceStateCreating, 0) == 0)
      return true;
    // Another thread is building it: wait for the address.
    while (*state == kLazyInstanceStateCreating) ::Sleep(0);
    // The word is either the address now or, should the instance have been
    // destroyed at exit in between, 0 again: then try once more.
  }
}

void CompleteLazyInstance(volatile LONG* state, LONG new_instance,
                          void (*destructor)(void*), void* destructor_arg) {
  // The release store: a reader that sees the address sees a finished
  // instance.
  ::InterlockedExchange(state, new_instance);
  if (destructor) AtExitManager::RegisterCallback(destructor, destructor_arg);
}

}  // namespace internal
}  // namespace base
