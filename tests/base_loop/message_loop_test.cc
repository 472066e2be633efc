#include "base/message_loop.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <limits>
#include <vector>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "base/synchronization/lock.h"
#include "base/time.h"
#include "base/win/scoped_handle.h"
#include "tests/base_loop/loop_thread.h"

namespace {

using base_loop_test::LoopThread;

// Records the order in which tasks ran.
class Recorder {
 public:
  void Record(int id) { order_.push_back(id); }
  const std::vector<int>& order() const { return order_; }

  // Records |id| and quits the current loop.
  void RecordAndQuit(int id) {
    Record(id);
    base::MessageLoop::current()->Quit();
  }

 private:
  std::vector<int> order_;
};

base::TaskLocation Here() { return FROM_HERE; }

class MessageLoopTest : public testing::Test {
 protected:
  void Post(int id) {
    loop_.PostTask(FROM_HERE,
                   base::Bind(&Recorder::Record, base::Unretained(&rec_), id));
  }
  void PostDelayed(int id, int64_t delay_ms) {
    loop_.PostDelayedTask(
        FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(&rec_), id),
        delay_ms);
  }
  void PostQuit() {
    loop_.PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop));
  }

  base::MessageLoop loop_;
  Recorder rec_;
};

TEST_F(MessageLoopTest, CurrentIsTheLoopOfThisThreadOnly) {
  EXPECT_EQ(&loop_, base::MessageLoop::current());
  EXPECT_EQ(base::MessageLoop::TYPE_DEFAULT, loop_.type());
  EXPECT_TRUE(base::MessageLoopProxy::current().get() ==
              loop_.message_loop_proxy().get());

  base::MessageLoop* seen = &loop_;
  scoped_refptr<base::MessageLoopProxy> seen_proxy(loop_.message_loop_proxy());
  struct Probe {
    static void Run(base::MessageLoop** loop,
                    scoped_refptr<base::MessageLoopProxy>* proxy) {
      *loop = base::MessageLoop::current();
      *proxy = base::MessageLoopProxy::current();
    }
  };
  base_loop_test::RunOnPlainThread(base::Bind(&Probe::Run, &seen, &seen_proxy));
  EXPECT_TRUE(seen == NULL);
  EXPECT_TRUE(seen_proxy.get() == NULL);
}

TEST_F(MessageLoopTest, EmptyTasksAreDropped) {
  Post(1);
  loop_.PostTask(FROM_HERE, base::Closure());
  loop_.PostDelayedTask(FROM_HERE, base::Closure(), 1);
  loop_.PostNonNestableTask(FROM_HERE, base::Closure());
  loop_.PostNonNestableDelayedTask(FROM_HERE, base::Closure(), 1);
  Post(2);
  PostDelayed(3, 5);
  loop_.PostDelayedTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop), 20);
  loop_.Run();
  EXPECT_EQ(std::vector<int>({1, 2, 3}), rec_.order());
}

TEST_F(MessageLoopTest, ThreadNameIsSetOnce) {
  EXPECT_EQ("", loop_.thread_name());
  loop_.set_thread_name("Worker");
  EXPECT_EQ("Worker", loop_.thread_name());
}

TEST_F(MessageLoopTest, TasksFromOneThreadRunInPostingOrder) {
  // Nestable and non-nestable tasks share one order in the outermost run.
  for (int i = 0; i < 20; ++i) {
    if (i % 3 == 0)
      loop_.PostNonNestableTask(
          FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(&rec_), i));
    else
      Post(i);
  }
  PostQuit();
  loop_.Run();

  ASSERT_EQ(20u, rec_.order().size());
  for (int i = 0; i < 20; ++i) EXPECT_EQ(i, rec_.order()[i]);
}

// Posters draw a ticket under a lock of their own and post under it, so the
// ticket order is the order in which the posts reached the queue.
struct Poster {
  base::MessageLoop* loop;
  base::Lock* lock;
  int* next_ticket;
  Recorder* rec;
  int count;
};

DWORD WINAPI PostFromThread(void* param) {
  Poster* p = static_cast<Poster*>(param);
  for (int i = 0; i < p->count; ++i) {
    base::AutoLock hold(*p->lock);
    const int ticket = (*p->next_ticket)++;
    p->loop->PostTask(FROM_HERE, base::Bind(&Recorder::Record,
                                            base::Unretained(p->rec), ticket));
    if (i % 16 == 0) ::Sleep(0);
  }
  return 0;
}

