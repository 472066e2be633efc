#include "base/callback.h"

#include <gtest/gtest.h>

#include <string>

#include "base/bind.h"
#include "base/bind_helpers.h"
#include "base/memory/ref_counted.h"

namespace {

int g_calls = 0;
void* g_last_pointer = NULL;

void CountCall() { ++g_calls; }
void TakePointer(void* p) { g_last_pointer = p; }
int StringLength(const std::string& s) { return static_cast<int>(s.size()); }

class Counter {
 public:
  Counter() : value_(0) {}
  virtual ~Counter() {}
  void Increment() { ++value_; }
  void Add(int amount) { value_ += amount; }
  int Get() const { return value_; }
  int Scaled(int factor) const { return value_ * factor; }
  virtual void Bump() { value_ += 100; }

 protected:
  int value_;
};

class DerivedCounter : public Counter {
 public:
  void Bump() override { value_ += 1000; }
};

// Counts its own destruction; held by bind states through scoped_refptr.
class Tracked : public base::RefCountedThreadSafe<Tracked> {
 public:
  explicit Tracked(bool* destroyed) : destroyed_(destroyed) {}

 private:
  friend class base::RefCountedThreadSafe<Tracked>;
  ~Tracked() { *destroyed_ = true; }
  bool* destroyed_;
};

void HoldTracked(const scoped_refptr<Tracked>&) { ++g_calls; }

// A hand-made bind state, to build a Callback around a state that already
// has an owner.
class SharedState : public base::internal::BindStateBase {
 public:
  explicit SharedState(int* runs) : runs_(runs) {}
  static void Invoke(base::internal::BindStateBase* base) {
    ++*static_cast<SharedState*>(base)->runs_;
  }

 private:
  int* runs_;
};

TEST(CallbackTest, NullUntilBoundAndAfterReset) {
  base::Closure empty;
  EXPECT_TRUE(empty.is_null());
  EXPECT_TRUE(empty.Equals(base::Closure()));

  base::Closure cb = base::Bind(&CountCall);
  EXPECT_FALSE(cb.is_null());
  EXPECT_FALSE(cb.Equals(empty));

  cb.Reset();
  EXPECT_TRUE(cb.is_null());
  EXPECT_TRUE(cb.Equals(empty));
}

TEST(CallbackTest, RunsEveryBoundForm) {
  g_calls = 0;
  base::Bind(&CountCall).Run();
  EXPECT_EQ(1, g_calls);

  int target = 0;
  base::Bind(&TakePointer, static_cast<void*>(&target)).Run();
  EXPECT_EQ(&target, g_last_pointer);

  // The bound argument is a copy made at bind time.
  std::string text = "four";
  base::Callback<int(void)> length = base::Bind(&StringLength, text);
  text = "changed";
  EXPECT_EQ(4, length.Run());

  Counter counter;
  base::Bind(&Counter::Increment, base::Unretained(&counter)).Run();
  base::Bind(&Counter::Add, base::Unretained(&counter), 41).Run();
  EXPECT_EQ(42, counter.Get());
  EXPECT_EQ(84, base::Bind(&Counter::Scaled, base::Unretained(&counter), 2).Run());

  // The receiver is unretained: the callback sees later changes to it.
  base::Callback<int(void)> get = base::Bind(&Counter::Get, base::Unretained(&counter));
  counter.Add(8);
  EXPECT_EQ(50, get.Run());
}

TEST(CallbackTest, MethodsDispatchVirtuallyOnDerivedReceivers) {
  DerivedCounter derived;
  base::Bind(&Counter::Bump, base::Unretained(&derived)).Run();
  base::Bind(&Counter::Add, base::Unretained(&derived), 1).Run();
  EXPECT_EQ(1001, derived.Get());
}

TEST(CallbackTest, EqualityIsByBindState) {
  base::Closure a = base::Bind(&CountCall);
  base::Closure copy = a;
  base::Closure assigned;
  assigned = a;
  EXPECT_TRUE(a.Equals(copy));
  EXPECT_TRUE(a.Equals(assigned));

  // Same function, separate bind states.
  base::Closure b = base::Bind(&CountCall);
  EXPECT_FALSE(a.Equals(b));

  // Resetting one copy leaves the others working.
  g_calls = 0;
  copy.Reset();
  a.Run();
  assigned.Run();
  EXPECT_EQ(2, g_calls);
}

TEST(CallbackTest, BoundArgumentsLiveAsLongAsAnyCopy) {
  bool destroyed = false;
  base::Closure first;
  {
    scoped_refptr<Tracked> tracked(new Tracked(&destroyed));
    first = base::Bind(&HoldTracked, tracked);
  }
  EXPECT_FALSE(destroyed);

  base::Closure second = first;
  first.Reset();
  EXPECT_FALSE(destroyed);
  g_calls = 0;
  second.Run();
  EXPECT_EQ(1, g_calls);

  // Assigning over the last copy releases the state too.
  second = base::Bind(&CountCall);
  EXPECT_TRUE(destroyed);
}

TEST(CallbackTest, StateWithAnotherOwnerStillWorks) {
  int runs = 0;
  scoped_refptr<SharedState> owner(new SharedState(&runs));
  {
    base::Closure cb(owner.get(), &SharedState::Invoke);
    cb.Run();
    base::Closure copy = cb;
    copy.Run();
    EXPECT_FALSE(owner->HasOneRef());
  }
  EXPECT_EQ(2, runs);
  // The callbacks gave their references back; the other owner keeps it.
  EXPECT_TRUE(owner->HasOneRef());
}

}  // namespace
