#include "base/synchronization/waitable_event.h"

#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"

using sync_test::NowMicroseconds;
using sync_test::TestThread;

namespace base {
namespace {

// How each kind of event answers two checks in a row after one Signal.
TEST(WaitableEventTest, ResetKinds) {
  struct Case {
    bool manual_reset;
    bool initially_signaled;
    bool signal;
    bool first_check;
    bool second_check;
  } const cases[] = {
      {true, false, false, false, false},
      {true, true, false, true, true},    // Manual: stays signalled.
      {true, false, true, true, true},
      {false, false, false, false, false},
      {false, true, false, true, false},  // Auto: a wait consumes it.
      {false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual=" << c.manual_reset
                                    << " initial=" << c.initially_signaled
                                    << " signal=" << c.signal);
    WaitableEvent event(c.manual_reset, c.initially_signaled);
    if (c.signal) event.Signal();
    EXPECT_EQ(c.first_check, event.IsSet());
    EXPECT_EQ(c.second_check,
              event.TimedWait(TimeDelta::FromMicroseconds(0)));
  }
}

TEST(WaitableEventTest, ResetClearsManualEvent) {
  WaitableEvent event(true, true);
  event.Reset();
  EXPECT_FALSE(event.IsSet());
  event.Signal();
  event.Wait();  // Returns at once.
  EXPECT_TRUE(event.IsSet());
}

// A started millisecond is waited in full: 1 microsecond is not a poll.
TEST(WaitableEventTest, TimedWaitRoundsUpToWholeMilliseconds) {
  WaitableEvent event(true, false);
  long long start = NowMicroseconds();
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMicroseconds(1)));
  long long waited = NowMicroseconds() - start;
  EXPECT_GE(waited, 500);  // About 1 ms; a poll returns in microseconds.
  EXPECT_LT(waited, 5000000);

  start = NowMicroseconds();
  EXPECT_FALSE(event.TimedWait(TimeDelta::FromMilliseconds(30)));
  waited = NowMicroseconds() - start;
  EXPECT_GE(waited, 29000);
  EXPECT_LT(waited, 5000000);
}

// Times outside the 32-bit millisecond range: negative does not wait at
// all, huge waits without limit (a helper thread signals after a while).
TEST(WaitableEventTest, TimedWaitOutOfRangeTimes) {
  {
    WaitableEvent event(false, false);
    WaitableEvent done(true, false);
    // Ends a wait that wrongly turned into an endless one.
    TestThread safety([&] {
      if (!done.TimedWait(TimeDelta::FromSeconds(5))) event.Signal();
    });
    long long start = NowMicroseconds();
    EXPECT_FALSE(event.TimedWait(TimeDelta::FromSeconds(-1)));
    EXPECT_LT(NowMicroseconds() - start, 4000000);
    done.Signal();
  }
  {
    WaitableEvent event(false, false);
    TestThread signaller([&] {
      ::Sleep(50);
      event.Signal();
    });
    // Sixty days: beyond what a DWORD of milliseconds holds.
    EXPECT_TRUE(event.TimedWait(TimeDelta::FromSeconds(60LL * 24 * 3600)));
  }
}

TEST(WaitableEventTest, SignalFromAnotherThreadEndsWait) {
  WaitableEvent ready(false, false);
  WaitableEvent go(false, false);
  volatile LONG woken = 0;
  TestThread waiter([&] {
    ready.Signal();
    go.Wait();
    ::InterlockedExchange(&woken, 1);
  });
  ready.Wait();
  EXPECT_FALSE(ready.IsSet());  // Auto-reset: consumed by the wait.
  ::Sleep(20);
  EXPECT_EQ(0, woken);
  go.Signal();
  EXPECT_TRUE(waiter.Join());
  EXPECT_EQ(1, woken);
}

}  // namespace
}  // namespace base
