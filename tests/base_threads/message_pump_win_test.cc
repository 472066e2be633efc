#include "base/message_pump_win.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"
#include "tests/support/event_log.h"
#include "tests/tools/answer_dialog_runner.h"

namespace base {
namespace {

using test_support::EventLog;

// Calls |function| from |count| threads at once and waits for them.
class ParallelCaller : public PlatformThread::Delegate {
 public:
  ParallelCaller(void (*function)(void*), void* param)
      : function_(function), param_(param) {}
  void ThreadBody() override { function_(param_); }

  void RunOn(int count) {
    std::vector<PlatformThreadHandle> handles(count, NULL);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(PlatformThread::Create(0, this, &handles[i]));
    for (PlatformThreadHandle handle : handles) PlatformThread::Join(handle);
  }

 private:
  void (*function_)(void*);
  void* param_;
};

// Removes the wake-ups waiting in the calling thread's queue for |hwnd|
// and returns how many there were; the last one removed goes to |last|.
int TakeWakeUps(HWND hwnd, MSG* last) {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, kMsgHaveWork, kMsgHaveWork, PM_REMOVE)) {
    *last = msg;
    ++count;
  }
  return count;
}

// The UI pump window of the calling thread.
HWND FindPumpWindow() {
  HWND hwnd = NULL;
  while ((hwnd = FindWindowExW(HWND_MESSAGE, hwnd, L"Setup_MessagePumpWindow",
                               NULL)) != NULL) {
    if (GetWindowThreadProcessId(hwnd, NULL) == GetCurrentThreadId())
      return hwnd;
  }
  return NULL;
}

// Waits until a visible dialog with |title| exists; returns it or null.
HWND WaitForBox(const wchar_t* title) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 30000) {
    HWND box = FindWindowW(L"#32770", title);
    if (box && IsWindowVisible(box)) return box;
    Sleep(10);
  }
  return NULL;
}

void AddEntry(EventLog* log, std::string entry) { log->Add(entry); }
void AddEntryAndSignal(EventLog* log, std::string entry, WaitableEvent* event) {
  log->Add(entry);
  event->Signal();
}

// The pump alone ----------------------------------------------------------------

// Stands in for the message loop; quits the pump when told to.
class FakeDelegate : public PumpDelegate {
 public:
  explicit FakeDelegate(MessagePump* pump)
      : pump_(pump), quit_when_idle_(false), idle_calls_(0) {}

  bool PerformWork() override { return false; }
  bool PerformDelayedWork(TickTime* next_delayed_work_time) override {
    *next_delayed_work_time = TickTime();
    return false;
  }
  bool PerformIdleWork() override {
    ++idle_calls_;
    if (quit_when_idle_) pump_->Quit();
    return false;
  }

  MessagePump* pump_;
  bool quit_when_idle_;
  int idle_calls_;
};

void RequestWorkManyTimes(void* pump) {
  for (int i = 0; i < 50; ++i) static_cast<UiMessagePump*>(pump)->RequestWork();
}

TEST(UiMessagePumpTest, ManyRequestsLeaveOneWakeUpInTheQueue) {
  scoped_refptr<UiMessagePump> pump(new UiMessagePump);
  HWND hwnd = pump->message_hwnd();
  ASSERT_TRUE(hwnd != NULL);
  ParallelCaller requests(&RequestWorkManyTimes, pump.get());

  requests.RunOn(4);
  MSG wake_up = {};
  EXPECT_EQ(1, TakeWakeUps(hwnd, &wake_up));
  EXPECT_EQ(reinterpret_cast<WPARAM>(pump.get()), wake_up.wParam);

  // Until the wake-up is consumed, no further one is sent.
  requests.RunOn(2);
  EXPECT_EQ(0, TakeWakeUps(hwnd, &wake_up));

  // Consumed outside Run (as a modal loop would dispatch it): the window
  // procedure only clears the flag, and the next request wakes again.
  DispatchMessageW(&wake_up);
  requests.RunOn(2);
  EXPECT_EQ(1, TakeWakeUps(hwnd, &wake_up));
  DispatchMessageW(&wake_up);
}

TEST(UiMessagePumpTest, QuitMessageEndsTheRunAndIsPostedAgain) {
  scoped_refptr<UiMessagePump> pump(new UiMessagePump);
  FakeDelegate delegate(pump.get());  // never quits by itself
  PostQuitMessage(7);
  pump->Run(&delegate);

  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(7u, msg.wParam);
}

// Exposes the wait computation.
class InspectableUiPump : public UiMessagePump {
 public:
  using MessagePumpWin::GetCurrentDelay;
};

