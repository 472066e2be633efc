#ifndef BASE_MESSAGE_PUMP_H_
#define BASE_MESSAGE_PUMP_H_

#include "base/memory/ref_counted.h"
#include "base/time.h"

namespace base {

// What a pump drives: the message loop's three kinds of work. Each call
// returns whether a task ran.
class PumpDelegate {
 public:
  virtual ~PumpDelegate() {}

  // Runs at most one immediate task.
  virtual bool PerformWork() = 0;

  // Runs at most one due delayed task. |next_delayed_work_time| receives the
  // run time of the next pending delayed task, or null when there is none.
  virtual bool PerformDelayedWork(TickTime* next_delayed_work_time) = 0;

  // Runs a deferred task when the loop has nothing else to do, and makes the
  // pump quit when the loop was asked to.
  virtual bool PerformIdleWork() = 0;
};

// Waits for work on behalf of a message loop and calls back into it. Only
// RequestWork may be called from other threads; everything else runs on the
// loop's thread. Deleted on the last release.
class MessagePump : public RefCountedThreadSafe<MessagePump> {
 public:
  MessagePump() {}

  // Runs until Quit is called from inside one of the delegate's calls.
  // May nest.
  virtual void Run(PumpDelegate* delegate) = 0;

  // Ends the innermost Run once the current delegate call returns.
  virtual void Quit() = 0;

  // Wakes the pump so that it calls PerformWork soon. Any thread.
  virtual void RequestWork() = 0;

  // Tells the pump when the next delayed task is due. Loop thread only.
  virtual void RequestDelayedWork(const TickTime& delayed_work_time) = 0;

 protected:
  virtual ~MessagePump() {}

 private:
  friend class RefCountedThreadSafe<MessagePump>;

  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_H_
