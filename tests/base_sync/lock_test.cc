#include "base/synchronization/lock.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"

using sync_test::TestThread;
using sync_test::WaitUntil;

namespace base {
namespace {

// Several threads doing a non-atomic read-modify-write under the lock lose
// no update.
TEST(LockTest, ExcludesOtherThreads) {
  Lock lock;
  volatile int counter = 0;
  const int kThreads = 4;
  const int kIncrements = 20000;
  {
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back(new TestThread([&] {
        for (int i = 0; i < kIncrements; ++i) {
          AutoLock auto_lock(lock);
          int value = counter;
          if ((i & 0xff) == 0) ::Sleep(0);  // Invite a switch mid-update.
          counter = value + 1;
        }
      }));
    }
  }
  EXPECT_EQ(kThreads * kIncrements, counter);
}

// Try fails while another thread holds the lock and succeeds once it is
// free; the owner itself may take the lock again.
TEST(LockTest, TryAndReentry) {
  Lock lock;
  lock.Acquire();
  EXPECT_TRUE(lock.Try());  // Re-entrant for the owner.
  lock.Release();

  bool taken_while_held = true;
  TestThread([&] {
    taken_while_held = lock.Try();
    if (taken_while_held) lock.Release();
  });
  EXPECT_FALSE(taken_while_held);
  lock.Release();

  bool taken_when_free = false;
  TestThread([&] {
    taken_when_free = lock.Try();
    if (taken_when_free) lock.Release();
  });
  EXPECT_TRUE(taken_when_free);
}

// AutoUnlock gives the lock away for its scope and takes it back after.
TEST(LockTest, AutoUnlockReleasesForTheScope) {
  Lock lock;
  volatile LONG other_has_it = 0;
  volatile LONG may_release = 0;
  AutoLock auto_lock(lock);
  {
    TestThread other([&] {
      AutoLock inner(lock);
      ::InterlockedExchange(&other_has_it, 1);
      WaitUntil([&] { return may_release != 0; });
    });
    {
      AutoUnlock unlock(lock);
      EXPECT_TRUE(WaitUntil([&] { return other_has_it != 0; }));
      ::InterlockedExchange(&may_release, 1);
    }
    // Back in the lock: the other thread has released it again.
    EXPECT_TRUE(other.Join());
  }
  bool taken_by_third = true;
  TestThread([&] {
    taken_by_third = lock.Try();
    if (taken_by_third) lock.Release();
  });
  EXPECT_FALSE(taken_by_third);
}

}  // namespace
}  // namespace base
