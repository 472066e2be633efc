#include "base/synchronization/condition_variable.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"
#include "tests/support/import_slot.h"

using sync_test::NowMicroseconds;
using sync_test::TestThread;
using sync_test::WaitUntil;

// The import slots through which the program calls these two functions.
extern "C" void* lumo_test_imp_set_event asm("__imp__SetEvent@4");
extern "C" void* lumo_test_imp_wait_for_single_object
    asm("__imp__WaitForSingleObject@8");

namespace base {
namespace {

typedef BOOL(WINAPI* SetEventFunc)(HANDLE);
typedef DWORD(WINAPI* WaitForSingleObjectFunc)(HANDLE, DWORD);

// Records, while it lives, which handle each thread waits on and in which
// order events are set, by redirecting the program's import slots. The
// order in which waiters are woken is decided by these calls; which woken
// thread then runs first is up to the scheduler.
class EventCallRecorder {
 public:
  struct Wait {
    DWORD thread_id;
    HANDLE handle;
  };

  EventCallRecorder() {
    static bool initialized = false;
    if (!initialized) {
      ::InitializeCriticalSection(&lock_);
      initialized = true;
    }
    {
      Locked locked;
      sets_.clear();
      waits_.clear();
    }
    set_event_slot_.reset(new test_support::ScopedImportSlot(
        &lumo_test_imp_set_event, &HookSetEvent, &real_set_event_));
    wait_slot_.reset(new test_support::ScopedImportSlot(
        &lumo_test_imp_wait_for_single_object, &HookWaitForSingleObject,
        &real_wait_));
  }

  // The handles |thread_id| waited on, in order.
  std::vector<HANDLE> WaitsOf(DWORD thread_id) const {
    Locked locked;
    std::vector<HANDLE> result;
    for (const Wait& wait : waits_)
      if (wait.thread_id == thread_id) result.push_back(wait.handle);
    return result;
  }

  // The handles set, in order, restricted to |interesting|.
  std::vector<HANDLE> SetsAmong(const std::vector<HANDLE>& interesting) const {
    Locked locked;
    std::vector<HANDLE> result;
    for (HANDLE handle : sets_)
      if (std::find(interesting.begin(), interesting.end(), handle) !=
          interesting.end())
        result.push_back(handle);
    return result;
  }

 private:
  struct Locked {
    Locked() { ::EnterCriticalSection(&lock_); }
    ~Locked() { ::LeaveCriticalSection(&lock_); }
  };

  static BOOL WINAPI HookSetEvent(HANDLE handle) {
    {
      Locked locked;
      sets_.push_back(handle);
    }
    return real_set_event_(handle);
  }

  static DWORD WINAPI HookWaitForSingleObject(HANDLE handle, DWORD ms) {
    {
      Locked locked;
      waits_.push_back(Wait{::GetCurrentThreadId(), handle});
    }
    return real_wait_(handle, ms);
  }

  std::unique_ptr<test_support::ScopedImportSlot> set_event_slot_;
  std::unique_ptr<test_support::ScopedImportSlot> wait_slot_;
  static CRITICAL_SECTION lock_;
  static SetEventFunc real_set_event_;
  static WaitForSingleObjectFunc real_wait_;
  static std::vector<HANDLE> sets_;
  static std::vector<Wait> waits_;
};

CRITICAL_SECTION EventCallRecorder::lock_;
SetEventFunc EventCallRecorder::real_set_event_;
WaitForSingleObjectFunc EventCallRecorder::real_wait_;
std::vector<HANDLE> EventCallRecorder::sets_;
std::vector<EventCallRecorder::Wait> EventCallRecorder::waits_;

// A user lock, a condition variable and numbered waiter threads that each
// wait once and then note that they woke.
class ConditionVariableTest : public testing::Test {
 protected:
  ConditionVariableTest() : cv_(new ConditionVariable(&lock_)) {}
  // Lets waiters left behind by a failed test end before the joins.
  ~ConditionVariableTest() override { cv_->Broadcast(); }

  // Starts waiter |number| and returns once it is inside the wait: it
  // notes that it is waiting under the user lock, which it only gives up
  // inside Wait, after it joined the waiting list.
  void StartWaiter(int number) {
    waiters_.emplace_back(new TestThread([this, number] {
      AutoLock auto_lock(lock_);
      waiting_.push_back(number);
      cv_->Wait();
      woken_.push_back(number);  // The user lock is held again here.
    }));
    ASSERT_TRUE(WaitUntil([&] {
      AutoLock auto_lock(lock_);
      return std::find(waiting_.begin(), waiting_.end(), number) !=
             waiting_.end();
    }));
  }

  std::vector<int> Woken() {
    AutoLock auto_lock(lock_);
    return woken_;
  }

  bool WaitForWoken(size_t count) {
    return WaitUntil([&] { return Woken().size() >= count; });
  }

