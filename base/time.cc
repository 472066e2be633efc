#include "base/time.h"

#include <windows.h>

#include "base/lazy_instance.h"
#include "base/synchronization/lock.h"
#include "base/win/system_library.h"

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

// winmm's millisecond tick count. winmm is not a known DLL, so it is loaded
// from the system directory only, on first use and outside the clock lock
// (loading takes the loader lock). Where it cannot be had, GetTickCount
// counts the same milliseconds since start-up, at a coarser resolution.
typedef DWORD(WINAPI* TickCounterFunction)();
void* volatile g_tick_counter = NULL;

TickCounterFunction GetTickCounter() {
  TickCounterFunction counter =
      reinterpret_cast<TickCounterFunction>(g_tick_counter);
  if (!counter) {
    // Two first users may both look it up; they find the same address.
    counter = win::GetSystemFunction<TickCounterFunction>(L"winmm.dll",
                                                          "timeGetTime");
    if (!counter) counter = &::GetTickCount;
    ::InterlockedExchangePointer(&g_tick_counter,
                                 reinterpret_cast<void*>(counter));
  }
  return counter;
}

}  // namespace

// static
TickTime TickTime::Now() {
  TickCounterFunction counter = GetTickCounter();
  int64_t ms;
  {
    // Read under the lock, so that readings reach the rollover state in
    // the order they were taken.
    AutoLock lock(*g_clock_lock.Get());
    ms = internal::AdvanceTickClock(&g_clock_state, counter());
  }
  return TickTime(ms * 1000);
}

}  // namespace base
