/*
 * Tests the platform thread layer and SimpleThread on top of it. Delegates record, from inside the
 * new thread, its identifier and its name before and after naming it. The test thread reads those
 * records only after Join or a signalled event has ordered the reads after the writes. A stack too
 * large to reserve must make creation report failure without running the delegate, and a larger
 * requested stack must really be usable. The SimpleThread cases check that Start blocks until the
 * thread has an identifier and that the name becomes the prefix, a slash and that identifier.
 */
#include "base/threading/platform_thread.h"

#include <malloc.h>
#include <string.h>

#include <string>

#include "base/strings/string_util.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/simple_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// So much stack that no thread can reserve it in a 32-bit process.
const size_t kImpossibleStackSize = 0x7FF00000;

// Records what the new thread saw.
class RecordingDelegate : public PlatformThread::Delegate {
 public:
  // A NULL name leaves the thread unnamed. done_ is manual-reset and starts unsignalled, so once
  // the body signals it, every later wait on it returns at once.
  explicit RecordingDelegate(const char* name = NULL)
      : name_(name), thread_id_(0), done_(true, false), ran_(false) {}

  void ThreadBody() override {
    thread_id_ = PlatformThread::CurrentId();
    // Read before any naming, so the test can check that a new thread starts with an empty name
    // instead of taking its creator's.
    name_before_ = PlatformThread::GetName();
    if (name_) PlatformThread::SetCurrentName(name_);
    name_after_ = PlatformThread::GetName();
    // Give Join something to wait for.
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
    // ran_ is set before the signal, so a waiter woken by done_ already finds it true.
    ran_ = true;
    done_.Signal();
  }

  const char* name_;
  PlatformThreadId thread_id_;
  std::string name_before_;
  std::string name_after_;
  WaitableEvent done_;
  // volatile because it is written on the new thread and read on the test thread after Join or
  // after done_ fires.
  volatile bool ran_;
};

TEST(PlatformThreadTest, CreateRunsTheDelegateAndJoinWaitsForIt) {
  RecordingDelegate delegate("Worker Name");
  PlatformThreadHandle handle = NULL;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  ASSERT_TRUE(handle != NULL);
  PlatformThread::Join(handle);

  EXPECT_TRUE(delegate.ran_);
  EXPECT_NE(0u, delegate.thread_id_);
  // The identifier must be the new thread's own, not the creator's.
  EXPECT_NE(PlatformThread::CurrentId(), delegate.thread_id_);
  EXPECT_EQ("", delegate.name_before_);
  EXPECT_EQ("Worker Name", delegate.name_after_);
}

TEST(PlatformThreadTest, NamesArePerThread) {
  PlatformThread::SetCurrentName("PlatformThreadTest main");
  const char* kNames[] = {"first", "BrokerEvent", "third"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    RecordingDelegate delegate(name);
    PlatformThreadHandle handle = NULL;
    ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
    PlatformThread::Join(handle);
    EXPECT_EQ(name, delegate.name_after_);
  }
  // Naming each worker must have left this thread's name unchanged.
  EXPECT_STREQ("PlatformThreadTest main", PlatformThread::GetName());
}

TEST(PlatformThreadTest, NonJoinableThreadRuns) {
  RecordingDelegate delegate;
  ASSERT_TRUE(PlatformThread::CreateNonJoinable(0, &delegate));
  // A non-joinable thread gives no handle to wait on, so completion is seen only through done_;
  // the 30 seconds bounds a hang.
  EXPECT_TRUE(delegate.done_.TimedWait(TimeDelta::FromSeconds(30)));
  // Let the thread leave ThreadBody before |delegate| goes away.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
}