TEST_F(MessageLoopTest, TasksFromSeveralThreadsRunInTheOrderTheyWereQueued) {
  const int kThreads = 4;
  const int kPerThread = 200;
  base::Lock lock;
  int next_ticket = 0;
  Poster poster = {&loop_, &lock, &next_ticket, &rec_, kPerThread};

  // The loop runs while the threads post.
  HANDLE threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i] = ::CreateThread(NULL, 0, &PostFromThread, &poster, 0, NULL);
    ASSERT_TRUE(threads[i] != NULL);
  }
  struct Waiter {
    static void QuitWhenDone(HANDLE* threads, int count) {
      ::WaitForMultipleObjects(count, threads, TRUE, INFINITE);
      base::MessageLoop::current()->Quit();
    }
  };
  // Some tasks run before the waiter, the rest after it.
  Post(-1);
  loop_.PostTask(FROM_HERE, base::Bind(&Waiter::QuitWhenDone, threads, kThreads));
  loop_.Run();
  for (int i = 0; i < kThreads; ++i) ::CloseHandle(threads[i]);

  std::vector<int> tickets;
  for (size_t i = 0; i < rec_.order().size(); ++i)
    if (rec_.order()[i] >= 0) tickets.push_back(rec_.order()[i]);
  ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), tickets.size());
  for (int i = 0; i < kThreads * kPerThread; ++i) ASSERT_EQ(i, tickets[i]);
}

TEST_F(MessageLoopTest, ZeroAndNegativeDelaysRunAsImmediateTasks) {
  // A task that went through the delayed queue would run after the
  // immediate task posted behind it.
  Post(1);
  PostDelayed(2, 0);
  Post(3);
  PostDelayed(4, -5);
  Post(5);
  loop_.PostNonNestableDelayedTask(
      FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(&rec_), 6), -1);
  Post(7);
  PostQuit();
  loop_.Run();

  const int kExpected[] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(std::vector<int>(kExpected, kExpected + 7), rec_.order());
}

TEST_F(MessageLoopTest, DelayedTasksRunByDueTimeAfterImmediateOnes) {
  // Far apart, so that a slow poster cannot swap their due times.
  PostDelayed(300, 300);
  PostDelayed(100, 100);
  PostDelayed(200, 200);
  Post(0);
  loop_.PostDelayedTask(
      FROM_HERE, base::Bind(&base::QuitCurrentLoop), 400);
  loop_.Run();

  const int kExpected[] = {0, 100, 200, 300};
  EXPECT_EQ(std::vector<int>(kExpected, kExpected + 4), rec_.order());
}

// Records, per task, how long after the post it ran (by the loop's clock).
struct Timing {
  base::TickTime posted;
  base::TimeDelta waited;
  static void Ran(Timing* t) {
    t->waited = base::TickTime::Now() - t->posted;
    base::MessageLoop::current()->Quit();
  }
};

TEST_F(MessageLoopTest, DelayedTaskNeverRunsEarly) {
  const int64_t kDelaysMs[] = {1, 1, 1, 2, 5, 16, 30};
  for (int64_t delay : kDelaysMs) {
    Timing timing;
    timing.posted = base::TickTime::Now();
    loop_.PostDelayedTask(FROM_HERE, base::Bind(&Timing::Ran, &timing), delay);
    loop_.Run();
    EXPECT_GE(timing.waited.InMicroseconds(), delay * 1000) << delay << " ms";
    // Generous: only guards against a lost wake-up.
    EXPECT_LT(timing.waited.InMilliseconds(), delay + 5000) << delay << " ms";
  }
}

