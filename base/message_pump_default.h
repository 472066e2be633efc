#ifndef BASE_MESSAGE_PUMP_DEFAULT_H_
#define BASE_MESSAGE_PUMP_DEFAULT_H_

#include "base/message_pump.h"
#include "base/synchronization/waitable_event.h"
#include "base/time.h"

namespace base {

// The pump of TYPE_DEFAULT loops: sleeps on an auto-reset event that
// RequestWork signals, or until the next delayed task is due.
class DefaultMessagePump : public MessagePump {
 public:
  DefaultMessagePump();

  void Run(PumpDelegate* delegate) override;
  // Takes effect at the next check inside Run; does not wake the pump.
  void Quit() override;
  void RequestWork() override;
  void RequestDelayedWork(const TickTime& delayed_work_time) override;

 protected:
  ~DefaultMessagePump() override;

 private:
  bool keep_running_;
  WaitableEvent event_;
  TickTime delayed_work_time_;

  DefaultMessagePump(const DefaultMessagePump&) = delete;
  DefaultMessagePump& operator=(const DefaultMessagePump&) = delete;
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_DEFAULT_H_
