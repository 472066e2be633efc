#include "base/memory/weak_ptr.h"

#include <memory>

#include "base/threading/thread_checker.h"
#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"

using sync_test::TestThread;

namespace base {
namespace {

struct Base {
  virtual ~Base() {}
  int value = 7;
};
struct Derived : Base {};

class Owner {
 public:
  Owner() : weak_factory_(this) {}
  WeakPtrFactory<Owner>& factory() { return weak_factory_; }

 private:
  WeakPtrFactory<Owner> weak_factory_;
};

class SelfOwner : public SupportsWeakPtr<SelfOwner> {};

TEST(WeakPtrTest, NullUntilBoundAndAfterReset) {
  WeakPtr<Owner> empty;
  EXPECT_EQ(NULL, empty.get());

  Owner owner;
  WeakPtr<Owner> ptr = owner.factory().GetWeakPtr();
  EXPECT_EQ(&owner, ptr.get());
  ptr.reset();
  EXPECT_EQ(NULL, ptr.get());
}

// Every weak pointer handed out, and every copy, turns null when the owner
// invalidates them; pointers handed out afterwards work again.
TEST(WeakPtrTest, InvalidationReachesAllCopies) {
  Owner owner;
  WeakPtr<Owner> first = owner.factory().GetWeakPtr();
  WeakPtr<Owner> second = owner.factory().GetWeakPtr();
  WeakPtr<Owner> copy = first;
  EXPECT_TRUE(owner.factory().HasWeakPtrs());

  owner.factory().InvalidateWeakPtrs();
  EXPECT_EQ(NULL, first.get());
  EXPECT_EQ(NULL, second.get());
  EXPECT_EQ(NULL, copy.get());
  EXPECT_FALSE(owner.factory().HasWeakPtrs());

  WeakPtr<Owner> fresh = owner.factory().GetWeakPtr();
  EXPECT_EQ(&owner, fresh.get());
  EXPECT_EQ(NULL, first.get());
}

// Destroying the owner invalidates, for both ways of handing out.
TEST(WeakPtrTest, OwnerDestructionInvalidates) {
  WeakPtr<Owner> from_factory;
  WeakPtr<SelfOwner> from_self;
  {
    Owner owner;
    SelfOwner self;
    from_factory = owner.factory().GetWeakPtr();
    from_self = self.AsWeakPtr();
    EXPECT_EQ(&owner, from_factory.get());
    EXPECT_EQ(&self, from_self.get());
  }
  EXPECT_EQ(NULL, from_factory.get());
  EXPECT_EQ(NULL, from_self.get());
}

TEST(WeakPtrTest, ConvertsToBaseClass) {
  Derived derived;
  WeakPtrFactory<Derived> factory(&derived);
  WeakPtr<Base> base_ptr = factory.GetWeakPtr();
  EXPECT_EQ(static_cast<Base*>(&derived), base_ptr.get());
  EXPECT_EQ(7, base_ptr->value);
  factory.InvalidateWeakPtrs();
  EXPECT_EQ(NULL, base_ptr.get());
}

// Once every weak pointer is gone, the next one starts afresh on the thread
// that asks: there it can be used and invalidated.
TEST(WeakPtrTest, NewFlagAfterAllWeakPointersAreGone) {
  std::unique_ptr<Owner> owner(new Owner);
  {
    WeakPtr<Owner> on_main = owner->factory().GetWeakPtr();
    EXPECT_TRUE(owner->factory().HasWeakPtrs());
  }
  EXPECT_FALSE(owner->factory().HasWeakPtrs());

  TestThread([&] {
    WeakPtr<Owner> on_thread = owner->factory().GetWeakPtr();
    EXPECT_EQ(owner.get(), on_thread.get());
    owner.reset();  // Destroyed on the thread its flag is bound to.
    EXPECT_EQ(NULL, on_thread.get());
  });
}

// The checker answers true only on its thread; detached, it binds to the
// next thread that asks.
TEST(ThreadCheckerTest, BindsToOneThread) {
  ThreadChecker checker;
  EXPECT_TRUE(checker.CalledOnValidThread());
  bool on_other = true;
  TestThread([&] { on_other = checker.CalledOnValidThread(); });
  EXPECT_FALSE(on_other);

  checker.DetachFromThread();
  TestThread([&] { on_other = checker.CalledOnValidThread(); });
  EXPECT_TRUE(on_other);
  EXPECT_FALSE(checker.CalledOnValidThread());
}

}  // namespace
}  // namespace base
