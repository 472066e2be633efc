/*
 * Drives a message loop on a thread that sleeps on an event between tasks. Each pass offers
 * immediate work, then delayed work, then idle work, and waits only when none of them ran a task.
 * The wait is untimed when no delayed task is pending, and RequestWork signals the event from any
 * thread.
 */
#include "base/message_pump_default.h"

#include "base/logging.h"

namespace base {

DefaultMessagePump::DefaultMessagePump()
    : keep_running_(true), event_(false, false) {}

DefaultMessagePump::~DefaultMessagePump() {}

void DefaultMessagePump::Run(PumpDelegate* delegate) {
  DCHECK(keep_running_) << "Quit must have been called outside of Run!";

  for (;;) {
    bool did_work = delegate->PerformWork();
    // Quit is checked after every delegate call, because any of them may have run a task that
    // asked to stop.
    if (!keep_running_) break;

    did_work |= delegate->PerformDelayedWork(&delayed_work_time_);
    if (!keep_running_) break;

    if (did_work) continue;

    did_work = delegate->PerformIdleWork();
    if (!keep_running_) break;

    if (did_work) continue;

    if (delayed_work_time_.is_null()) {
      event_.Wait();
    } else {
      const TimeDelta delay = delayed_work_time_ - TickTime::Now();
      if (delay > TimeDelta()) {
        event_.TimedWait(delay);
      } else {
        // The task is due: look again at once.
        delayed_work_time_ = TickTime();
      }
    }
  }

  // Reset so that an enclosing or later Run keeps going: Quit ends only the innermost Run.
  keep_running_ = true;
}

void DefaultMessagePump::Quit() {
  keep_running_ = false;
}

void DefaultMessagePump::RequestWork() {
  event_.Signal();
}

void DefaultMessagePump::RequestDelayedWork(const TickTime& delayed_work_time) {
  // Only the pump's own thread calls this, so no wake-up is needed.
  delayed_work_time_ = delayed_work_time;
}

}  // namespace base
