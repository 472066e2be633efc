/*
 * Tests TimeDelta's millisecond conversions, rounding up and truncating, against microsecond
 * inputs. It checks that AdvanceTickClock folds 32-bit wrapping readings into a growing 64-bit
 * millisecond count kept in a state struct. TickTime arithmetic is checked on its microsecond
 * internal value and on real Now() readings.
 */
#include "base/time.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <windows.h>

namespace {

TEST(TimeTest, MillisecondsRoundUp) {
  struct Case {
    int64_t us;
    int64_t rounded_up_ms;
    int64_t truncated_ms;
  };
  // 1001 us rounds up to 2 ms but truncates to 1. 0 stays 0 both ways. The last row is beyond 32
  // bits.
  const Case kCases[] = {
      {0, 0, 0},       {1, 1, 0},       {999, 1, 0},    {1000, 1, 1},
      {1001, 2, 1},    {1999, 2, 1},    {2000, 2, 2},   {2001, 3, 2},
      {INT64_C(5000000001), INT64_C(5000001), INT64_C(5000000)},
  };
  for (const Case& c : kCases) {
    const base::TimeDelta d = base::TimeDelta::FromMicroseconds(c.us);
    EXPECT_EQ(c.rounded_up_ms, d.InMillisecondsRoundedUp()) << c.us;
    EXPECT_EQ(c.truncated_ms, d.InMilliseconds()) << c.us;
  }
  EXPECT_EQ(3000, base::TimeDelta::FromMilliseconds(3).InMicroseconds());
  EXPECT_EQ(2000000, base::TimeDelta::FromSeconds(2).InMicroseconds());
}

TEST(TimeTest, TickClockFoldsInRollover) {
  // Each row feeds one reading; the result is the extended millisecond time.
  struct Step {
    uint32_t reading;
    int64_t expected_ms;
  };
  const int64_t k2to32 = INT64_C(0x100000000);
  // A reading lower than the one before counts as one wrap and adds 2^32. An equal reading does
  // not: 100 after 100 stays 100.
  const Step kSteps[] = {
      {100, 100},
      {100, 100},                         // same reading: no wrap
      {0xFFFFFFF0u, 0xFFFFFFF0LL},        // up to the edge
      {0xFFFFFFFFu, 0xFFFFFFFFLL},
      {0x10u, k2to32 + 0x10},             // wrapped once
      {0x20u, k2to32 + 0x20},
      {0xFFFFFFFFu, k2to32 + 0xFFFFFFFFLL},
      {0u, 2 * k2to32},                   // wrapped twice, exactly to 0
      {5u, 2 * k2to32 + 5},
  };
  // Readings must go through one state in order; each row depends on the previous reading.
  base::internal::TickClockState state = {0, 0};
  for (const Step& s : kSteps) {
    EXPECT_EQ(s.expected_ms, base::internal::AdvanceTickClock(&state, s.reading))
        << s.reading;
  }
}

TEST(TimeTest, TickTimeArithmetic) {
  const base::TickTime null_time;
  EXPECT_TRUE(null_time.is_null());

  // The internal value is in microseconds, so adding 3 ms gives 5000 + 3000 = 8000.
  const base::TickTime t = base::TickTime::FromInternalValue(5000);
  const base::TickTime later = t + base::TimeDelta::FromMilliseconds(3);
  EXPECT_FALSE(t.is_null());
  EXPECT_EQ(8000, later.ToInternalValue());
  EXPECT_EQ(3000, (later - t).InMicroseconds());
  EXPECT_EQ(-3000, (t - later).InMicroseconds());
  EXPECT_TRUE(t < later);
  EXPECT_TRUE(later - base::TimeDelta::FromMilliseconds(3) == t);

  // The clock never runs backwards and counts in whole milliseconds.
  const base::TickTime a = base::TickTime::Now();
  ::Sleep(20);
  const base::TickTime b = base::TickTime::Now();
  EXPECT_FALSE(a.is_null());
  // Allows 5 ms of slack below the 20 ms sleep for timer granularity.
  EXPECT_GE((b - a).InMilliseconds(), 15);
  // A whole number of thousands shows Now() counts in milliseconds.
  EXPECT_EQ(0, a.ToInternalValue() % 1000);
}

}  // namespace
