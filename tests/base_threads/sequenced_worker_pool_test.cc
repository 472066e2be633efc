#include "base/threading/sequenced_worker_pool.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/location.h"
#include "base/memory/ref_counted.h"
#include "base/message_loop.h"
#include "base/strings/string_util.h"
#include "base/synchronization/lock.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// What the pool's tasks did, written from any worker.
class Record {
 public:
  Record() : running_(0), max_running_(0) {}

  void Add(int value) {
    AutoLock hold(lock_);
    values_.push_back(value);
  }
  std::vector<int> values() {
    AutoLock hold(lock_);
    return values_;
  }

  void Enter() {
    AutoLock hold(lock_);
    ++running_;
    if (running_ > max_running_) max_running_ = running_;
    names_[PlatformThread::CurrentId()] = PlatformThread::GetName();
  }
  void Leave() {
    AutoLock hold(lock_);
    --running_;
  }
  int running() {
    AutoLock hold(lock_);
    return running_;
  }
  int max_running() {
    AutoLock hold(lock_);
    return max_running_;
  }
  std::map<PlatformThreadId, std::string> names() {
    AutoLock hold(lock_);
    return names_;
  }

 private:
  Lock lock_;
  std::vector<int> values_;
  int running_;
  int max_running_;
  std::map<PlatformThreadId, std::string> names_;
};

void AddValue(Record* record, int value) { record->Add(value); }

void SleepThenAdd(Record* record, int value, int sleep_ms) {
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(sleep_ms));
  record->Add(value);
}

void BlockUntilReleased(Record* record, WaitableEvent* release) {
  record->Enter();
  release->TimedWait(TimeDelta::FromSeconds(30));
  record->Leave();
}

void DoNothing() {}

// Each pool needs a loop on the thread that creates it.
class SequencedWorkerPoolTest : public testing::Test {
 protected:
  MessageLoop loop_;
};

TEST_F(SequencedWorkerPoolTest, OneWorkerRunsTasksInPostingOrder) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(1, "Order"));
  std::vector<int> expected;
  Record record;
  for (int i = 0; i < 20; ++i) {
    expected.push_back(i);
    // Uneven durations: order must not depend on them.
    EXPECT_TRUE(pool->PostTask(FROM_HERE,
                               Bind(&SleepThenAdd, &record, i, (i % 3) * 3)));
  }
  pool->Shutdown();
  EXPECT_EQ(expected, record.values());
}

// Waits (bounded) until |later| has run; records whether it had.
void WaitForLaterTask(Record* record, WaitableEvent* later_done) {
  record->Add(later_done->TimedWait(TimeDelta::FromSeconds(30)) ? 1 : 0);
}

void SignalEvent(WaitableEvent* event) { event->Signal(); }

TEST_F(SequencedWorkerPoolTest, LaterTaskMayFinishFirstOnAnotherWorker) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(3, "Pair"));
  Record record;
  WaitableEvent later_done(true, false);
  // The first task waits for the second, which a second worker runs. (Not
  // once shutdown has begun: then no further worker is started.)
  pool->PostTask(FROM_HERE, Bind(&WaitForLaterTask, &record, &later_done));
  pool->PostTask(FROM_HERE, Bind(&SignalEvent, &later_done));
  EXPECT_TRUE(later_done.TimedWait(TimeDelta::FromSeconds(30)));
  pool->Shutdown();
  EXPECT_EQ(std::vector<int>(1, 1), record.values());
}

// Posts two blocking tasks from each thread it runs on.
class BlockingPoster : public PlatformThread::Delegate {
 public:
  BlockingPoster(SequencedWorkerPool* pool, Record* record,
                 WaitableEvent* release)
      : pool_(pool), record_(record), release_(release) {}
  void ThreadBody() override {
    for (int i = 0; i < 2; ++i)
      pool_->PostTask(FROM_HERE, Bind(&BlockUntilReleased, record_, release_));
  }

 private:
  SequencedWorkerPool* pool_;
  Record* record_;
  WaitableEvent* release_;
};