// Uses more stack than the executable's default of 2 MB.
class DeepStackDelegate : public PlatformThread::Delegate {
 public:
  DeepStackDelegate() : ok_(false) {}
  void ThreadBody() override {
    const size_t kUse = 6 * 1024 * 1024;
    // 6 MB is more than the 2 MB default but fits in the 16 MB the test requests; alloca takes it
    // from this thread's stack.
    volatile char* block = static_cast<volatile char*>(alloca(kUse));
    // Writing one byte per 4096-byte page, top to bottom, touches each page in order; the volatile
    // pointer keeps the writes from being dropped.
    for (size_t i = 0; i < kUse; i += 4096) block[i] = 1;
    ok_ = block[kUse - 4096] == 1;
  }
  volatile bool ok_;
};

TEST(PlatformThreadTest, StackSizeIsReserved) {
  DeepStackDelegate delegate;
  PlatformThreadHandle handle = NULL;
  // 16 MB leaves room for the 6 MB block plus the frames around it.
  ASSERT_TRUE(PlatformThread::Create(16 * 1024 * 1024, &delegate, &handle));
  PlatformThread::Join(handle);
  EXPECT_TRUE(delegate.ok_);
}

TEST(PlatformThreadTest, FailedCreationReportsFalse) {
  RecordingDelegate delegate;
  PlatformThreadHandle handle = NULL;
  EXPECT_FALSE(
      PlatformThread::Create(kImpossibleStackSize, &delegate, &handle));
  // A failed Create leaves the handle as the caller set it.
  EXPECT_TRUE(handle == NULL);
  EXPECT_FALSE(PlatformThread::CreateNonJoinable(kImpossibleStackSize,
                                                  &delegate));
  // Long enough that a thread started by mistake would very likely have set ran_ by now.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
  EXPECT_FALSE(delegate.ran_);
}

// SimpleThread ---------------------------------------------------------------

class RecordingSimpleThread : public SimpleThread {
 public:
  explicit RecordingSimpleThread(const std::string& prefix,
                                 const Options& options = Options())
      : SimpleThread(prefix, options), run_count_(0), seen_id_(0) {}

  void Run() override {
    seen_id_ = PlatformThread::CurrentId();
    seen_name_ = PlatformThread::GetName();
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
    // Counting runs lets the test check that Run ran exactly once.
    run_count_++;
  }

  volatile int run_count_;
  PlatformThreadId seen_id_;
  std::string seen_name_;
};

TEST(SimpleThreadTest, RunsUnderPrefixSlashThreadId) {
  RecordingSimpleThread thread("SetupBlockingWorker1");
  EXPECT_FALSE(thread.HasBeenStarted());
  // Before Start there is no identifier and the name is only the prefix.
  EXPECT_EQ(0u, thread.tid());
  EXPECT_EQ("SetupBlockingWorker1", thread.name());

  thread.Start();
  // Start returns only once the thread runs.
  EXPECT_TRUE(thread.HasBeenStarted());
  EXPECT_NE(0u, thread.tid());
  EXPECT_NE(PlatformThread::CurrentId(), thread.tid());
  std::string expected_name =
      "SetupBlockingWorker1/" + IntToString(static_cast<int64_t>(thread.tid()));
  EXPECT_EQ(expected_name, thread.name());
  EXPECT_EQ("SetupBlockingWorker1", thread.name_prefix());

  thread.Join();
  EXPECT_TRUE(thread.HasBeenJoined());
  EXPECT_EQ(1, thread.run_count_);
  EXPECT_EQ(thread.tid(), thread.seen_id_);
  EXPECT_EQ(expected_name, thread.seen_name_);
}

TEST(SimpleThreadTest, FailedStartReturnsAndLeavesItUnstarted) {
  RecordingSimpleThread thread(
      "Unstartable", SimpleThread::Options(kImpossibleStackSize));
  thread.Start();  // must not wait for a thread that never came
  EXPECT_FALSE(thread.HasBeenStarted());
  EXPECT_EQ(0u, thread.tid());
  thread.Join();  // nothing to wait for
  // Join on a thread that never started does not mark it joined.
  EXPECT_FALSE(thread.HasBeenJoined());
  EXPECT_EQ(0, thread.run_count_);
}

}  // namespace
}  // namespace base
