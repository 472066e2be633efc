#include "base/time.h"

#include <windows.h>
#include <mmsystem.h>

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

// The tick-clock lock: guards the rollover state. Set up on first use, before
// any thread exists in practice; InitOnce makes it safe regardless.
INIT_ONCE g_clock_once = INIT_ONCE_STATIC_INIT;
CRITICAL_SECTION g_clock_lock;
internal::TickClockState g_clock_state = {0, 0};

BOOL CALLBACK InitClockLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSectionAndSpinCount(&g_clock_lock, 2000);
  return TRUE;
}

}  // namespace

// static
TickTime TickTime::Now() {
  InitOnceExecuteOnce(&g_clock_once, InitClockLock, NULL, NULL);
  EnterCriticalSection(&g_clock_lock);
  const int64_t ms = internal::AdvanceTickClock(&g_clock_state, timeGetTime());
  LeaveCriticalSection(&g_clock_lock);
  return TickTime(ms * 1000);
}

}  // namespace base