// Delayed tasks with one run time run in posting order, also when the
// sequence counter wraps among them. Equal run times need all posts within
// one tick of the millisecond clock; a batch that straddles a tick is made
// again on a fresh loop.
TEST(MessageLoopDelayedOrderTest, EqualRunTimesRunInPostingOrderAcrossWrap) {
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kStarts[] = {0, kMax - 3, kMax, -4, kMin};
  const int kTasks = 8;

  for (int32_t start : kStarts) {
    bool same_tick = false;
    for (int attempt = 0; attempt < 50 && !same_tick; ++attempt) {
      Recorder rec;
      base::MessageLoop loop;
      loop.set_next_sequence_num_for_testing(start);
      const base::TickTime before = base::TickTime::Now();
      for (int i = 0; i < kTasks; ++i)
        loop.PostDelayedTask(
            FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(&rec), i),
            20);
      same_tick = base::TickTime::Now() == before;
      if (!same_tick) continue;  // pending tasks go with the loop

      loop.PostDelayedTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop), 40);
      loop.Run();
      ASSERT_EQ(static_cast<size_t>(kTasks), rec.order().size()) << start;
      for (int i = 0; i < kTasks; ++i)
        EXPECT_EQ(i, rec.order()[i]) << "start " << start;
    }
    EXPECT_TRUE(same_tick) << "no batch fit into one clock tick";
  }
}

// Quits the loop and queues more work behind the quit.
struct QuitThenPost {
  static void Run(Recorder* rec) {
    base::MessageLoop* loop = base::MessageLoop::current();
    loop->Quit();
    loop->PostTask(FROM_HERE, base::Bind(&Recorder::Record,
                                         base::Unretained(rec), 2));
    loop->PostTask(FROM_HERE, base::Bind(&Recorder::Record,
                                         base::Unretained(rec), 3));
    // Due by the time this task returns.
    loop->PostDelayedTask(FROM_HERE, base::Bind(&Recorder::Record,
                                                base::Unretained(rec), 4), 1);
    // Not due for a long time.
    loop->PostDelayedTask(FROM_HERE, base::Bind(&Recorder::Record,
                                                base::Unretained(rec), 99),
                          60 * 1000);
    ::Sleep(30);
  }
};

TEST_F(MessageLoopTest, QuitLeavesOnlyAfterAllDueWork) {
  Post(1);
  loop_.PostTask(FROM_HERE, base::Bind(&QuitThenPost::Run, &rec_));
  loop_.Run();

  const int kExpected[] = {1, 2, 3, 4};
  EXPECT_EQ(std::vector<int>(kExpected, kExpected + 4), rec_.order());
}

TEST_F(MessageLoopTest, QuitOutsideRunChangesNothing) {
  loop_.Quit();
  Post(1);
  Post(2);
  PostQuit();
  Post(3);
  loop_.Run();

  const int kExpected[] = {1, 2, 3};
  EXPECT_EQ(std::vector<int>(kExpected, kExpected + 3), rec_.order());

  // The loop can run again after a quit.
  Post(4);
  PostQuit();
  loop_.Run();
  EXPECT_EQ(4, rec_.order().back());
}

// A nested run entered outside any task (here: by a window procedure that
// the UI pump dispatches) runs nestable tasks, but keeps non-nestable ones
// until the outer run is idle again.
const UINT kRunNestedMessage = WM_USER + 100;

LRESULT CALLBACK NestingWndProc(HWND hwnd, UINT message, WPARAM wparam,
                                LPARAM lparam) {
  if (message != kRunNestedMessage)
    return ::DefWindowProcW(hwnd, message, wparam, lparam);

  Recorder* rec = reinterpret_cast<Recorder*>(lparam);
  base::MessageLoop* loop = base::MessageLoop::current();
  loop->PostNonNestableTask(
      FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(rec), 4));
  loop->PostTask(FROM_HERE,
                 base::Bind(&Recorder::Record, base::Unretained(rec), 1));
  loop->PostNonNestableDelayedTask(
      FROM_HERE, base::Bind(&Recorder::Record, base::Unretained(rec), 5), 1);
  loop->PostDelayedTask(
      FROM_HERE, base::Bind(&Recorder::RecordAndQuit, base::Unretained(rec), 2),
      20);
  loop->Run();
  rec->Record(3);  // the nested run has returned
  loop->PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop));
  return 0;
}

