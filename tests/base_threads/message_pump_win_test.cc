#include "base/message_pump_win.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/file_path.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"
#include "tests/base_threads/pump_child.h"
#include "tests/support/event_log.h"
#include "tests/support/files.h"
#include "tests/support/import_slot.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"
#include "tests/tools/answer_dialog_runner.h"

// The import slots through which the program calls these functions.
extern "C" void* lumo_test_imp_set_timer asm("__imp__SetTimer@16");
extern "C" void* lumo_test_imp_create_window asm("__imp__CreateWindowExW@48");
extern "C" void* lumo_test_imp_create_port
    asm("__imp__CreateIoCompletionPort@16");

namespace base {

const char kPumpChildSwitch[] = "pump-child";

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

// Records, while it lives, the SetTimer calls made on the thread that made
// it, by redirecting the program's import slot.
class SetTimerRecorder {
 public:
  struct Call {
    HWND hwnd;
    UINT_PTR id;
    UINT period;
  };

  SetTimerRecorder() : slot_(Prepare(), &HookSetTimer, &real_set_timer_) {}

  // The calls for |hwnd|, in order.
  std::vector<Call> CallsFor(HWND hwnd) const {
    std::vector<Call> result;
    for (const Call& call : calls_)
      if (call.hwnd == hwnd) result.push_back(call);
    return result;
  }

 private:
  typedef UINT_PTR(WINAPI* SetTimerFunc)(HWND, UINT_PTR, UINT, TIMERPROC);

  // Runs before the slot changes.
  static void** Prepare() {
    thread_id_ = GetCurrentThreadId();
    calls_.clear();
    return &lumo_test_imp_set_timer;
  }

  static UINT_PTR WINAPI HookSetTimer(HWND hwnd, UINT_PTR id, UINT period,
                                      TIMERPROC proc) {
    // Only the recording thread's calls are kept; no lock is needed.
    if (GetCurrentThreadId() == thread_id_)
      calls_.push_back(Call{hwnd, id, period});
    return real_set_timer_(hwnd, id, period, proc);
  }

  test_support::ScopedImportSlot slot_;
  static SetTimerFunc real_set_timer_;
  static DWORD thread_id_;
  static std::vector<Call> calls_;
};

SetTimerRecorder::SetTimerFunc SetTimerRecorder::real_set_timer_;
DWORD SetTimerRecorder::thread_id_;
std::vector<SetTimerRecorder::Call> SetTimerRecorder::calls_;

TEST(UiMessagePumpTest, WindowTimerIsTheRemainingTimeButAtLeastTenMs) {
  scoped_refptr<UiMessagePump> pump(new UiMessagePump);
  HWND hwnd = pump->message_hwnd();
  ASSERT_TRUE(hwnd != NULL);

  struct Case {
    int64_t offset_us;
    UINT min_period;
    UINT max_period;
  };
  // Lower bounds of the longer delays leave room for the clock moving on.
  const Case cases[] = {
      {3000, 10, 10},       // raised to USER_TIMER_MINIMUM
      {-5000, 10, 10},      // overdue
      {9000, 10, 10},
      {50000, 40, 50},      // the remaining time, not the minimum
      {250000, 200, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_us);
    SetTimerRecorder recorder;
    pump->RequestDelayedWork(TickTime::Now() +
                             TimeDelta::FromMicroseconds(c.offset_us));
    std::vector<SetTimerRecorder::Call> calls = recorder.CallsFor(hwnd);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(pump.get()), calls[0].id);
    EXPECT_GE(calls[0].period, c.min_period);
    EXPECT_LE(calls[0].period, c.max_period);
  }
  KillTimer(hwnd, reinterpret_cast<UINT_PTR>(pump.get()));
}

void QuitCurrentLoop() { MessageLoop::current()->Quit(); }

