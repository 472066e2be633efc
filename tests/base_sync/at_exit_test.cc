#include "base/at_exit.h"

#include <memory>
#include <vector>

#include "base/bind.h"
#include "base/synchronization/lock.h"
#include "gtest/gtest.h"
#include "tests/base_sync/test_thread.h"

using sync_test::TestThread;

namespace base {
namespace {

// The order in which callbacks ran, as the ids they were given.
std::vector<int> g_ran;
Lock g_ran_lock;

void Record(void* id) {
  AutoLock auto_lock(g_ran_lock);
  g_ran.push_back(*static_cast<int*>(id));
}

void RecordValue(int id) {
  AutoLock auto_lock(g_ran_lock);
  g_ran.push_back(id);
}

int kIds[] = {0, 1, 2, 3, 4, 5};

// Registers callback 3 while it runs.
void RecordAndRegisterThree(void* id) {
  Record(id);
  AtExitManager::RegisterCallback(&Record, &kIds[3]);
}

class AtExitManagerTest : public testing::Test {
 protected:
  AtExitManagerTest() { g_ran.clear(); }
};

// Last in, first out, for plain functions and bound callbacks alike; the
// stack is empty afterwards.
TEST_F(AtExitManagerTest, RunsNewestFirst) {
  AtExitManager manager;
  AtExitManager::RegisterCallback(&Record, &kIds[1]);
  AtExitManager::RegisterTask(Bind(&RecordValue, 2));
  AtExitManager::RegisterCallback(&Record, &kIds[3]);

  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(std::vector<int>({3, 2, 1}), g_ran);

  AtExitManager::ProcessCallbacksNow();  // Nothing left to run.
  EXPECT_EQ(3u, g_ran.size());
}

// A callback registered while callbacks run is run next, before the older
// ones, and exactly once.
TEST_F(AtExitManagerTest, CallbackRegisteredDuringProcessingRunsNext) {
  {
    AtExitManager manager;
    AtExitManager::RegisterCallback(&Record, &kIds[1]);
    AtExitManager::RegisterCallback(&RecordAndRegisterThree, &kIds[2]);
  }  // The destructor processes.
  EXPECT_EQ(std::vector<int>({2, 3, 1}), g_ran);
}

// A newer manager shadows the older one until it is destroyed.
TEST_F(AtExitManagerTest, ManagersShadowEachOther) {
  {
    AtExitManager outer;
    AtExitManager::RegisterCallback(&Record, &kIds[1]);
    {
      AtExitManager inner;
      AtExitManager::RegisterCallback(&Record, &kIds[2]);
    }
    EXPECT_EQ(std::vector<int>({2}), g_ran);
    AtExitManager::RegisterCallback(&Record, &kIds[3]);
  }
  EXPECT_EQ(std::vector<int>({2, 3, 1}), g_ran);
}

// Without a manager, registration is dropped and processing does nothing;
// a manager made later does not run the dropped callback.
TEST_F(AtExitManagerTest, WithoutManagerNothingIsKept) {
  AtExitManager::RegisterCallback(&Record, &kIds[4]);
  AtExitManager::RegisterTask(Bind(&RecordValue, 5));
  AtExitManager::ProcessCallbacksNow();
  {
    AtExitManager manager;
  }
  EXPECT_TRUE(g_ran.empty());
}

// Registration from several threads at once loses nothing; each thread's
// callbacks run in the reverse of its own order.
TEST_F(AtExitManagerTest, ConcurrentRegistration) {
  const int kThreads = 4;
  const int kPerThread = 200;
  AtExitManager manager;
  {
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back(new TestThread([t] {
        for (int i = 0; i < kPerThread; ++i)
          AtExitManager::RegisterTask(Bind(&RecordValue, t * 1000 + i));
      }));
    }
  }
  AtExitManager::ProcessCallbacksNow();
  ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), g_ran.size());
  std::vector<int> last_seen(kThreads, kPerThread);
  for (int id : g_ran) {
    int thread = id / 1000, index = id % 1000;
    EXPECT_EQ(last_seen[thread] - 1, index) << "thread " << thread;
    last_seen[thread] = index;
  }
}

}  // namespace
}  // namespace base