TEST(UiMessagePumpTest, WaitUsesTheRemainingTime) {
  scoped_refptr<InspectableUiPump> pump(new InspectableUiPump);
  EXPECT_EQ(-1, pump->GetCurrentDelay());  // nothing delayed: no timeout

  struct Case {
    int64_t offset_us;
    int min_ms;
    int max_ms;
  };
  // Lower bounds leave room for the clock moving on meanwhile.
  const Case cases[] = {
      {3000, 0, 3},        // 3 ms: not raised to the 10 ms timer minimum
      {250000, 200, 250},
      {-5000, 0, 0},       // overdue: no wait at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_us);
    pump->RequestDelayedWork(TickTime::Now() +
                             TimeDelta::FromMicroseconds(c.offset_us));
    int delay = pump->GetCurrentDelay();
    EXPECT_GE(delay, c.min_ms);
    EXPECT_LE(delay, c.max_ms);
  }
  KillTimer(pump->message_hwnd(), reinterpret_cast<UINT_PTR>(pump.get()));
}

// UI loops ---------------------------------------------------------------------

void PostQuitMessageAndRunNested(EventLog* log) {
  log->Add("outer task");
  PostQuitMessage(3);
  // The quit ends the nested run first and then, posted again, the outer.
  MessageLoop::current()->Run();
  log->Add("nested run ended");
}

TEST(UiMessagePumpTest, QuitMessageEndsNestedAndOuterRun) {
  EventLog log;
  {
    MessageLoop loop(MessageLoop::TYPE_UI);
    loop.PostTask(FROM_HERE, Bind(&PostQuitMessageAndRunNested, &log));
    loop.Run();  // nothing calls Quit: only the quit message ends it

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
  }
  std::vector<std::string> expected = {"outer task", "nested run ended"};
  EXPECT_EQ(expected, log.entries());
}

void RecordElapsed(LARGE_INTEGER start, double* elapsed_ms) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  *elapsed_ms = (now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
  MessageLoop::current()->Quit();
}

TEST(UiMessagePumpTest, ShortDelayedTaskRunsAfterItsDelayNotTheTimers) {
  MessageLoop loop(MessageLoop::TYPE_UI);
  std::vector<double> elapsed;
  for (int run = 0; run < 9; ++run) {
    double elapsed_ms = -1;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    loop.PostDelayedTask(FROM_HERE, Bind(&RecordElapsed, start, &elapsed_ms),
                         3);
    loop.Run();
    elapsed.push_back(elapsed_ms);
  }
  std::sort(elapsed.begin(), elapsed.end());
  // Never early (the clock counts whole milliseconds)...
  EXPECT_GE(elapsed.front(), 2.0);
  // ...and not held back to the 10 ms of the window timer, which would
  // make every run take 10 ms or more. (The fastest run is compared, as a
  // loaded machine may delay any single one.)
  EXPECT_LT(elapsed.front(), 9.0);
}

// Counts the pump's wake-ups that reach its window procedure, and on
// request posts a quit just before one is handled.
WNDPROC g_original_pump_proc = NULL;
volatile LONG g_wake_ups_in_window_proc = 0;
volatile LONG g_quit_at_next_wake_up = 0;

LRESULT CALLBACK CountingPumpProc(HWND hwnd, UINT message, WPARAM wparam,
                                  LPARAM lparam) {
  if (message == kMsgHaveWork) {
    InterlockedIncrement(&g_wake_ups_in_window_proc);
    if (InterlockedExchange(&g_quit_at_next_wake_up, 0)) PostQuitMessage(5);
  }
  return CallWindowProcW(g_original_pump_proc, hwnd, message, wparam, lparam);
}

void ShowBox(const wchar_t* title, EventLog* log, int* result) {
  HWND pump_window = FindPumpWindow();
  if (pump_window) {
    g_original_pump_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        pump_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingPumpProc)));
  }
  *result = MessageBoxW(NULL, L"Close the client first.", title, MB_OK);
  if (pump_window) {
    SetWindowLongPtrW(pump_window, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(g_original_pump_proc));
  }
  log->Add("box closed");
}