TEST(UiMessagePumpTest, ShortDelayedTaskOfALoopSetsATenMsTimer) {
  MessageLoop loop(MessageLoop::TYPE_UI);
  HWND hwnd = FindPumpWindow();
  ASSERT_TRUE(hwnd != NULL);
  std::vector<SetTimerRecorder::Call> calls;
  {
    SetTimerRecorder recorder;
    loop.PostDelayedTask(FROM_HERE, Bind(&QuitCurrentLoop), 3);
    loop.Run();
    calls = recorder.CallsFor(hwnd);
  }
  // The task ran at its own time, before the timer was due: one timer was
  // set for it.
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(10u, calls[0].period);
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

// The nesting reports in the log file: ERROR lines of the pump with that
// text. -1 when the file cannot be read.
int CountNestingReports(const FilePath& log) {
  std::string text;
  if (!test_support::ReadFileToString(log, &text)) return -1;
  const std::string kText = "] Cannot nest an IO message loop!";
  int count = 0;
  for (const std::string& line : test_support::SplitLines(text)) {
    if (line.find(":ERROR:message_pump_win.cc(") != std::string::npos &&
        line.size() >= kText.size() &&
        line.compare(line.size() - kText.size(), kText.size(), kText) == 0) {
      ++count;
    }
  }
  return count;
}

// Drives an IO pump through three timed waits and notes, when each ends,
// how it ended, how many nesting reports the log then held and how many
// waits the nested run had begun:
// 1. a wait of the outer run, ended by its delayed-work time;
// 2. then, from the outer run's work, a nested run: a wait ended by its
//    delayed-work time;
// 3. a nested wait with a delayed-work time far off, which a watcher thread
//    ends early once it has read a further report in the log. So that
//    report was written before the wait, not after it.
// A wait that ends a little before its time is simply followed by another;
// the pump calls PerformIdleWork right before each wait, which is where
// the waits are counted. Every wait has a time, so a failing pump still
// comes back.
class NestingDelegate : public PumpDelegate, public PlatformThread::Delegate {
 public:
  struct Wait {
    bool nested;
    bool timed_out;  // false: woken by the watcher
    int reports;
    int nested_waits;
  };

  NestingDelegate(IoMessagePump* pump, const FilePath& log)
      : pump_(pump), log_(log), nested_(false), start_nested_(false),
        nested_waits_(0), watch_above_(-1), woken_(0), finished_(0) {}

  // The outer run. The watcher gives up once it is over.
  void Run() {
    WaitFor(TimeDelta::FromMilliseconds(20));
    pump_->Run(this);
    InterlockedExchange(&finished_, 1);
  }

  const std::vector<Wait>& waits() const { return waits_; }
  int nested_waits() const { return nested_waits_; }

  // PumpDelegate:
  bool PerformWork() override {
    if (nested_ && InterlockedExchange(&woken_, 0)) {
      Note(false);
      due_ = TickTime();
      pump_->Quit();
      return true;
    }
    if (start_nested_) {
      start_nested_ = false;
      nested_ = true;
      WaitFor(TimeDelta::FromMilliseconds(20));
      pump_->Run(this);
      nested_ = false;
      pump_->Quit();  // the outer run
      return true;
    }
    return false;
  }

  bool PerformDelayedWork(TickTime* next_delayed_work_time) override {
    if (due_.is_null() || TickTime::Now() < due_) {
      *next_delayed_work_time = due_;
      return false;
    }
    // A wait ended by its time.
    due_ = TickTime();
    Note(true);
    if (waits_.size() == 1) {
      start_nested_ = true;
    } else if (waits_.size() == 2) {
      WaitFor(TimeDelta::FromSeconds(20));
      InterlockedExchange(&watch_above_, waits_.back().reports);
    } else {
      pump_->Quit();  // the watcher never woke the pump
    }
    *next_delayed_work_time = due_;
    return true;
  }

  bool PerformIdleWork() override {
    if (nested_) ++nested_waits_;
    return false;
  }

  // PlatformThread::Delegate: the watcher.
  void ThreadBody() override {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000 &&
           !InterlockedCompareExchange(&finished_, 0, 0)) {
      const LONG above = InterlockedCompareExchange(&watch_above_, 0, 0);
      if (above >= 0 && CountNestingReports(log_) > above) {
        InterlockedExchange(&woken_, 1);
        pump_->RequestWork();
        return;
      }
      Sleep(5);
    }
  }

 private:
  void WaitFor(TimeDelta delay) {
    due_ = TickTime::Now() + delay;
    pump_->RequestDelayedWork(due_);
  }

  void Note(bool timed_out) {
    waits_.push_back(
        Wait{nested_, timed_out, CountNestingReports(log_), nested_waits_});
  }

  IoMessagePump* pump_;
  FilePath log_;
  bool nested_;
  bool start_nested_;
  int nested_waits_;
  TickTime due_;
  volatile LONG watch_above_;  // -1 until the far wait is set
  volatile LONG woken_;
  volatile LONG finished_;
  std::vector<Wait> waits_;
};

