#include "base/lazy_instance.h"

#include <memory>
#include <vector>

#include "base/at_exit.h"
#include "base/memory/singleton.h"
#include "base/synchronization/waitable_event.h"
#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"

using sync_test::TestThread;

namespace base {
namespace {

// Counts its constructions and destructions per Tag; the constructor is
// slow, so that other threads ask while it runs.
template <int Tag>
class Counted {
 public:
  Counted() : finished_(false) {
    ::InterlockedIncrement(&constructed);
    ::Sleep(sleep_ms);
    finished_ = true;
  }
  ~Counted() { ::InterlockedIncrement(&destroyed); }

  bool finished() const { return finished_; }

  static void ResetCounts() { constructed = destroyed = 0; }

  static volatile LONG constructed;
  static volatile LONG destroyed;
  static DWORD sleep_ms;

 private:
  bool finished_;
};
template <int Tag> volatile LONG Counted<Tag>::constructed = 0;
template <int Tag> volatile LONG Counted<Tag>::destroyed = 0;
template <int Tag> DWORD Counted<Tag>::sleep_ms = 0;

typedef Counted<1> Racy;
typedef Counted<2> Plain;
typedef Counted<3> Leaked;
typedef Counted<4> Orphan;
typedef Counted<5> OnHeap;
typedef Counted<6> RacyOnHeap;

LazyInstance<Racy> g_racy = LAZY_INSTANCE_INITIALIZER;
LazyInstance<Plain> g_plain = LAZY_INSTANCE_INITIALIZER;
LazyInstance<Leaked>::Leaky g_leaked = LAZY_INSTANCE_INITIALIZER;
LazyInstance<Orphan> g_orphan = LAZY_INSTANCE_INITIALIZER;

struct alignas(16) Aligned {
  double values[2];
};
LazyInstance<Aligned> g_aligned = LAZY_INSTANCE_INITIALIZER;

// Several threads released at once all ask for the instance; returns what
// each got.
template <typename GetFunction>
std::vector<void*> GetFromThreads(GetFunction get, bool* all_finished) {
  const int kThreads = 4;
  std::vector<void*> results(kThreads);
  bool finished[kThreads] = {};
  WaitableEvent go(true, false);
  {
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back(new TestThread([&, t] {
        go.Wait();
        auto* instance = get();
        results[t] = instance;
        finished[t] = instance->finished();
      }));
    }
    go.Signal();
  }
  *all_finished = true;
  for (bool f : finished) *all_finished = *all_finished && f;
  return results;
}

class LazyInstanceTest : public testing::Test {
 protected:
  AtExitManager exit_manager_;  // Shadows nothing: tests make no other.
};

// Threads racing for a lazy instance or a singleton build one, and every
// one of them gets it only once it is completely built.
TEST_F(LazyInstanceTest, RacingGetBuildsOneInstance) {
  Racy::ResetCounts();
  Racy::sleep_ms = 100;
  bool all_finished = false;
  std::vector<void*> results =
      GetFromThreads([] { return g_racy.Get(); }, &all_finished);
  EXPECT_EQ(1, Racy::constructed);
  EXPECT_TRUE(all_finished);
  for (void* result : results) EXPECT_EQ(g_racy.Get(), result);

  RacyOnHeap::ResetCounts();
  RacyOnHeap::sleep_ms = 100;
  results = GetFromThreads([] { return Singleton<RacyOnHeap>::get(); },
                           &all_finished);
  EXPECT_EQ(1, RacyOnHeap::constructed);
  EXPECT_TRUE(all_finished);
  for (void* result : results) EXPECT_EQ(Singleton<RacyOnHeap>::get(), result);
}

// The at-exit manager destroys a lazy instance; a later Get builds a new
// one in the same place.
TEST_F(LazyInstanceTest, DestroyedAtExitAndRebuiltOnNextGet) {
  Plain::ResetCounts();
  EXPECT_FALSE(g_plain.IsCreated());
  Plain* first = g_plain.Get();
  EXPECT_EQ(first, g_plain.Get());
  EXPECT_EQ(1, Plain::constructed);

  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(1, Plain::destroyed);
  EXPECT_FALSE(g_plain.IsCreated());

  EXPECT_EQ(first, g_plain.Get());
  EXPECT_EQ(2, Plain::constructed);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(2, Plain::destroyed);
}

void GetPlain(void*) { g_plain.Get(); }

// A callback that runs after the instance was destroyed may ask for it
// again: it is rebuilt, and destroyed again before processing ends.
TEST_F(LazyInstanceTest, RebuiltByALaterExitCallback) {
  Plain::ResetCounts();
  AtExitManager::RegisterCallback(&GetPlain, NULL);  // Runs last.
  g_plain.Get();
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(2, Plain::constructed);
  EXPECT_EQ(2, Plain::destroyed);
  EXPECT_FALSE(g_plain.IsCreated());
}

// The leaky kind survives at-exit processing.
TEST_F(LazyInstanceTest, LeakyIsNeverDestroyed) {
  Leaked::ResetCounts();
  Leaked* instance = g_leaked.Get();
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(0, Leaked::destroyed);
  EXPECT_TRUE(g_leaked.IsCreated());
  EXPECT_EQ(instance, g_leaked.Get());
  EXPECT_EQ(1, Leaked::constructed);
}

// Built while no manager exists: it works and is simply never destroyed.
TEST(LazyInstanceWithoutManagerTest, LivesOn) {
  Orphan::ResetCounts();
  Orphan* instance = g_orphan.Get();
  ASSERT_TRUE(instance != NULL);
  {
    AtExitManager manager;
  }
  EXPECT_EQ(0, Orphan::destroyed);
  EXPECT_EQ(instance, g_orphan.Get());
}

TEST_F(LazyInstanceTest, BufferIsAlignedForTheType) {
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(g_aligned.Get()) % alignof(Aligned));
}

// The heap singleton: one object until the at-exit manager deletes it,
// then a new one.
TEST_F(LazyInstanceTest, SingletonDeletedAtExit) {
  OnHeap::ResetCounts();
  OnHeap* first = Singleton<OnHeap>::get();
  EXPECT_EQ(first, Singleton<OnHeap>::get());
  EXPECT_EQ(1, OnHeap::constructed);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(1, OnHeap::destroyed);

  Singleton<OnHeap>::get();
  EXPECT_EQ(2, OnHeap::constructed);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(2, OnHeap::destroyed);
}

}  // namespace
}  // namespace base
