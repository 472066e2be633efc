#include "base/synchronization/waitable_event.h"

#include <math.h>

#include "base/logging.h"

namespace base {

WaitableEvent::WaitableEvent(bool manual_reset, bool initially_signaled)
    : handle_(::CreateEventW(NULL, manual_reset ? TRUE : FALSE,
                             initially_signaled ? TRUE : FALSE, NULL)) {
  CHECK(handle_.IsValid());
}

WaitableEvent::~WaitableEvent() {}

void WaitableEvent::Signal() {
  ::SetEvent(handle_.Get());
}

void WaitableEvent::Reset() {
  ::ResetEvent(handle_.Get());
}

void WaitableEvent::Wait() {
  DWORD result = ::WaitForSingleObject(handle_.Get(), INFINITE);
  DCHECK_EQ(WAIT_OBJECT_0, result) << "WaitForSingleObject failed";
  (void)result;
}

bool WaitableEvent::TimedWait(TimeDelta max_time) {
  DCHECK(max_time >= TimeDelta::FromMicroseconds(0));
  // A negative time would turn into an almost endless wait once made
  // unsigned: treat it as "do not wait".
  DWORD timeout = 0;
  if (max_time > TimeDelta()) {
    double ms = ceil(max_time.InMicroseconds() / 1000.0);
    // Anything at or beyond the 32-bit range waits without limit.
    timeout = ms >= static_cast<double>(INFINITE) ? INFINITE
                                                  : static_cast<DWORD>(ms);
  }
  DWORD result = ::WaitForSingleObject(handle_.Get(), timeout);
  switch (result) {
    case WAIT_OBJECT_0:
      return true;
    case WAIT_TIMEOUT:
      return false;
  }
  DCHECK(false) << "WaitForSingleObject failed";
  return false;
}

bool WaitableEvent::IsSet() {
  return TimedWait(TimeDelta::FromMicroseconds(0));
}

}  // namespace base
