#include "base/message_pump_win.h"

#include <math.h>

#include "base/logging.h"

namespace base {

namespace {

const wchar_t kWndClass[] = L"Setup_MessagePumpWindow";

// The code CallMsgFilter passes to message hooks for messages of this loop.
const int kMessageFilterCode = 0x5001;

// The last mouse message of the range the wait's mouse check looks at.
const UINT kLastMouseMessage = 0x020E;

}  // namespace

// MessagePumpWin ------------------------------------------------------------

MessagePumpWin::MessagePumpWin()
    : have_work_(0), state_(NULL) {}

MessagePumpWin::~MessagePumpWin() {}

void MessagePumpWin::Run(PumpDelegate* delegate) {
  PumpRunState state;
  state.delegate = delegate;
  state.quit_requested = false;
  state.run_depth = state_ ? state_->run_depth + 1 : 1;

  PumpRunState* previous_state = state_;
  state_ = &state;
  DoRunLoop();
  state_ = previous_state;
}

void MessagePumpWin::Quit() {
  DCHECK(state_);
  if (state_) state_->quit_requested = true;
}

int MessagePumpWin::GetCurrentDelay() const {
  if (delayed_work_time_.is_null()) return -1;

  // Round up, so that the wait never ends before the task is due.
  double timeout =
      ceil((delayed_work_time_ - TickTime::Now()).InMicroseconds() / 1000.0);
  int delay = static_cast<int>(timeout);
  if (delay < 0) delay = 0;
  return delay;
}

// UiMessagePump -------------------------------------------------------------

UiMessagePump::UiMessagePump() : message_hwnd_(NULL) { InitMessageWnd(); }

UiMessagePump::~UiMessagePump() {
  if (message_hwnd_) {
    // Messages still queued for the window must not reach a deleted pump.
    SetWindowLongPtrW(message_hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(message_hwnd_);
  }
  // Fails, harmlessly, while another UI loop of the process still has its
  // window.
  UnregisterClassW(kWndClass, GetModuleHandleW(NULL));
}

void UiMessagePump::InitMessageWnd() {
  HINSTANCE instance = GetModuleHandleW(NULL);

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &UiMessagePump::WndProcThunk;
  wc.hInstance = instance;
  wc.lpszClassName = kWndClass;

  // The class may already exist for another UI loop; then it is reused. A
  // second attempt covers the class being unregistered by a loop that was
  // destroyed in between.
  for (int attempt = 0; attempt < 2 && !message_hwnd_; ++attempt) {
    RegisterClassExW(&wc);
    message_hwnd_ = CreateWindowExW(0, kWndClass, NULL, 0, 0, 0, 0, 0,
                                    HWND_MESSAGE, NULL, instance, NULL);
  }
  // Without its window the pump can neither be woken nor keep timers:
  // posts from other threads would be lost.
  CHECK(message_hwnd_) << "Could not create the message window, error "
                       << GetLastError();
  SetWindowLongPtrW(message_hwnd_, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(this));
}

// static
LRESULT CALLBACK UiMessagePump::WndProcThunk(HWND hwnd, UINT message,
                                             WPARAM wparam, LPARAM lparam) {
  UiMessagePump* pump = reinterpret_cast<UiMessagePump*>(
      GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // wParam names the pump; a message from a pump that is gone finds no
  // match here and is ignored.
  if (pump && reinterpret_cast<WPARAM>(pump) == wparam) {
    switch (message) {
      case kMsgHaveWork:
        pump->HandleWorkMessage();
        break;
      case WM_TIMER:
        pump->HandleTimerMessage();
        break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void UiMessagePump::RequestWork() {
  if (InterlockedExchange(&have_work_, 1)) return;  // one wake-up at a time

  if (!PostMessageW(message_hwnd_, kMsgHaveWork,
                    reinterpret_cast<WPARAM>(this), 0)) {
    // No message is outstanding (the queue may be full): let the next
    // request try again rather than leave the flag set for good.
    InterlockedExchange(&have_work_, 0);
  }
}

void UiMessagePump::RequestDelayedWork(const TickTime& delayed_work_time) {
  // The pump's own wait uses the exact remaining time; the timer only
  // matters while a modal loop runs, and cannot be shorter than the
  // system's minimum anyway.
  delayed_work_time_ = delayed_work_time;
  int delay_msec = GetCurrentDelay();
  DCHECK_GE(delay_msec, 0);
  if (delay_msec < static_cast<int>(USER_TIMER_MINIMUM))
    delay_msec = USER_TIMER_MINIMUM;

  // Setting the timer again replaces a pending one.
  SetTimer(message_hwnd_, reinterpret_cast<UINT_PTR>(this), delay_msec, NULL);
}

void UiMessagePump::DoRunLoop() {
  for (;;) {
    bool more_work_is_plausible = ProcessNextWindowsMessage();
    if (state_->quit_requested) break;

    more_work_is_plausible |= state_->delegate->PerformWork();
    if (state_->quit_requested) break;

    more_work_is_plausible |=
        state_->delegate->PerformDelayedWork(&delayed_work_time_);
    // The timer is only needed while delayed work is pending.
    if (more_work_is_plausible && delayed_work_time_.is_null())
      KillTimer(message_hwnd_, reinterpret_cast<UINT_PTR>(this));
    if (state_->quit_requested) break;

    if (more_work_is_plausible) continue;

    more_work_is_plausible = state_->delegate->PerformIdleWork();
    if (state_->quit_requested) break;

    if (more_work_is_plausible) continue;

    WaitForWork();
  }
}

void UiMessagePump::WaitForWork() {
  int delay = GetCurrentDelay();
  DWORD timeout = delay < 0 ? INFINITE : static_cast<DWORD>(delay);

  DWORD result = MsgWaitForMultipleObjectsEx(0, NULL, timeout, QS_ALLINPUT,
                                             MWMO_INPUTAVAILABLE);
  if (result == WAIT_OBJECT_0) {
    // Mouse input for a window of another thread (after SetParent across
    // threads, say) shows up in our status but never in our queue; waiting
    // for a real message keeps the loop from spinning on it.
    MSG msg = {};
    DWORD queue_status = GetQueueStatus(QS_MOUSE);
    if (HIWORD(queue_status) & QS_MOUSE &&
        !PeekMessageW(&msg, NULL, WM_MOUSEFIRST, kLastMouseMessage,
                      PM_NOREMOVE)) {
      WaitMessage();
    }
    return;
  }
  DCHECK_NE(WAIT_FAILED, result) << GetLastError();
}

bool UiMessagePump::ProcessNextWindowsMessage() {
  // Sent messages are handled inside PeekMessage, which then may report
  // nothing; in that case look again rather than sleep.
  bool sent_messages_in_queue = false;
  DWORD queue_status = GetQueueStatus(QS_SENDMESSAGE);
  if (HIWORD(queue_status) & QS_SENDMESSAGE) sent_messages_in_queue = true;

  MSG msg;
  if (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
    return ProcessMessageHelper(msg);
  return sent_messages_in_queue;
}

bool UiMessagePump::ProcessMessageHelper(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    // End this run, and leave the quit in the queue for an outer loop.
    state_->quit_requested = true;
    PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }

  if (msg.message == kMsgHaveWork && msg.hwnd == message_hwnd_)
    return ProcessPumpReplacementMessage();

  MSG copy = msg;
  if (CallMsgFilterW(&copy, kMessageFilterCode)) return true;

  TranslateMessage(&copy);
  DispatchMessageW(&copy);
  return true;
}

bool UiMessagePump::ProcessPumpReplacementMessage() {
  // A wake-up was consumed. Let one other message through in its place,
  // so that a stream of wake-ups never starves the thread's other messages.
  MSG msg;
  bool have_message = PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE) != FALSE;
  DCHECK(!have_message || kMsgHaveWork != msg.message ||
         msg.hwnd != message_hwnd_);

  // From here on a post from another thread sends a new wake-up.
  LONG old_have_work = InterlockedExchange(&have_work_, 0);
  DCHECK(old_have_work);
  (void)old_have_work;

  if (!have_message) return false;

  // The message may enter a modal loop: make sure the pump still gets a
  // turn. Not for a quit, which ends the run anyway: a fresh wake-up ahead
  // of the re-posted quit would keep a modal loop from ever seeing it.
  if (msg.message != WM_QUIT) RequestWork();

  return ProcessMessageHelper(msg);
}

void UiMessagePump::HandleWorkMessage() {
  // Dispatched by a modal loop outside Run: only note that the wake-up was
  // consumed; the next post wakes the pump again.
  if (!state_) {
    InterlockedExchange(&have_work_, 0);
    return;
  }

  ProcessPumpReplacementMessage();

  if (state_->delegate->PerformWork()) RequestWork();
}

void UiMessagePump::HandleTimerMessage() {
  KillTimer(message_hwnd_, reinterpret_cast<UINT_PTR>(this));

  if (!state_) return;

  state_->delegate->PerformDelayedWork(&delayed_work_time_);
  if (!delayed_work_time_.is_null()) RequestDelayedWork(delayed_work_time_);
}

// IoMessagePump -------------------------------------------------------------

IoMessagePump::IoMessagePump() {
  port_.Set(CreateIoCompletionPort(INVALID_HANDLE_VALUE, NULL, 0, 1));
  // Without its port the pump could neither sleep nor be woken.
  CHECK(port_.IsValid()) << "Could not create the completion port, error "
                         << GetLastError();
}

IoMessagePump::~IoMessagePump() {}

void IoMessagePump::RequestWork() {
  if (InterlockedExchange(&have_work_, 1)) return;  // one wake-up at a time

  BOOL ret = PostQueuedCompletionStatus(port_.Get(), 0,
                                        reinterpret_cast<ULONG_PTR>(this),
                                        reinterpret_cast<OVERLAPPED*>(this));
  DCHECK(ret);
  // Without the completion nothing is outstanding: let the next request
  // try again.
  if (!ret) InterlockedExchange(&have_work_, 0);
}

void IoMessagePump::RequestDelayedWork(const TickTime& delayed_work_time) {
  // Only the pump's thread calls this, and it computes its wait from the
  // stored time before sleeping.
  delayed_work_time_ = delayed_work_time;
}

void IoMessagePump::DoRunLoop() {
  for (;;) {
    bool more_work_is_plausible = state_->delegate->PerformWork();
    if (state_->quit_requested) break;

    more_work_is_plausible |= WaitForIOCompletion(0);
    if (state_->quit_requested) break;

    more_work_is_plausible |=
        state_->delegate->PerformDelayedWork(&delayed_work_time_);
    if (state_->quit_requested) break;

    if (more_work_is_plausible) continue;

    more_work_is_plausible = state_->delegate->PerformIdleWork();
    if (state_->quit_requested) break;

    if (more_work_is_plausible) continue;

    WaitForWork();
  }
}

void IoMessagePump::WaitForWork() {
  // No task can run in a nested run (the outer task is still running), so
  // a nested IO loop may sleep here for good: say so before it does.
  LOG_IF(ERROR, state_->run_depth != 1) << "Cannot nest an IO message loop!";

  int timeout = GetCurrentDelay();
  WaitForIOCompletion(timeout < 0 ? INFINITE : static_cast<DWORD>(timeout));
}

bool IoMessagePump::WaitForIOCompletion(DWORD timeout) {
  IOItem item;
  if (!GetIOItem(timeout, &item)) return false;
  // Nothing else is associated with the port, so every completion is the
  // pump's own wake-up.
  return ProcessInternalIOItem(item);
}

bool IoMessagePump::GetIOItem(DWORD timeout, IOItem* item) {
  item->key = 0;
  item->overlapped = NULL;
  item->bytes_transfered = 0;
  item->error = ERROR_SUCCESS;
  if (!GetQueuedCompletionStatus(port_.Get(), &item->bytes_transfered,
                                 &item->key, &item->overlapped, timeout)) {
    if (!item->overlapped) return false;  // nothing arrived
    item->error = GetLastError();
    item->bytes_transfered = 0;
  }
  return true;
}

bool IoMessagePump::ProcessInternalIOItem(const IOItem& item) {
  if (reinterpret_cast<ULONG_PTR>(this) == item.key &&
      reinterpret_cast<OVERLAPPED*>(this) == item.overlapped) {
    DCHECK(!item.bytes_transfered);
    InterlockedExchange(&have_work_, 0);
    return true;
  }
  return false;
}

}  // namespace base