TEST(MessageLoopNestingTest, NonNestableTasksWaitForTheOuterRun) {
  base::MessageLoop loop(base::MessageLoop::TYPE_UI);

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &NestingWndProc;
  wc.hInstance = ::GetModuleHandleW(NULL);
  wc.lpszClassName = L"LoopTestNestingWindow";
  ::RegisterClassExW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, NULL, wc.hInstance, NULL);
  ASSERT_TRUE(hwnd != NULL);

  Recorder rec;
  ::PostMessageW(hwnd, kRunNestedMessage, 0, reinterpret_cast<LPARAM>(&rec));
  loop.Run();
  ::DestroyWindow(hwnd);
  ::UnregisterClassW(wc.lpszClassName, wc.hInstance);

  const int kExpected[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(std::vector<int>(kExpected, kExpected + 5), rec.order());
}

// Counts and places the destruction of bound arguments. A chain link posts
// the next link from its destructor to the loop that is destroying it.
class Link : public base::RefCountedThreadSafe<Link> {
 public:
  struct Log {
    base::Lock lock;
    std::vector<DWORD> destroyed_on;
    int ran = 0;
  };

  Link(Log* log, int remaining) : log_(log), remaining_(remaining) {}

  static void Touch(const scoped_refptr<Link>& link) {
    base::AutoLock hold(link->log_->lock);
    ++link->log_->ran;
  }

 private:
  friend class base::RefCountedThreadSafe<Link>;
  ~Link() {
    {
      base::AutoLock hold(log_->lock);
      log_->destroyed_on.push_back(::GetCurrentThreadId());
    }
    if (remaining_ > 0) {
      base::MessageLoop::current()->PostTask(
          FROM_HERE,
          base::Bind(&Link::Touch, make_scoped_refptr(new Link(log_, remaining_ - 1))));
    }
  }

  Log* log_;
  int remaining_;
};

TEST(MessageLoopDestructionTest, PendingTasksAreDestroyedOnTheLoopThread) {
  Link::Log log;
  LoopThread thread;
  thread.Start(LoopThread::kHold);
  base::MessageLoopProxy* proxy = thread.proxy();

  // Immediate, delayed and non-nestable tasks; two of them post a chain of
  // further tasks while they are destroyed.
  EXPECT_TRUE(proxy->PostTask(
      FROM_HERE, base::Bind(&Link::Touch, make_scoped_refptr(new Link(&log, 0)))));
  EXPECT_TRUE(proxy->PostTask(
      FROM_HERE, base::Bind(&Link::Touch, make_scoped_refptr(new Link(&log, 5)))));
  EXPECT_TRUE(proxy->PostDelayedTask(
      FROM_HERE, base::Bind(&Link::Touch, make_scoped_refptr(new Link(&log, 3))),
      static_cast<int64_t>(3600 * 1000)));
  EXPECT_TRUE(proxy->PostNonNestableTask(
      FROM_HERE, base::Bind(&Link::Touch, make_scoped_refptr(new Link(&log, 0)))));
  thread.Stop();

  EXPECT_EQ(0, log.ran);
  // 4 posted + 5 + 3 chained.
  ASSERT_EQ(12u, log.destroyed_on.size());
  for (DWORD id : log.destroyed_on) EXPECT_EQ(thread.thread_id(), id);
}

TEST(MessageLoopDestructionTest, PostsThroughTheProxyFailOnceTheLoopIsGone) {
  Link::Log log;
  scoped_refptr<base::MessageLoopProxy> proxy;
  {
    base::MessageLoop loop;
    proxy = loop.message_loop_proxy();
    EXPECT_TRUE(proxy->BelongsToCurrentThread());
  }
  EXPECT_FALSE(proxy->BelongsToCurrentThread());

  const bool kNestable[] = {true, false};
  for (bool nestable : kNestable) {
    base::Closure task =
        base::Bind(&Link::Touch, make_scoped_refptr(new Link(&log, 0)));
    const bool posted =
        nestable ? proxy->PostTask(FROM_HERE, task)
                 : proxy->PostNonNestableTask(FROM_HERE, task);
    EXPECT_FALSE(posted);
    EXPECT_FALSE(proxy->PostDelayedTask(FROM_HERE, task,
                                        base::TimeDelta::FromMilliseconds(5)));
    // Nothing kept a reference: the caller's copy is the last one.
    EXPECT_TRUE(log.destroyed_on.empty());
    task.Reset();
    EXPECT_EQ(1u, log.destroyed_on.size());
    log.destroyed_on.clear();
  }
  EXPECT_EQ(0, log.ran);
}

