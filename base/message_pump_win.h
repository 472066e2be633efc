#ifndef BASE_MESSAGE_PUMP_WIN_H_
#define BASE_MESSAGE_PUMP_WIN_H_

#include <windows.h>

#include "base/message_pump.h"
#include "base/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// The private window message that wakes a UI pump; wParam carries the pump.
const UINT kMsgHaveWork = WM_USER + 1;

// What the two Windows pumps share: the run states, the have-work flag and
// the time of the next delayed task. Run pushes a run state and calls the
// pump's own loop, DoRunLoop.
class MessagePumpWin : public MessagePump {
 public:
  MessagePumpWin();

  void Run(PumpDelegate* delegate) override;
  void Quit() override;

 protected:
  // One per active Run, on the stack of that call.
  struct PumpRunState {
    PumpDelegate* delegate;
    bool quit_requested;
    int run_depth;  // 1 for the outermost run
  };

  ~MessagePumpWin() override;

  // Runs until the innermost run state's quit_requested is set.
  virtual void DoRunLoop() = 0;

  // Milliseconds until the next delayed task (rounded up, never negative),
  // or -1 when there is none.
  int GetCurrentDelay() const;

  // 1 while a wake-up (message or completion) is outstanding; changed only
  // by interlocked exchange.
  volatile LONG have_work_;
  PumpRunState* state_;
  TickTime delayed_work_time_;
};

// The pump of TYPE_UI loops: runs the thread's window messages between
// tasks and sleeps in MsgWaitForMultipleObjectsEx. Other threads wake it by
// posting kMsgHaveWork to its hidden message-only window, at most one at a
// time. A modal loop entered by a task (a message box) keeps dispatching
// the pump's messages to that window.
class UiMessagePump : public MessagePumpWin {
 public:
  UiMessagePump();

  void RequestWork() override;
  void RequestDelayedWork(const TickTime& delayed_work_time) override;

  HWND message_hwnd() const { return message_hwnd_; }

 protected:
  ~UiMessagePump() override;

  void DoRunLoop() override;

 private:
  static LRESULT CALLBACK WndProcThunk(HWND hwnd, UINT message, WPARAM wparam,
                                       LPARAM lparam);
  void InitMessageWnd();
  void HandleWorkMessage();
  void HandleTimerMessage();
  void WaitForWork();
  // Each returns whether more work is plausible.
  bool ProcessNextWindowsMessage();
  bool ProcessMessageHelper(const MSG& msg);
  bool ProcessPumpReplacementMessage();

  HWND message_hwnd_;
};

// The pump of TYPE_IO loops: sleeps on an I/O completion port. Other
// threads wake it by posting a completion that names the pump.
class IoMessagePump : public MessagePumpWin {
 public:
  IoMessagePump();

  void RequestWork() override;
  void RequestDelayedWork(const TickTime& delayed_work_time) override;

 protected:
  ~IoMessagePump() override;

  void DoRunLoop() override;

 private:
  struct IOItem {
    ULONG_PTR key;
    OVERLAPPED* overlapped;
    DWORD bytes_transfered;
    DWORD error;
  };

  void WaitForWork();
  // Waits up to |timeout| ms for a completion; true when one was handled.
  bool WaitForIOCompletion(DWORD timeout);
  bool GetIOItem(DWORD timeout, IOItem* item);
  bool ProcessInternalIOItem(const IOItem& item);

  win::ScopedHandle port_;
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_WIN_H_