TEST(UiMessagePumpTest, ModalBoxHoldsBackOtherTasksButNotThePumpMessages) {
  const wchar_t kTitle[] = L"UiMessagePumpTest Modal";
  EventLog log;
  int box_result = -1;
  Thread thread("ModalUi");
  ASSERT_TRUE(thread.StartWith(Thread::Options(MessageLoop::TYPE_UI, 0)));
  g_wake_ups_in_window_proc = 0;
  thread.message_loop()->PostTask(FROM_HERE,
                                  Bind(&ShowBox, kTitle, &log, &box_result));
  ASSERT_TRUE(WaitForBox(kTitle) != NULL);

  WaitableEvent later_ran(true, false);
  thread.message_loop()->PostTask(
      FROM_HERE, Bind(&AddEntryAndSignal, &log, std::string("later task"),
                      &later_ran));
  thread.message_loop()->PostDelayedTask(
      FROM_HERE, Bind(&AddEntry, &log, std::string("delayed task")), 1);

  // While the box is up, the wake-up is dispatched by the box's own loop,
  // but no task runs.
  DWORD start = GetTickCount();
  while (g_wake_ups_in_window_proc < 1 && GetTickCount() - start < 30000)
    Sleep(5);
  EXPECT_GE(g_wake_ups_in_window_proc, 1);
  EXPECT_FALSE(later_ran.TimedWait(TimeDelta::FromMilliseconds(300)));
  EXPECT_TRUE(log.entries().empty());

  std::string output;
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   std::wstring(L"--title=\"") + kTitle + L"\" --print --press=OK",
                   &output));
  EXPECT_NE(std::string::npos, output.find("text: Close the client first."))
      << output;

  ASSERT_TRUE(later_ran.TimedWait(TimeDelta::FromSeconds(30)));
  thread.Stop();
  EXPECT_EQ(IDOK, box_result);
  EXPECT_EQ(0, log.IndexOf("box closed"));
  EXPECT_EQ(1, log.IndexOf("later task"));
  EXPECT_EQ(2, log.IndexOf("delayed task"));
}

TEST(UiMessagePumpTest, QuitMessageDuringModalBoxEndsBoxAndRun) {
  const wchar_t kTitle[] = L"UiMessagePumpTest Quit";
  EventLog log;
  int box_result = -1;
  Thread thread("QuitUi");
  ASSERT_TRUE(thread.StartWith(Thread::Options(MessageLoop::TYPE_UI, 0)));
  scoped_refptr<MessageLoopProxy> proxy = thread.message_loop_proxy();
  thread.message_loop()->PostTask(FROM_HERE,
                                  Bind(&ShowBox, kTitle, &log, &box_result));
  HWND box = WaitForBox(kTitle);
  ASSERT_TRUE(box != NULL);

  // While the box's loop runs, a wake-up arrives and a quit is posted just
  // before the pump's window handles it: the pump takes the quit out of the
  // queue in place of the wake-up. It must leave the quit for the box's
  // loop, not bury it under yet another wake-up.
  g_quit_at_next_wake_up = 1;
  proxy->PostTask(FROM_HERE, Bind(&AddEntry, &log, std::string("later task")));

  DWORD start = GetTickCount();
  while (IsWindow(box) && GetTickCount() - start < 10000) Sleep(10);
  bool box_closed_by_itself = !IsWindow(box);
  EXPECT_TRUE(box_closed_by_itself);
  if (!box_closed_by_itself)
    test_tools::RunAnswerDialog(std::wstring(L"--title=\"") + kTitle +
                                    L"\" --press=OK",
                                NULL);

  // The loop's run ended with the quit: its runner soon refuses posts.
  start = GetTickCount();
  bool accepted = true;
  while (accepted && GetTickCount() - start < 10000) {
    accepted = proxy->PostTask(FROM_HERE, Bind(&AddEntry, &log,
                                               std::string("probe")));
    Sleep(10);
  }
  EXPECT_FALSE(accepted);
  thread.Stop();
  EXPECT_EQ(0, log.IndexOf("box closed"));
  EXPECT_EQ(-1, log.IndexOf("later task"));
}

void CountQueuedWakeUps(WaitableEvent* started, WaitableEvent* go,
                        int* wake_ups) {
  started->Signal();
  go->Wait();
  HWND hwnd = FindPumpWindow();
  MSG last = {};
  *wake_ups = TakeWakeUps(hwnd, &last);
  // Put the one wake-up back, as it was.
  if (*wake_ups > 0)
    PostMessageW(hwnd, last.message, last.wParam, last.lParam);
}

struct Poster {
  MessageLoop* loop;
  volatile LONG* ran;
  WaitableEvent* all_ran;
  int expected;
};

void CountRun(volatile LONG* ran, int expected, WaitableEvent* all_ran) {
  if (InterlockedIncrement(ran) == expected) all_ran->Signal();
}