// A task bound to this notes where it was destroyed: every task a loop took
// must be run or destroyed while the loop still stands (on its thread, as
// its current loop), never later with the loop's remains.
struct RaceLog {
  DWORD loop_thread = 0;
  volatile LONG created = 0;
  volatile LONG destroyed = 0;
  volatile LONG accepted = 0;
  volatile LONG destroyed_after_the_loop = 0;
};

class RaceArg : public base::RefCountedThreadSafe<RaceArg> {
 public:
  explicit RaceArg(RaceLog* log) : log_(log) {
    ::InterlockedIncrement(&log_->created);
  }
  static void Run(const scoped_refptr<RaceArg>&) {}

 private:
  friend class base::RefCountedThreadSafe<RaceArg>;
  ~RaceArg() {
    if (::GetCurrentThreadId() == log_->loop_thread &&
        !base::MessageLoop::current()) {
      ::InterlockedIncrement(&log_->destroyed_after_the_loop);
    }
    ::InterlockedIncrement(&log_->destroyed);
  }
  RaceLog* log_;
};

struct RacePoster {
  base::MessageLoopProxy* proxy;
  RaceLog* log;

  // Posts until the proxy refuses.
  static DWORD WINAPI Main(void* param) {
    RacePoster* self = static_cast<RacePoster*>(param);
    while (self->proxy->PostTask(
        FROM_HERE, base::Bind(&RaceArg::Run,
                              make_scoped_refptr(new RaceArg(self->log))))) {
      ::InterlockedIncrement(&self->log->accepted);
    }
    return 0;
  }
};

TEST(MessageLoopDestructionTest, TasksPostedDuringTheTeardownDieWithTheLoop) {
  // The window between the last deletion pass and the proxy's detachment
  // is short: try many times, with another thread posting all along.
  const int kRounds = 200;
  for (int round = 0; round < kRounds; ++round) {
    RaceLog log;
    LoopThread thread;
    thread.Start(LoopThread::kHold);
    log.loop_thread = thread.thread_id();
    RacePoster poster = {thread.proxy(), &log};
    base::win::ScopedHandle posting(
        ::CreateThread(NULL, 0, &RacePoster::Main, &poster, 0, NULL));
    ASSERT_TRUE(posting.IsValid());
    while (log.accepted < 20) ::Sleep(0);
    thread.Stop();  // destroys the loop while the posts go on
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(posting.Get(), 60000));

    ASSERT_EQ(0, log.destroyed_after_the_loop) << "round " << round;
    ASSERT_EQ(log.created, log.destroyed) << "round " << round;
  }
}

// Deletion target for DeleteSoon.
class Doomed {
 public:
  explicit Doomed(DWORD* deleted_on) : deleted_on_(deleted_on) {}
  ~Doomed() { *deleted_on_ = ::GetCurrentThreadId(); }

 private:
  DWORD* deleted_on_;
};

TEST(MessageLoopDeleteSoonTest, DeletesOnTheLoopThread) {
  DWORD deleted_on = 0;
  LoopThread thread;
  thread.Start(LoopThread::kRun);
  EXPECT_TRUE(thread.proxy()->DeleteSoon(FROM_HERE, new Doomed(&deleted_on)));
  thread.Stop();
  EXPECT_EQ(thread.thread_id(), deleted_on);

  // The loop's own form, on this thread.
  deleted_on = 0;
  base::MessageLoop loop;
  loop.DeleteSoon(FROM_HERE, new Doomed(&deleted_on));
  EXPECT_EQ(0u, deleted_on);
  loop.PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop));
  loop.Run();
  EXPECT_EQ(::GetCurrentThreadId(), deleted_on);
}

TEST(TaskLocationTest, TextFormIsFunctionAtFileColonLine) {
  const base::TaskLocation here = Here();
  EXPECT_STREQ("Here", here.function_name());
  EXPECT_TRUE(here.program_counter() != NULL);
  const std::string text = here.ToString();
  EXPECT_EQ(0u, text.find("Here@"));
  EXPECT_NE(std::string::npos, text.find("message_loop_test.cc:"));
  EXPECT_EQ("base::Thread::StopSoon@file.cc:7",
            base::TaskLocation("base::Thread::StopSoon", "file.cc", 7, NULL)
                .ToString());
}

}  // namespace
