#ifndef BASE_TIME_H_
#define BASE_TIME_H_

#include <stdint.h>

namespace base {

// A signed span of time in microseconds.
class TimeDelta {
 public:
  TimeDelta() : delta_(0) {}

  static TimeDelta FromMicroseconds(int64_t us) { return TimeDelta(us); }
  static TimeDelta FromMilliseconds(int64_t ms) { return TimeDelta(ms * 1000); }
  static TimeDelta FromSeconds(int64_t s) { return TimeDelta(s * 1000000); }

  int64_t InMicroseconds() const { return delta_; }
  // Truncates toward zero.
  int64_t InMilliseconds() const { return delta_ / 1000; }
  // A started millisecond counts as a whole one: (us + 999) / 1000.
  int64_t InMillisecondsRoundedUp() const { return (delta_ + 999) / 1000; }

  TimeDelta operator+(TimeDelta other) const { return TimeDelta(delta_ + other.delta_); }
  TimeDelta operator-(TimeDelta other) const { return TimeDelta(delta_ - other.delta_); }
  TimeDelta& operator+=(TimeDelta other) { delta_ += other.delta_; return *this; }
  TimeDelta& operator-=(TimeDelta other) { delta_ -= other.delta_; return *this; }
  TimeDelta operator-() const { return TimeDelta(-delta_); }

  bool operator==(TimeDelta other) const { return delta_ == other.delta_; }
  bool operator!=(TimeDelta other) const { return delta_ != other.delta_; }
  bool operator<(TimeDelta other) const { return delta_ < other.delta_; }
  bool operator<=(TimeDelta other) const { return delta_ <= other.delta_; }
  bool operator>(TimeDelta other) const { return delta_ > other.delta_; }
  bool operator>=(TimeDelta other) const { return delta_ >= other.delta_; }

 private:
  explicit TimeDelta(int64_t delta_us) : delta_(delta_us) {}
  int64_t delta_;
};

// A point in time in microseconds, built from the system's millisecond tick
// count with its 49.7-day rollover folded in. Zero means "no time" (null).
class TickTime {
 public:
  TickTime() : ticks_(0) {}

  // Reads the millisecond clock (timeGetTime), extending it past rollover.
  static TickTime Now();

  static TickTime FromInternalValue(int64_t us) { return TickTime(us); }
  int64_t ToInternalValue() const { return ticks_; }

  bool is_null() const { return ticks_ == 0; }

  TickTime operator+(TimeDelta delta) const {
    return TickTime(ticks_ + delta.InMicroseconds());
  }
  TickTime operator-(TimeDelta delta) const {
    return TickTime(ticks_ - delta.InMicroseconds());
  }
  TimeDelta operator-(TickTime other) const {
    return TimeDelta::FromMicroseconds(ticks_ - other.ticks_);
  }

  bool operator==(TickTime other) const { return ticks_ == other.ticks_; }
  bool operator!=(TickTime other) const { return ticks_ != other.ticks_; }
  bool operator<(TickTime other) const { return ticks_ < other.ticks_; }
  bool operator<=(TickTime other) const { return ticks_ <= other.ticks_; }
  bool operator>(TickTime other) const { return ticks_ > other.ticks_; }
  bool operator>=(TickTime other) const { return ticks_ >= other.ticks_; }

 private:
  explicit TickTime(int64_t us) : ticks_(us) {}
  int64_t ticks_;
};

namespace internal {
// The rollover arithmetic of TickTime::Now, given a raw 32-bit reading and
// the clock state. Exposed for tests.
struct TickClockState {
  uint32_t last_seen;
  int64_t rollover_ms;
};
int64_t AdvanceTickClock(TickClockState* state, uint32_t now_ms);
}  // namespace internal

}  // namespace base

#endif  // BASE_TIME_H_