void PostMany(void* param) {
  Poster* poster = static_cast<Poster*>(param);
  for (int i = 0; i < 25; ++i) {
    poster->loop->PostTask(FROM_HERE, Bind(&CountRun, poster->ran,
                                           poster->expected, poster->all_ran));
  }
}

TEST(UiMessagePumpTest, PostsToABusyUiThreadQueueOneWakeUp) {
  Thread thread("BusyUi");
  ASSERT_TRUE(thread.StartWith(Thread::Options(MessageLoop::TYPE_UI, 0)));
  WaitableEvent started(true, false);
  WaitableEvent go(true, false);
  int wake_ups = -1;
  thread.message_loop()->PostTask(
      FROM_HERE, Bind(&CountQueuedWakeUps, &started, &go, &wake_ups));
  ASSERT_TRUE(started.TimedWait(TimeDelta::FromSeconds(30)));

  volatile LONG ran = 0;
  WaitableEvent all_ran(true, false);
  Poster poster = {thread.message_loop(), &ran, &all_ran, 100};
  ParallelCaller(&PostMany, &poster).RunOn(4);
  go.Signal();

  ASSERT_TRUE(all_ran.TimedWait(TimeDelta::FromSeconds(30)));
  thread.Stop();
  EXPECT_EQ(1, wake_ups);
}

// IO loops ---------------------------------------------------------------------

struct IoPoster {
  MessageLoop* loop;
  EventLog* log;
  volatile LONG next_poster;
};

void PostNumbered(void* param) {
  IoPoster* poster = static_cast<IoPoster*>(param);
  int id = InterlockedIncrement(&poster->next_poster);
  for (int burst = 0; burst < 4; ++burst) {
    for (int i = 0; i < 25; ++i) {
      poster->loop->PostTask(
          FROM_HERE, Bind(&AddEntry, poster->log,
                          std::to_string(id) + ":" +
                              std::to_string(burst * 25 + i)));
    }
    // Let the loop fall asleep on its port between bursts.
    Sleep(20);
  }
}

TEST(IoMessagePumpTest, PostsFromOtherThreadsWakeTheLoop) {
  EventLog log;
  Thread thread("IoLoop");
  ASSERT_TRUE(thread.StartWith(Thread::Options(MessageLoop::TYPE_IO, 0)));
  IoPoster poster = {thread.message_loop(), &log, 0};
  ParallelCaller(&PostNumbered, &poster).RunOn(3);

  WaitableEvent done(true, false);
  thread.message_loop()->PostTask(
      FROM_HERE, Bind(&AddEntryAndSignal, &log, std::string("last"), &done));
  ASSERT_TRUE(done.TimedWait(TimeDelta::FromSeconds(30)));
  thread.Stop();

  // Every task ran once, each poster's in its posting order.
  std::vector<std::string> entries = log.entries();
  ASSERT_EQ(301u, entries.size());
  EXPECT_EQ("last", entries.back());
  int next[4] = {0, 0, 0, 0};
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    int id = entries[i][0] - '0';
    ASSERT_TRUE(id >= 1 && id <= 3) << entries[i];
    EXPECT_EQ(std::to_string(id) + ":" + std::to_string(next[id]), entries[i]);
    ++next[id];
  }
}

void RecordTick(TickTime* when, EventLog* log, std::string name,
                WaitableEvent* done) {
  *when = TickTime::Now();
  log->Add(name);
  if (done) done->Signal();
}

TEST(IoMessagePumpTest, DelayedTasksRunInTimeOrderAndNotEarly) {
  Thread thread("IoDelayed");
  ASSERT_TRUE(thread.StartWith(Thread::Options(MessageLoop::TYPE_IO, 0)));
  EventLog log;
  TickTime late, early;
  WaitableEvent done(true, false);
  TickTime posted = TickTime::Now();
  thread.message_loop()->PostDelayedTask(
      FROM_HERE, Bind(&RecordTick, &late, &log, std::string("late"), &done),
      60);
  thread.message_loop()->PostDelayedTask(
      FROM_HERE,
      Bind(&RecordTick, &early, &log, std::string("early"),
           static_cast<WaitableEvent*>(NULL)),
      20);
  ASSERT_TRUE(done.TimedWait(TimeDelta::FromSeconds(30)));
  thread.Stop();

  EXPECT_EQ(std::vector<std::string>({"early", "late"}), log.entries());
  EXPECT_GE((early - posted).InMilliseconds(), 20);
  EXPECT_GE((late - posted).InMilliseconds(), 60);
}

}  // namespace
}  // namespace base