TEST_F(SequencedWorkerPoolTest, AtMostMaxWorkersNamedByNumber) {
  scoped_refptr<SequencedWorkerPool> pool(
      new SequencedWorkerPool(3, "SetupBlocking"));
  Record record;
  WaitableEvent release(true, false);
  // Posts from several threads at once, so that several of them find a
  // worker missing at the same moment.
  BlockingPoster poster(pool.get(), &record, &release);
  std::vector<PlatformThreadHandle> posters(5, NULL);
  for (PlatformThreadHandle& handle : posters)
    ASSERT_TRUE(PlatformThread::Create(0, &poster, &handle));
  for (PlatformThreadHandle handle : posters) PlatformThread::Join(handle);

  DWORD start = GetTickCount();
  while (record.running() < 3 && GetTickCount() - start < 30000)
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(5));
  // Give a fourth worker the chance to show up if it were allowed to.
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(200));
  EXPECT_EQ(3, record.running());
  release.Signal();
  pool->Shutdown();

  EXPECT_EQ(3, record.max_running());
  // Workers are numbered 1, 2, 3, one at a time, and each runs under the
  // prefix, "Worker", its number, "/" and its thread identifier.
  std::map<PlatformThreadId, std::string> names = record.names();
  ASSERT_EQ(3u, names.size());
  std::set<std::string> expected_names, actual_names;
  for (const auto& entry : names) {
    actual_names.insert(entry.second);
    const std::string prefix = "SetupBlockingWorker";
    const std::string suffix =
        "/" + IntToString(static_cast<int64_t>(entry.first));
    ASSERT_GT(entry.second.size(), prefix.size()) << entry.second;
    expected_names.insert(prefix + entry.second[prefix.size()] + suffix);
  }
  EXPECT_EQ(expected_names, actual_names);
  std::set<char> numbers;
  for (const std::string& name : actual_names)
    numbers.insert(name[std::string("SetupBlockingWorker").size()]);
  EXPECT_EQ(std::set<char>({'1', '2', '3'}), numbers);
}

// Keeps posting until the pool refuses; records whether it did.
void PostUntilRefused(SequencedWorkerPool* pool, Record* record) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < 30000) {
    if (!pool->PostTask(FROM_HERE, Bind(&DoNothing))) {
      record->Add(1);
      return;
    }
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
  }
  record->Add(0);
}

TEST_F(SequencedWorkerPoolTest, PostsAreRefusedOnceShutdownBegan) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(2, "Refuse"));
  Record during;
  pool->PostTask(FROM_HERE, Bind(&PostUntilRefused, pool.get(), &during));
  pool->Shutdown();  // waits for the task, which sees the refusal
  EXPECT_EQ(std::vector<int>(1, 1), during.values());

  Record after;
  EXPECT_FALSE(pool->PostTask(FROM_HERE, Bind(&AddValue, &after, 1)));
  EXPECT_FALSE(pool->PostDelayedTask(FROM_HERE, Bind(&AddValue, &after, 2),
                                     static_cast<int64_t>(5)));
  EXPECT_FALSE(pool->PostDelayedTask(FROM_HERE, Bind(&AddValue, &after, 3),
                                     TimeDelta::FromMilliseconds(5)));
  PlatformThread::Sleep(TimeDelta::FromMilliseconds(50));
  EXPECT_TRUE(after.values().empty());
}

TEST_F(SequencedWorkerPoolTest, EmptyTasksAreRefused) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(1, "Empty"));
  EXPECT_FALSE(pool->PostTask(FROM_HERE, Closure()));
  EXPECT_FALSE(pool->PostDelayedTask(FROM_HERE, Closure(),
                                     static_cast<int64_t>(0)));
  EXPECT_FALSE(pool->PostDelayedTask(FROM_HERE, Closure(), TimeDelta()));
  // The pool still works and shuts down normally.
  Record record;
  EXPECT_TRUE(pool->PostTask(FROM_HERE, Bind(&AddValue, &record, 1)));
  pool->Shutdown();
  EXPECT_EQ(std::vector<int>(1, 1), record.values());
}

TEST_F(SequencedWorkerPoolTest, ShutdownWaitsForRunningAndPendingTasks) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(1, "Wait"));
  Record record;
  pool->PostTask(FROM_HERE, Bind(&SleepThenAdd, &record, 0, 300));
  for (int i = 1; i <= 5; ++i)
    pool->PostTask(FROM_HERE, Bind(&AddValue, &record, i));
  pool->Shutdown();
  EXPECT_EQ(std::vector<int>({0, 1, 2, 3, 4, 5}), record.values());
  pool->Shutdown();  // a second call returns at once
}

TEST_F(SequencedWorkerPoolTest, ShutdownWithoutTasksReturnsAtOnce) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(3, "Idle"));
  DWORD start = GetTickCount();
  pool->Shutdown();
  EXPECT_LT(GetTickCount() - start, 2000u);
  EXPECT_FALSE(pool->PostTask(FROM_HERE, Bind(&DoNothing)));
}

