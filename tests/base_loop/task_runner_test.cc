/*
 * Tests the message-loop proxy and post-and-reply. It covers refusal of empty callbacks, rounding
 * of microsecond delays up to whole milliseconds, which thread a proxy runs tasks on, where a
 * proxy is deleted after its last release, and where replies and bound arguments run and are
 * released. Tracker objects bound into callbacks record the thread and the shared step count at
 * their destruction. Steps records, under its lock, the thread and order of a task and its reply.
 * Tests needing a second loop use LoopThread and stop it before reading what its thread wrote.
 */
#include "base/task_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop.h"
#include "base/message_loop_proxy.h"
#include "base/message_loop_proxy_impl.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/time.h"
#include "tests/base_loop/loop_thread.h"

namespace {

using base_loop_test::LoopThread;

// A bound argument that notes on which thread, and after which step, it was
// destroyed.
class Tracker : public base::RefCountedThreadSafe<Tracker> {
 public:
  // destroyed_on stays 0 until the destructor runs, which Reply uses to tell whether the task's
  // arguments are gone. steps_before starts at -1, so an untouched record fails every step check.
  struct Record {
    DWORD destroyed_on = 0;
    int steps_before = -1;  // steps recorded when it was destroyed
  };
  // Both pointers must outlive the tracker; nothing here owns them.
  Tracker(Record* record, const int* steps) : record_(record), steps_(steps) {}

 private:
  friend class base::RefCountedThreadSafe<Tracker>;
  // Runs on whichever thread drops the last reference. It copies the step count at that moment, so
  // 1 means the task had run but not yet the reply.
  ~Tracker() {
    record_->destroyed_on = ::GetCurrentThreadId();
    record_->steps_before = *steps_;
  }
  Record* record_;
  const int* steps_;
};

// The task and reply of a post-and-reply: each step notes its thread.
struct Steps {
  base::Lock lock;
  int count = 0;
  DWORD task_thread = 0;
  DWORD reply_thread = 0;
  int task_step = -1;
  int reply_step = -1;
  Tracker::Record task_arg;
  bool task_arg_gone_at_reply = false;
  bool quit_on_reply = true;

  // The Tracker parameter is unused; it is bound only so its lifetime can be observed. The first
  // step to run gets 0.
  static void Task(Steps* s, const scoped_refptr<Tracker>&) {
    base::AutoLock hold(s->lock);
    s->task_thread = ::GetCurrentThreadId();
    s->task_step = s->count++;
  }
  static void Reply(Steps* s, const scoped_refptr<Tracker>&) {
    {
      base::AutoLock hold(s->lock);
      s->reply_thread = ::GetCurrentThreadId();
      s->reply_step = s->count++;
      // Read under the same lock as the count, so the answer is tied to this reply's step number.
      s->task_arg_gone_at_reply = s->task_arg.destroyed_on != 0;
    }
    // Lets the test's loop.Run() return once the reply has run; tests that post several replies
    // choose which one quits.
    if (s->quit_on_reply) base::MessageLoop::current()->Quit();
  }
};

// MessageLoopProxy ---------------------------------------------------------

TEST(MessageLoopProxyTest, EmptyTasksAreRefused) {
  base::MessageLoop loop;
  scoped_refptr<base::MessageLoopProxy> proxy = loop.message_loop_proxy();
  // A default-constructed Closure is empty, which every post below must refuse.
  const base::Closure empty;
  EXPECT_FALSE(proxy->PostTask(FROM_HERE, empty));
  EXPECT_FALSE(proxy->PostDelayedTask(FROM_HERE, empty, static_cast<int64_t>(5)));
  EXPECT_FALSE(proxy->PostDelayedTask(FROM_HERE, empty,
                                      base::TimeDelta::FromMilliseconds(5)));
  EXPECT_FALSE(proxy->PostNonNestableTask(FROM_HERE, empty));
  EXPECT_FALSE(proxy->PostNonNestableDelayedTask(FROM_HERE, empty,
                                                 static_cast<int64_t>(5)));

  // A post-and-reply with an empty task or reply posts nothing; the other
  // callback is released with the caller's copy, here.
  Steps steps;
  // With empty_one 0 the task is empty and the reply full; with 1 the reverse. Both halves of a
  // post-and-reply are checked.
  for (int empty_one = 0; empty_one < 2; ++empty_one) {
    Tracker::Record other_arg;
    {
      // Once this scope ends, the only other possible holder of the Tracker is the proxy. Its
      // destruction on this thread shows the proxy kept nothing.
      const base::Closure full = base::Bind(
          &Steps::Task, &steps,
          make_scoped_refptr(new Tracker(&other_arg, &steps.count)));
      EXPECT_FALSE(proxy->PostTaskAndReply(
          FROM_HERE, empty_one ? full : empty, empty_one ? empty : full));
    }
    EXPECT_EQ(::GetCurrentThreadId(), other_arg.destroyed_on);
  }

  // Nothing was queued: the loop runs its quit and nothing else.
  proxy->PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop));
  // Only the quit task runs, so a count of 0 proves no half of a refused post-and-reply was
  // queued.
  loop.Run();
  EXPECT_EQ(0, steps.count);
}