TEST(IoMessagePumpTest, NestedRunReportsEachWaitBeforeItWaits) {
  test_support::ScratchDir dir;
  test_support::ScopedLogFile log(dir.path().Append(L"lumo_uninstall.log"));
  ASSERT_TRUE(log.ok());

  scoped_refptr<IoMessagePump> pump(new IoMessagePump);
  NestingDelegate delegate(pump.get(), log.path());
  PlatformThreadHandle watcher = NULL;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &watcher));
  delegate.Run();
  PlatformThread::Join(watcher);

  // The outer run's wait is not reported; each nested wait is, once.
  const std::vector<NestingDelegate::Wait>& waits = delegate.waits();
  ASSERT_EQ(3u, waits.size());
  const struct {
    bool nested;
    bool timed_out;
  } kExpected[] = {{false, true}, {true, true}, {true, false}};
  for (size_t i = 0; i < waits.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kExpected[i].nested, waits[i].nested);
    EXPECT_EQ(kExpected[i].timed_out, waits[i].timed_out);
    EXPECT_EQ(waits[i].nested_waits, waits[i].reports);
  }
  EXPECT_EQ(0, waits[0].reports);
  EXPECT_GE(waits[1].reports, 1);
  EXPECT_GT(waits[2].reports, waits[1].reports);
  EXPECT_EQ(delegate.nested_waits(), CountNestingReports(log.path()));
}

// A pump that cannot be woken ------------------------------------------------

typedef HWND(WINAPI* CreateWindowFunction)(DWORD, LPCWSTR, LPCWSTR, DWORD,
                                            int, int, int, int, HWND, HMENU,
                                            HINSTANCE, LPVOID);
typedef HANDLE(WINAPI* CreatePortFunction)(HANDLE, HANDLE, ULONG_PTR, DWORD);

HWND WINAPI NoWindow(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND,
                     HMENU, HINSTANCE, LPVOID) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return NULL;
}

HANDLE WINAPI NoPort(HANDLE, HANDLE, ULONG_PTR, DWORD) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return NULL;
}

// Without its window a UI pump loses posts from other threads; without its
// port an IO pump cannot sleep. Either is a fatal check: the process ends
// with exit code 1 and says why.
TEST(MessagePumpCreationTest, PumpWithoutWindowOrPortIsFatal) {
  const struct {
    const wchar_t* kind;
    const char* check;
  } kCases[] = {
      {L"ui", "Check failed: message_hwnd_. "},
      {L"io", "Check failed: port_.IsValid(). "},
  };
  for (const auto& c : kCases) {
    test_support::ScratchDir scratch;
    const FilePath log_file = scratch.path().Append(L"child.log");
    CommandLine child(CommandLine::NO_PROGRAM);
    test_support::SetUpChildCommandLine(kPumpChildSwitch, c.kind, &child);
    child.AppendSwitchNative("log", log_file.value());
    EXPECT_EQ(1, test_support::RunProcess(child)) << c.kind;

    std::string log;
    ASSERT_TRUE(test_support::ReadFileToString(log_file, &log)) << c.kind;
    EXPECT_NE(std::string::npos, log.find(c.check)) << log;
    EXPECT_NE(std::string::npos, log.find(":FATAL:")) << log;
    EXPECT_EQ(std::string::npos, log.find("loop made")) << log;
  }
}

}  // namespace

int RunPumpChild(const CommandLine& command_line) {
  logging::InitLogging(command_line.GetSwitchValueNative("log").c_str(),
                       logging::DELETE_OLD_LOG_FILE);
  const bool ui = command_line.GetSwitchValueASCII(kPumpChildSwitch) == "ui";
  CreateWindowFunction real_create_window = NULL;
  test_support::ScopedImportSlot no_window(&lumo_test_imp_create_window,
                                           &NoWindow, &real_create_window);
  CreatePortFunction real_create_port = NULL;
  test_support::ScopedImportSlot no_port(&lumo_test_imp_create_port, &NoPort,
                                         &real_create_port);
  MessageLoop loop(ui ? MessageLoop::TYPE_UI : MessageLoop::TYPE_IO);
  LOG(ERROR) << "loop made";
  return 0;
}

}  // namespace base