TEST_F(SequencedWorkerPoolTest, DelayedPostRunsWithoutDelay) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(1, "Delay"));
  Record record;
  // Delays are ignored: the delayed tasks keep their place in the queue.
  EXPECT_TRUE(pool->PostDelayedTask(FROM_HERE, Bind(&AddValue, &record, 1),
                                    static_cast<int64_t>(5)));
  EXPECT_TRUE(pool->PostDelayedTask(FROM_HERE, Bind(&AddValue, &record, 2),
                                    TimeDelta::FromMilliseconds(5)));
  EXPECT_TRUE(pool->PostTask(FROM_HERE, Bind(&AddValue, &record, 3)));
  pool->Shutdown();
  EXPECT_EQ(std::vector<int>({1, 2, 3}), record.values());
}

void RecordRunsOnPool(SequencedWorkerPool* pool, Record* record) {
  record->Add(pool->RunsTasksOnCurrentThread() ? 1 : 0);
}

TEST_F(SequencedWorkerPoolTest, RunsTasksOnCurrentThreadOnlyOnWorkers) {
  scoped_refptr<SequencedWorkerPool> pool(new SequencedWorkerPool(2, "Where"));
  EXPECT_FALSE(pool->RunsTasksOnCurrentThread());
  Record record;
  pool->PostTask(FROM_HERE, Bind(&RecordRunsOnPool, pool.get(), &record));
  pool->Shutdown();
  EXPECT_EQ(std::vector<int>(1, 1), record.values());
  EXPECT_FALSE(pool->RunsTasksOnCurrentThread());
}

// A pool that tells where it was deleted.
class ProbedPool : public SequencedWorkerPool {
 public:
  ProbedPool(volatile PlatformThreadId* deleted_on)
      : SequencedWorkerPool(1, "Probed"), deleted_on_(deleted_on) {}

 private:
  ~ProbedPool() override { *deleted_on_ = PlatformThread::CurrentId(); }
  volatile PlatformThreadId* deleted_on_;
};

// Hands out a handle to the worker it runs on, then waits for |go|.
void HoldWorker(HANDLE* worker, WaitableEvent* started, WaitableEvent* go) {
  *worker = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
  started->Signal();
  go->TimedWait(TimeDelta::FromSeconds(30));
}

class ShutdownCaller : public PlatformThread::Delegate {
 public:
  explicit ShutdownCaller(SequencedWorkerPool* pool) : pool_(pool) {}
  void ThreadBody() override { pool_->Shutdown(); }

 private:
  SequencedWorkerPool* pool_;
};

TEST_F(SequencedWorkerPoolTest, LastReleaseOnAWorkerDeletesOnTheCreatingLoop) {
  volatile PlatformThreadId deleted_on = 0;
  scoped_refptr<SequencedWorkerPool> pool(new ProbedPool(&deleted_on));
  SequencedWorkerPool* raw_pool = pool.get();

  HANDLE worker = NULL;
  WaitableEvent started(true, false);
  WaitableEvent go(true, false);
  pool->PostTask(FROM_HERE, Bind(&HoldWorker, &worker, &started, &go));
  ASSERT_TRUE(started.TimedWait(TimeDelta::FromSeconds(30)));

  // Shut down from a helper thread (this one must stay free), wait until
  // the pool refuses posts, then let go of this thread's reference: the
  // worker now holds the last one.
  ShutdownCaller caller(raw_pool);
  PlatformThreadHandle caller_handle = NULL;
  ASSERT_TRUE(PlatformThread::Create(0, &caller, &caller_handle));
  DWORD start = GetTickCount();
  while (pool->PostTask(FROM_HERE, Bind(&DoNothing)) &&
         GetTickCount() - start < 30000) {
    PlatformThread::Sleep(TimeDelta::FromMilliseconds(2));
  }
  pool = NULL;
  EXPECT_EQ(0u, deleted_on);

  go.Signal();
  PlatformThread::Join(caller_handle);
  ASSERT_TRUE(worker != NULL);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(worker, 30000));
  CloseHandle(worker);
  // The worker has ended without deleting the pool...
  EXPECT_EQ(0u, deleted_on);

  // ...which this thread's loop does.
  loop_.PostTask(FROM_HERE, Bind(&QuitCurrentLoop));
  loop_.Run();
  EXPECT_EQ(PlatformThread::CurrentId(), deleted_on);
}

}  // namespace
}  // namespace base
