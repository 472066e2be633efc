/*
 * Tests Thread. Start must not return before Init has run on the new thread, with its loop created
 * and the thread named. Stop must run every task posted before it, then CleanUp, and then clear
 * the loop pointer and the identifier. Tasks still queued at Stop are destroyed on the thread
 * without running. HookedThread writes its Init and CleanUp hooks to an EventLog whose order the
 * tests compare. DeletionProbe, held by reference count inside a bound task, records which thread
 * dropped its last reference. Further cases cover loop types, repeated and idle Stop calls,
 * restarting, a loop that quit by itself and a failed start.
 */
#include "base/threading/thread.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"
#include "tests/support/event_log.h"

namespace base {
namespace {

using test_support::EventLog;

// Too large to reserve in a 32-bit process, so a start that asks for it fails.
const size_t kImpossibleStackSize = 0x7FF00000;

void DoNothing() {}

// Records where and whether it was destroyed; bound into tasks to see what
// becomes of them.
class DeletionProbe : public RefCountedThreadSafe<DeletionProbe> {
 public:
  // Both pointers must outlive the probe; the destructor writes the identifier of the thread that
  // drops the last reference.
  DeletionProbe(volatile PlatformThreadId* deleted_on, volatile bool* ran)
      : deleted_on_(deleted_on), ran_(ran) {}
  void MarkRun() { *ran_ = true; }

 private:
  friend class RefCountedThreadSafe<DeletionProbe>;
  // Private with RefCountedThreadSafe as friend, so only the final Release destroys the probe.
  ~DeletionProbe() { *deleted_on_ = PlatformThread::CurrentId(); }

  volatile PlatformThreadId* deleted_on_;
  volatile bool* ran_;
};

// Taking the refptr by value keeps the probe alive as long as the bound task exists. A task
// deleted unrun never calls MarkRun, and its reference goes with it.
void RunProbe(scoped_refptr<DeletionProbe> probe) { probe->MarkRun(); }

// Records the hooks and what the thread looks like from inside.
class HookedThread : public Thread {
 public:
  HookedThread(const std::string& name, EventLog* log)
      : Thread(name), log_(log), init_thread_(0), cleanup_thread_(0) {}
  // Stopping here makes the thread end while the overrides and log_ still exist.
  ~HookedThread() override { Stop(); }

  std::string os_name_seen_in_init_;
  PlatformThreadId init_thread_;
  PlatformThreadId cleanup_thread_;

 protected:
  void Init() override {
    init_thread_ = PlatformThread::CurrentId();
    os_name_seen_in_init_ = PlatformThread::GetName();
    // Slow, so that a Start that did not wait for Init would be noticed.
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
    log_->Add("Init");
  }
  void CleanUp() override {
    cleanup_thread_ = PlatformThread::CurrentId();
    log_->Add("CleanUp");
  }

 private:
  EventLog* log_;
};

TEST(ThreadTest, StartWaitsForInitAndNamesTheThread) {
  EventLog log;
  HookedThread thread("Setup_FileThread", &log);
  EXPECT_TRUE(thread.message_loop() == NULL);
  EXPECT_EQ(0u, thread.thread_id());

  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  ASSERT_EQ(1u, log.entries().size());  // Init ran before Start returned
  ASSERT_TRUE(thread.message_loop() != NULL);
  // The loop, the thread object and the OS name slot read inside Init all carry the constructor's
  // name.
  EXPECT_EQ("Setup_FileThread", thread.message_loop()->thread_name());
  EXPECT_EQ("Setup_FileThread", thread.thread_name());
  EXPECT_EQ("Setup_FileThread", thread.os_name_seen_in_init_);
  EXPECT_NE(0u, thread.thread_id());
  EXPECT_NE(PlatformThread::CurrentId(), thread.thread_id());
  EXPECT_EQ(thread.thread_id(), thread.init_thread_);

  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.message_loop() == NULL);
  // After Stop the identifier is back to 0, and CleanUp ran on the same thread as Init.
  EXPECT_EQ(0u, thread.thread_id());
  EXPECT_EQ(thread.init_thread_, thread.cleanup_thread_);
}

// What a task sees of its thread: the loop type it was started with and
// the thread's name in the name slot.
void InspectThread(std::string* os_name, int* loop_type, WaitableEvent* done) {
  *os_name = PlatformThread::GetName();
  *loop_type = MessageLoop::current()->type();
  done->Signal();
}

TEST(ThreadTest, StartsTheRequestedLoopType) {
  const MessageLoop::Type kTypes[] = {MessageLoop::TYPE_DEFAULT,
                                      MessageLoop::TYPE_UI,
                                      MessageLoop::TYPE_IO};
  for (MessageLoop::Type type : kTypes) {
    SCOPED_TRACE(type);
    Thread thread("Typed");
    ASSERT_TRUE(thread.StartWith(Thread::Options(type, 0)));
    std::string os_name;
    int loop_type = -1;
    WaitableEvent done(true, false);
    // Posting right after StartWith relies on Start having created the loop; the event orders the
    // task's writes before the reads below.
    thread.message_loop()->PostTask(
        FROM_HERE, Bind(&InspectThread, &os_name, &loop_type, &done));
    ASSERT_TRUE(done.TimedWait(TimeDelta::FromSeconds(30)));
    EXPECT_EQ(type, loop_type);
    EXPECT_EQ("Typed", os_name);
    thread.Stop();
  }
}

void SlowAdd(EventLog* log, std::string entry) {
  // The short sleep in each of the 50 tasks means many are still queued when Stop is called, so
  // Stop has to drain them.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
  log->Add(entry);
}

TEST(ThreadTest, StopRunsEveryTaskPostedBeforeIt) {
  EventLog log;
  HookedThread thread("Stopper", &log);
  ASSERT_TRUE(thread.Start());
  std::vector<std::string> expected;
  expected.push_back("Init");
  for (int i = 0; i < 50; ++i) {
    std::string entry = "task " + std::to_string(i);
    expected.push_back(entry);
    thread.message_loop()->PostTask(FROM_HERE, Bind(&SlowAdd, &log, entry));
  }
  thread.Stop();
  expected.push_back("CleanUp");
  // Expected order: Init, then "task 0" through "task 49" as posted, then CleanUp.
  EXPECT_EQ(expected, log.entries());
}

// Posts a task to the thread's loop from inside CleanUp, after the loop
// has returned: it can only be deleted.
class LatePoster : public Thread {
 public:
  LatePoster(volatile PlatformThreadId* deleted_on, volatile bool* ran)
      : Thread("LatePoster"), deleted_on_(deleted_on), ran_(ran) {}
  ~LatePoster() override { Stop(); }

