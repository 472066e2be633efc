#include "base/time.h"

#include <windows.h>
#include <mmsystem.h>

#include "base/lazy_instance.h"
#include "base/synchronization/lock.h"

namespace base {

namespace internal {

int64_t AdvanceTickClock(TickClockState* state, uint32_t now_ms) {
  // A reading below the last one means the 32-bit counter wrapped.
  if (now_ms < state->last_seen) state->rollover_ms += 0x100000000LL;
  state->last_seen = now_ms;
  return state->rollover_ms + now_ms;
}

}  // namespace internal

namespace {

// The tick-clock lock: guards the rollover state. Made on first use and
// never destroyed, so the clock keeps working during at-exit processing.
LazyInstance<Lock>::Leaky g_clock_lock = LAZY_INSTANCE_INITIALIZER;
internal::TickClockState g_clock_state = {0, 0};

}  // namespace

// static
TickTime TickTime::Now() {
  int64_t ms;
  {
    AutoLock lock(*g_clock_lock.Get());
    ms = internal::AdvanceTickClock(&g_clock_state, timeGetTime());
  }
  return TickTime(ms * 1000);
}

}  // namespace base