  Lock lock_;
  std::unique_ptr<ConditionVariable> cv_;
  std::vector<int> waiting_;
  std::vector<int> woken_;
  std::vector<std::unique_ptr<TestThread>> waiters_;
};

// Signal wakes the most recent waiter only; the next Signal the one before.
TEST_F(ConditionVariableTest, SignalWakesMostRecentWaiter) {
  StartWaiter(1);
  StartWaiter(2);

  cv_->Signal();
  ASSERT_TRUE(WaitForWoken(1));
  ::Sleep(100);
  EXPECT_EQ(std::vector<int>({2}), Woken());

  cv_->Signal();
  ASSERT_TRUE(WaitForWoken(2));
  EXPECT_EQ(std::vector<int>({2, 1}), Woken());

  cv_->Signal();  // Nobody waits: nothing happens.
}

// Broadcast wakes every waiter, setting the longest-waiting one's event
// first.
TEST_F(ConditionVariableTest, BroadcastWakesAllOldestFirst) {
  EventCallRecorder recorder;
  StartWaiter(1);
  StartWaiter(2);
  StartWaiter(3);

  cv_->Broadcast();
  ASSERT_TRUE(WaitForWoken(3));
  std::vector<int> woken = Woken();
  std::sort(woken.begin(), woken.end());
  EXPECT_EQ(std::vector<int>({1, 2, 3}), woken);

  std::vector<HANDLE> handles;
  for (const std::unique_ptr<TestThread>& waiter : waiters_) {
    std::vector<HANDLE> waits = recorder.WaitsOf(waiter->id());
    ASSERT_EQ(1u, waits.size());
    handles.push_back(waits[0]);
  }
  EXPECT_NE(handles[0], handles[1]);
  EXPECT_NE(handles[1], handles[2]);
  EXPECT_EQ(handles, recorder.SetsAmong(handles));
}

// A timed wait ends at its time, holding the user lock again; the next wait
// reuses the event of the finished one.
TEST_F(ConditionVariableTest, TimedWaitTimesOutAndRecyclesItsEvent) {
  EventCallRecorder recorder;
  long long waited = 0;
  volatile LONG first_wait_over = 0;
  volatile LONG checked = 0;
  TestThread waiter([&] {
    AutoLock auto_lock(lock_);
    long long start = NowMicroseconds();
    cv_->TimedWait(TimeDelta::FromMilliseconds(30));
    waited = NowMicroseconds() - start;
    ::InterlockedExchange(&first_wait_over, 1);
    WaitUntil([&] { return checked != 0; });
    cv_->TimedWait(TimeDelta::FromMilliseconds(1));
  });
  ASSERT_TRUE(WaitUntil([&] { return first_wait_over != 0; }));
  const bool lock_held_after_wait = !lock_.Try();
  if (!lock_held_after_wait) lock_.Release();
  ::InterlockedExchange(&checked, 1);
  ASSERT_TRUE(waiter.Join());
  EXPECT_GE(waited, 29000);
  EXPECT_LT(waited, 10000000);
  EXPECT_TRUE(lock_held_after_wait);

  std::vector<HANDLE> waits = recorder.WaitsOf(waiter.id());
  ASSERT_EQ(2u, waits.size());
  EXPECT_EQ(waits[0], waits[1]);
}

// Destroying the variable while a thread waits in it wakes the thread, and
// the destructor returns only once the waiter is done with the variable:
// its memory is scribbled over right after.
TEST_F(ConditionVariableTest, DestructionWakesWaiterFirst) {
  alignas(ConditionVariable) static char storage[sizeof(ConditionVariable)];
  ConditionVariable* cv = new (storage) ConditionVariable(&lock_);
  volatile LONG in_wait = 0;
  volatile LONG returned = 0;
  TestThread waiter([&] {
    AutoLock auto_lock(lock_);
    ::InterlockedExchange(&in_wait, 1);
    cv->Wait();
    ::InterlockedExchange(&returned, 1);
  });
  ASSERT_TRUE(WaitUntil([&] {
    AutoLock auto_lock(lock_);
    return in_wait != 0;
  }));

  cv->~ConditionVariable();
  memset(storage, 0xDD, sizeof(storage));

  EXPECT_TRUE(waiter.Join());
  EXPECT_EQ(1, returned);
}

// Producers and consumers sharing a count: with plain and short timed waits
// mixed, every item is consumed and every consumer ends.
TEST_F(ConditionVariableTest, ProducersAndConsumersLoseNoWakeup) {
  const int kConsumers = 4;
  const int kItems = 3000;
  int available = 0;
  int consumed = 0;
  bool done = false;
  {
    std::vector<std::unique_ptr<TestThread>> consumers;
    for (int c = 0; c < kConsumers; ++c) {
      consumers.emplace_back(new TestThread([&, c] {
        AutoLock auto_lock(lock_);
        for (int round = 0;; ++round) {
          while (available == 0 && !done) {
            if ((round + c) % 2)
              cv_->Wait();
            else
              cv_->TimedWait(TimeDelta::FromMilliseconds(1));
          }
          if (available == 0) return;  // Done and drained.
          --available;
          ++consumed;
        }
      }));
    }
    for (int i = 0; i < kItems; ++i) {
      AutoLock auto_lock(lock_);
      ++available;
      cv_->Signal();
    }
    {
      AutoLock auto_lock(lock_);
      done = true;
      cv_->Broadcast();
    }
  }
  EXPECT_EQ(kItems, consumed);
  EXPECT_EQ(0, available);
}

}  // namespace
}  // namespace base