 protected:
  void CleanUp() override {
    // Posted after the loop's Run has returned, so this task never runs; the test expects its
    // probe destroyed on this same thread.
    MessageLoop::current()->PostTask(
        FROM_HERE,
        Bind(&RunProbe, make_scoped_refptr(new DeletionProbe(deleted_on_, ran_))));
  }

 private:
  volatile PlatformThreadId* deleted_on_;
  volatile bool* ran_;
};

void RecordThreadId(PlatformThreadId* id) { *id = PlatformThread::CurrentId(); }

TEST(ThreadTest, TasksLeftAtStopAreDeletedOnTheThread) {
  volatile PlatformThreadId late_deleted_on = 0;
  volatile bool late_ran = false;
  volatile PlatformThreadId delayed_deleted_on = 0;
  volatile bool delayed_ran = false;
  PlatformThreadId thread_id = 0;
  {
    LatePoster thread(&late_deleted_on, &late_ran);
    ASSERT_TRUE(thread.Start());
    // The identifier recorded by an ordinary task is what the deletion threads are compared
    // against.
    thread.message_loop()->PostTask(FROM_HERE, Bind(&RecordThreadId, &thread_id));
    // Far from due when the thread stops.
    thread.message_loop()->PostDelayedTask(
        FROM_HERE,
        Bind(&RunProbe, make_scoped_refptr(
                            new DeletionProbe(&delayed_deleted_on, &delayed_ran))),
        60000);
    // The 60000 ms task is still pending here, so it is deleted without running.
    thread.Stop();
  }
  ASSERT_NE(0u, thread_id);
  EXPECT_FALSE(late_ran);
  // Both leftover tasks lose their last probe reference on the worker thread itself.
  EXPECT_EQ(thread_id, late_deleted_on);
  EXPECT_FALSE(delayed_ran);
  EXPECT_EQ(thread_id, delayed_deleted_on);
}

TEST(ThreadTest, StopOfAThreadThatIsNotRunningReturnsAtOnce) {
  Thread never_started("Never");
  DWORD start = GetTickCount();
  never_started.Stop();
  // A second Stop on a thread that never started also returns at once.
  never_started.Stop();
  EXPECT_LT(GetTickCount() - start, 1000u);

  Thread thread("Twice");
  ASSERT_TRUE(thread.Start());
  thread.Stop();
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadTest, StoppedThreadCanBeStartedAgain) {
  Thread thread("Again");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(thread.Start());
    PlatformThreadId id = 0;
    WaitableEvent done(true, false);
    thread.message_loop()->PostTask(FROM_HERE, Bind(&RecordThreadId, &id));
    // Queued after RecordThreadId, so by the time done fires id has been written; Unretained is
    // enough because done outlives the task.
    thread.message_loop()->PostTask(FROM_HERE,
                                    Bind(&WaitableEvent::Signal, Unretained(&done)));
    ASSERT_TRUE(done.TimedWait(TimeDelta::FromSeconds(30)));
    // Each round's task runs on that round's thread, whose identifier thread_id() reports.
    EXPECT_EQ(thread.thread_id(), id);
    thread.Stop();
  }
}

TEST(ThreadTest, StopAfterTheLoopQuitByItself) {
  Thread thread("QuitsAlone");
  ASSERT_TRUE(thread.Start());
  scoped_refptr<MessageLoopProxy> proxy = thread.message_loop_proxy();
  ASSERT_TRUE(proxy.get() != NULL);
  thread.message_loop()->PostTask(FROM_HERE, Bind(&QuitCurrentLoop));
  // Wait until the loop is gone: its runner then refuses posts.
  DWORD start = GetTickCount();
  // Polls every 5 ms, bounded at 30 seconds, until the proxy refuses, which shows the loop has
  // gone.
  while (proxy->PostTask(FROM_HERE, Bind(&DoNothing)) &&
         GetTickCount() - start < 30000) {
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(5));
  }
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  // Stop still resets the state even though the loop had already ended.
  EXPECT_TRUE(thread.message_loop() == NULL);
}

TEST(ThreadTest, FailedStartReportsFalse) {
  Thread thread("Unstartable");
  EXPECT_FALSE(thread.StartWith(
      Thread::Options(MessageLoop::TYPE_DEFAULT, kImpossibleStackSize)));
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.message_loop() == NULL);
  // Stop after a failed start returns without effect.
  thread.Stop();
  // The object is still usable.
  EXPECT_TRUE(thread.Start());
  thread.Stop();
}

}  // namespace
}  // namespace base
