#ifndef BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
#define BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_

#include <windows.h>

#include "base/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// One kernel event, manual-reset or auto-reset, created signalled or not.
// The handle is closed on destruction.
class WaitableEvent {
 public:
  WaitableEvent(bool manual_reset, bool initially_signaled);
  ~WaitableEvent();

  void Signal();
  // Puts the event back into the unsignalled state.
  void Reset();

  // Waits without limit until the event is signalled.
  void Wait();

  // Waits at most |max_time|, counted in whole milliseconds rounded up (a
  // started millisecond waits a full one). True when the event was
  // signalled. A zero time only tests the state; a negative time counts as
  // zero.
  bool TimedWait(TimeDelta max_time);

  // Whether the event is signalled (for an auto-reset event this consumes
  // the signal, as any successful wait does).
  bool IsSet();

  HANDLE handle() const { return handle_.Get(); }

 private:
  win::ScopedHandle handle_;

  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_WAITABLE_EVENT_H_