TEST(MessageLoopProxyTest, MicrosecondDelaysRoundUpToWholeMilliseconds) {
  struct Case {
    int64_t delay_us;
    int64_t min_wait_ms;
  };
  // Each row pairs a delay with the least wait it implies: 999 us rounds up to 1 ms, 1001 us to 2
  // ms, 2500 us to 3 ms.
  const Case kCases[] = {{1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {2500, 3}};

  base::MessageLoop loop;
  scoped_refptr<base::MessageLoopProxy> proxy = loop.message_loop_proxy();
  for (const Case& c : kCases) {
    std::vector<int> order;
    struct Step {
      static void Delayed(std::vector<int>* order, base::TickTime* ran) {
        *ran = base::TickTime::Now();
        order->push_back(1);
        base::MessageLoop::current()->Quit();
      }
      static void Immediate(std::vector<int>* order) { order->push_back(0); }
    };
    base::TickTime ran;
    const base::TickTime start = base::TickTime::Now();
    EXPECT_TRUE(proxy->PostDelayedTask(
        FROM_HERE, base::Bind(&Step::Delayed, &order, &ran),
        base::TimeDelta::FromMicroseconds(c.delay_us)));
    // Posted after the delayed task yet expected to run first. This shows even a 1 us delay is
    // queued as delayed, not immediate.
    EXPECT_TRUE(proxy->PostTask(FROM_HERE, base::Bind(&Step::Immediate, &order)));
    loop.Run();

    // Even a microsecond makes a delayed task, not an immediate one.
    ASSERT_EQ(2u, order.size()) << c.delay_us;
    EXPECT_EQ(0, order[0]) << c.delay_us;
    EXPECT_GE((ran - start).InMicroseconds(), c.min_wait_ms * 1000)
        << c.delay_us << " us";
  }
}

// The int64_t overloads take milliseconds, so 4 must wait at least 4000 us, for both the nestable
// and the non-nestable form.
TEST(MessageLoopProxyTest, MillisecondFormsWaitAsLong) {
  base::MessageLoop loop;
  scoped_refptr<base::MessageLoopProxy> proxy = loop.message_loop_proxy();
  struct Step {
    static void Ran(base::TickTime* ran) {
      *ran = base::TickTime::Now();
      base::MessageLoop::current()->Quit();
    }
  };
  const bool kNestable[] = {true, false};
  for (bool nestable : kNestable) {
    base::TickTime ran;
    const base::TickTime start = base::TickTime::Now();
    const base::Closure task = base::Bind(&Step::Ran, &ran);
    EXPECT_TRUE(nestable ? proxy->PostDelayedTask(FROM_HERE, task,
                                                  static_cast<int64_t>(4))
                         : proxy->PostNonNestableDelayedTask(
                               FROM_HERE, task, static_cast<int64_t>(4)));
    loop.Run();
    EXPECT_GE((ran - start).InMicroseconds(), 4000) << nestable;
  }
}

// Runs on the loop thread and signals only after writing, so the waiter reads belongs only once it
// is set.
struct BelongsProbe {
  static void Run(base::MessageLoopProxy* proxy, bool* belongs,
                  base::WaitableEvent* done) {
    *belongs = proxy->BelongsToCurrentThread();
    done->Signal();
  }
};

TEST(MessageLoopProxyTest, RunsTasksOnTheLoopThreadOnly) {
  LoopThread thread;
  thread.Start(LoopThread::kRun);
  scoped_refptr<base::MessageLoopProxy> proxy(thread.proxy());

  // Asked on the test thread, which is not the loop's thread.
  EXPECT_FALSE(proxy->RunsTasksOnCurrentThread());
  bool belongs = false;
  base::WaitableEvent done(false, false);
  EXPECT_TRUE(proxy->PostTask(
      FROM_HERE, base::Bind(&BelongsProbe::Run, proxy.get(), &belongs, &done)));
  done.Wait();
  EXPECT_TRUE(belongs);

  // After Stop the proxy no longer runs tasks anywhere and refuses new posts.
  thread.Stop();
  EXPECT_FALSE(proxy->RunsTasksOnCurrentThread());
  EXPECT_FALSE(proxy->PostTask(FROM_HERE, base::Bind(&base::QuitCurrentLoop)));
}

// A loop-bound runner that reports where it was deleted.
class ProbeProxy : public base::MessageLoopProxyImpl {
 public:
  ProbeProxy(DWORD* deleted_on, base::WaitableEvent* deleted)
      : deleted_on_(deleted_on), deleted_(deleted) {}

  // Meant to run as a task on the loop thread, so the proxy is made there and
  // BelongsToCurrentThread is false on the test thread.
  static void Create(scoped_refptr<ProbeProxy>* out, DWORD* deleted_on,
                     base::WaitableEvent* deleted, base::WaitableEvent* made) {
    *out = new ProbeProxy(deleted_on, deleted);
    made->Signal();
  }

 protected:
  // Records the deleting thread, then signals, so the waiting test sees a set deleted_on.
  ~ProbeProxy() override {
    *deleted_on_ = ::GetCurrentThreadId();
    deleted_->Signal();
  }

 private:
  DWORD* deleted_on_;
  base::WaitableEvent* deleted_;
};

TEST(MessageLoopProxyTest, LastReleaseOnAForeignThreadDeletesOnTheLoopThread) {
  LoopThread thread;
  thread.Start(LoopThread::kRun);

  // Repeated: the deletion races with the release that asked for it.
  for (int i = 0; i < 50; ++i) {
    DWORD deleted_on = 0;
    // Manual-reset and unsignalled, so a signal that comes before the wait is not lost.
    base::WaitableEvent deleted(true, false);
    base::WaitableEvent made(false, false);
    scoped_refptr<ProbeProxy> probe;
    thread.proxy()->PostTask(
        FROM_HERE, base::Bind(&ProbeProxy::Create, &probe, &deleted_on,
                              &deleted, &made));
    made.Wait();
    ASSERT_TRUE(probe.get() != NULL);
    EXPECT_FALSE(probe->BelongsToCurrentThread());

    // Drops the last reference on the test thread; deletion is expected to happen on the loop
    // thread instead, so the test waits for it.
    probe = NULL;  // the last reference, released here
    // A 30 s bound turns a deletion that never comes into a failure, not a hang.
    ASSERT_TRUE(deleted.TimedWait(base::TimeDelta::FromSeconds(30)));
    EXPECT_EQ(thread.thread_id(), deleted_on);
  }
  thread.Stop();
}

TEST(MessageLoopProxyTest, LastReleaseOnItsOwnThreadDeletesAtOnce) {
  base::MessageLoop loop;
  DWORD deleted_on = 0;
  base::WaitableEvent deleted(true, false);
  scoped_refptr<ProbeProxy> probe(new ProbeProxy(&deleted_on, &deleted));
  EXPECT_TRUE(probe->BelongsToCurrentThread());
  probe = NULL;
  // Checked without waiting: the release on the proxy's own thread must have deleted it
  // synchronously.
  EXPECT_EQ(::GetCurrentThreadId(), deleted_on);
}

TEST(MessageLoopProxyTest, LastReleaseAfterTheLoopIsGoneDeletesAtOnce) {
  base::MessageLoop loop;
  DWORD deleted_on = 0;
  base::WaitableEvent deleted(true, false);
  scoped_refptr<ProbeProxy> probe(new ProbeProxy(&deleted_on, &deleted));
  // After this the proxy has no loop to send its deletion to, so the last release deletes it on
  // whatever thread drops it.
  probe->WillDestroyCurrentMessageLoop();

  struct Release {
    static void Run(scoped_refptr<ProbeProxy>* probe, DWORD* released_on) {
      *released_on = ::GetCurrentThreadId();
      *probe = NULL;
    }
  };
  DWORD released_on = 0;
  base_loop_test::RunOnPlainThread(base::Bind(&Release::Run, &probe, &released_on));
  // Confirms the release task actually ran, so the equality below cannot pass with both still 0.
  EXPECT_NE(0u, released_on);
  EXPECT_EQ(released_on, deleted_on);
}

// PostTaskAndReply ----------------------------------------------------------

TEST(PostTaskAndReplyTest, ReplyRunsOnTheCallingThreadAfterTheTask) {
  // The reply goes back to this thread's loop, so one must exist before posting.
  base::MessageLoop loop;
  LoopThread thread;
  thread.Start(LoopThread::kRun);

  Steps steps;
  Tracker::Record reply_arg;
  ASSERT_TRUE(thread.proxy()->PostTaskAndReply(
      FROM_HERE,
      base::Bind(&Steps::Task, &steps,
                 make_scoped_refptr(new Tracker(&steps.task_arg, &steps.count))),
      base::Bind(&Steps::Reply, &steps,
                 make_scoped_refptr(new Tracker(&reply_arg, &steps.count)))));
  // Returns when Reply calls Quit; Stop then joins the worker before its writes to steps are read.
  loop.Run();
  thread.Stop();

  EXPECT_EQ(thread.thread_id(), steps.task_thread);
  EXPECT_EQ(::GetCurrentThreadId(), steps.reply_thread);
  EXPECT_EQ(0, steps.task_step);
  EXPECT_EQ(1, steps.reply_step);

  // The task's arguments went before the reply ran, the reply's after; both
  // on this thread.
  EXPECT_TRUE(steps.task_arg_gone_at_reply);
  EXPECT_EQ(::GetCurrentThreadId(), steps.task_arg.destroyed_on);
  // Counting from 0, the task moved the count to 1. Its arguments went before the reply's
  // increment, hence 1 rather than 2.
  EXPECT_EQ(1, steps.task_arg.steps_before);
  EXPECT_EQ(::GetCurrentThreadId(), reply_arg.destroyed_on);
  // Released after both steps, so the count was 2.
  EXPECT_EQ(2, reply_arg.steps_before);
}

TEST(PostTaskAndReplyTest, RepliesComeBackInPostingOrder) {
  base::MessageLoop loop;
  LoopThread thread;
  thread.Start(LoopThread::kRun);

  struct Order {
    static void Note(std::vector<int>* seen, int id) { seen->push_back(id); }
    static void NoteAndMaybeQuit(std::vector<int>* seen, int id, bool quit) {
      seen->push_back(id);
      // Only the last reply quits. Since replies arrive in posting order, every earlier reply has
      // run by then.
      if (quit) base::MessageLoop::current()->Quit();
    }
  };
  // Read only after Stop has joined the worker.
  std::vector<int> tasks;  // touched only by the worker
  std::vector<int> replies;
  const int kPosts = 10;
  for (int i = 0; i < kPosts; ++i) {
    ASSERT_TRUE(thread.proxy()->PostTaskAndReply(
        FROM_HERE, base::Bind(&Order::Note, &tasks, i),
        base::Bind(&Order::NoteAndMaybeQuit, &replies, i, i == kPosts - 1)));
  }
  loop.Run();
  thread.Stop();

  ASSERT_EQ(static_cast<size_t>(kPosts), tasks.size());
  ASSERT_EQ(static_cast<size_t>(kPosts), replies.size());
  for (int i = 0; i < kPosts; ++i) {
    EXPECT_EQ(i, tasks[i]);
    EXPECT_EQ(i, replies[i]);
  }
}

// The caller keeps no copies; whatever the runner refused is released at
// once, on the calling thread, and nothing runs.
struct RefusedPost {
  // Both closures are built inline, so the runner holds their only references. If it refuses, both
  // Trackers are destroyed inside this call, on the caller's thread.
  static void Run(base::TaskRunner* runner, Steps* steps,
                  Tracker::Record* reply_arg, bool* posted, DWORD* caller) {
    *caller = ::GetCurrentThreadId();
    *posted = runner->PostTaskAndReply(
        FROM_HERE,
        base::Bind(&Steps::Task, steps,
                   make_scoped_refptr(new Tracker(&steps->task_arg, &steps->count))),
        base::Bind(&Steps::Reply, steps,
                   make_scoped_refptr(new Tracker(reply_arg, &steps->count))));
  }
};

// The plain thread has no loop for the reply to return to, so the post must fail before anything
// is queued.
TEST(PostTaskAndReplyTest, FailsWithoutALoopOnTheCallingThread) {
  LoopThread thread;
  thread.Start(LoopThread::kRun);

  Steps steps;
  Tracker::Record reply_arg;
  bool posted = true;
  DWORD caller = 0;
  base_loop_test::RunOnPlainThread(base::Bind(
      &RefusedPost::Run, static_cast<base::TaskRunner*>(thread.proxy()), &steps,
      &reply_arg, &posted, &caller));
  // The count is still 0 after Stop, so nothing was queued and left to run late.
  thread.Stop();  // runs whatever might have been queued

  EXPECT_FALSE(posted);
  EXPECT_EQ(0, steps.count);
  EXPECT_EQ(caller, steps.task_arg.destroyed_on);
  EXPECT_EQ(caller, reply_arg.destroyed_on);
}

TEST(PostTaskAndReplyTest, FailsWhenTheDestinationIsGone) {
  // This thread has a loop, so only the destination is missing.
  base::MessageLoop loop;
  scoped_refptr<base::MessageLoopProxy> gone;
  {
    LoopThread thread;
    thread.Start(LoopThread::kRun);
    // The proxy outlives the LoopThread, which stops when the scope ends.
    gone = thread.proxy();
  }

  Steps steps;
  Tracker::Record reply_arg;
  bool posted = true;
  DWORD caller = 0;
  RefusedPost::Run(gone.get(), &steps, &reply_arg, &posted, &caller);

  EXPECT_FALSE(posted);
  EXPECT_EQ(0, steps.count);
  EXPECT_EQ(caller, steps.task_arg.destroyed_on);
  EXPECT_EQ(caller, reply_arg.destroyed_on);
}

}  // namespace
