/*
 * Checks SetupThread's identifiers and posting rules, the message loop proxy that follows a thread
 * by identifier, and SetupMainLoop's lifetime and thread start and stop order. Most tests derive
 * from SetupRuntimeTest and use RunOn to run a probe on a chosen thread, where FactsOfThisThread
 * records what that thread looks like from inside. SetupMainLoopTest builds its own SetupMainLoop
 * so it can observe the state before StartMainLoop and after destruction. Ordering checks block a
 * thread on a WaitableEvent until every task is posted, so the run order depends on the loop
 * rather than on posting speed.
 */
#include "OspreySetup/setup_thread.h"

#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "OspreySetup/setup_main_loop.h"
#include "base/bind.h"
#include "base/message_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"
#include "tests/engine/engine_test_support.h"

namespace engine_test {
namespace {

using setup::SetupThread;

// A non-empty closure for posts where only acceptance or refusal matters.
void DoNothing() {}

// Lets a std::function be bound by pointer; the caller must keep it alive until it has run.
void RunFunction(const std::function<void()>* function) { (*function)(); }

void Record(std::vector<int>* order, int value) { order->push_back(value); }

// Blocks the target thread so that tasks posted afterwards queue up behind it.
void WaitFor(base::WaitableEvent* event) { event->Wait(); }

// Where a task ran, as seen from inside it.
struct ThreadFacts {
  // Defaults mean "not found", so a probe that fails to fill a field does not look like a match.
  bool has_identifier = false;
  int identifier = -1;
  std::string os_name;
  std::string loop_name;
  int loop_type = -1;
  DWORD thread_id = 0;
  HRESULT com = E_FAIL;  // CoInitializeEx(APARTMENTTHREADED) on that thread
};

ThreadFacts FactsOfThisThread() {
  ThreadFacts facts;
  SetupThread::ID identifier;
  // False on a thread that is not registered as a setup thread; |identifier| then stays -1.
  facts.has_identifier = SetupThread::GetCurrentThreadIdentifier(&identifier);
  if (facts.has_identifier) facts.identifier = identifier;
  facts.os_name = base::PlatformThread::GetName();
  base::MessageLoop* loop = base::MessageLoop::current();
  // A thread without a message loop leaves the loop fields at their defaults.
  if (loop) {
    facts.loop_name = loop->thread_name();
    facts.loop_type = loop->type();
  }
  facts.thread_id = GetCurrentThreadId();
  // S_FALSE: the thread is in a single-threaded apartment already.
  facts.com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  // Undoes only a call that succeeded, S_FALSE included, so the probe leaves the thread's
  // apartment as it found it.
  if (SUCCEEDED(facts.com)) CoUninitialize();
  return facts;
}

class SetupThreadTest : public SetupRuntimeTest {};

TEST_F(SetupThreadTest, PostsReachOnlyThreadsThatRun) {
  // Before CreateThreads only the main thread takes posts; the others'
  // tasks are dropped.
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::FILE, FROM_HERE,
                                     base::Bind(&DoNothing)));
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                     base::Bind(&DoNothing)));
  // The UI thread already takes posts because SetUp started the main loop.
  EXPECT_TRUE(RunOn(SetupThread::UI, [] {}));

  CreateThreads();
  // Walks every identifier from UI up to ID_COUNT, casting each back to the enum.
  for (int id = SetupThread::UI; id < SetupThread::ID_COUNT; ++id) {
    SCOPED_TRACE(id);
    bool ran = false;
    EXPECT_TRUE(RunOn(static_cast<SetupThread::ID>(id), [&ran] { ran = true; }));
    EXPECT_TRUE(ran);
    // An empty task would crash the thread that came to run it.
    EXPECT_FALSE(SetupThread::PostTask(static_cast<SetupThread::ID>(id),
                                       FROM_HERE, base::Closure()));
  }

  // Once stopped, the file and dispatch threads refuse posts again.
  StopThreads();
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::FILE, FROM_HERE,
                                     base::Bind(&DoNothing)));
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                     base::Bind(&DoNothing)));
  // The main thread still takes posts, since its loop lives until TearDown.
  EXPECT_TRUE(SetupThread::PostTask(SetupThread::UI, FROM_HERE,
                                    base::Bind(&DoNothing)));
}

TEST_F(SetupThreadTest, EachThreadKnowsItsIdentifierNameLoopAndApartment) {
  CreateThreads();
  // The main and file threads both run UI loops; only the dispatch thread has a default loop.
  const struct {
    SetupThread::ID identifier;
    const char* name;
    base::MessageLoop::Type loop_type;
  } kThreads[] = {
      {SetupThread::UI, "Setup_Main", base::MessageLoop::TYPE_UI},
      {SetupThread::FILE, "Setup_FileThread", base::MessageLoop::TYPE_UI},
      {SetupThread::DISPATCH, "Setup_DispatchThread",
       base::MessageLoop::TYPE_DEFAULT},
  };
  std::vector<DWORD> thread_ids;
  for (const auto& t : kThreads) {
    SCOPED_TRACE(t.name);
    ThreadFacts facts;
    ASSERT_TRUE(RunOn(t.identifier, [&facts] { facts = FactsOfThisThread(); }));
    EXPECT_TRUE(facts.has_identifier);
    EXPECT_EQ(t.identifier, facts.identifier);
    EXPECT_EQ(t.name, facts.os_name);
    EXPECT_EQ(t.name, facts.loop_name);
    EXPECT_EQ(t.loop_type, facts.loop_type);
    // The main thread's apartment comes from main(), so only the file and dispatch threads are
    // checked.
    if (t.identifier != SetupThread::UI) {
      // The thread opened its own single-threaded COM apartment.
      EXPECT_EQ(S_FALSE, facts.com);
    }
    thread_ids.push_back(facts.thread_id);
  }
  // The ids follow kThreads order. The UI task ran on the test's own thread, and all three threads
  // are distinct.
  EXPECT_EQ(GetCurrentThreadId(), thread_ids[0]);
  EXPECT_NE(thread_ids[0], thread_ids[1]);
  EXPECT_NE(thread_ids[1], thread_ids[2]);
  EXPECT_NE(thread_ids[0], thread_ids[2]);
}

TEST_F(SetupThreadTest, OtherThreadsHaveNoIdentifier) {
  CreateThreads();
  // A task's own thread, with a loop of its own.
  base::Thread own("Thread_Sample");
  ASSERT_TRUE(own.Start());
  base::WaitableEvent done(true, false);
  ThreadFacts facts;
  // Preset to true so that the false checked below must have come from FactsOfThisThread.
  facts.has_identifier = true;
  std::function<void()> probe = [&facts, &done] {
    facts = FactsOfThisThread();
    done.Signal();
  };
  // Posted straight to the base::Thread's loop, bypassing SetupThread entirely.
  own.message_loop()->PostTask(FROM_HERE, base::Bind(&RunFunction, &probe));
  ASSERT_TRUE(done.TimedWait(base::TimeDelta::FromSeconds(30)));
  EXPECT_FALSE(facts.has_identifier);
  EXPECT_EQ("Thread_Sample", facts.os_name);
  // Stopped before |facts|, |done| and |probe|, which the task refers to, go out of scope.
  own.Stop();
}

TEST_F(SetupThreadTest, DelayIsRoundedUpToWholeMilliseconds) {
  CreateThreads();
  // 500 microseconds become 1 ms, so the delayed task runs after the one
  // posted right behind it without delay, even when both are found at once
  // after the delay has passed.
  std::vector<int> order;
  base::WaitableEvent release(true, false);
  base::WaitableEvent done(true, false);
  ASSERT_TRUE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                    base::Bind(&WaitFor, &release)));
  ASSERT_TRUE(SetupThread::PostDelayedTask(
      SetupThread::DISPATCH, FROM_HERE, base::Bind(&Record, &order, 1),
      base::TimeDelta::FromMicroseconds(500)));
  ASSERT_TRUE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                    base::Bind(&Record, &order, 2)));
  ASSERT_TRUE(SetupThread::PostDelayedTask(
      SetupThread::DISPATCH, FROM_HERE,
      base::Bind(&base::WaitableEvent::Signal, base::Unretained(&done)),
      base::TimeDelta::FromMilliseconds(50)));
  // After 20 ms the 1 ms delay is long over, so both Record tasks are due when WaitFor returns.
  // Task 2 still runs first, and the 50 ms Signal task runs after both.
  Sleep(20);
  release.Signal();
  ASSERT_TRUE(done.TimedWait(base::TimeDelta::FromSeconds(30)));
  EXPECT_EQ((std::vector<int>{2, 1}), order);
}

TEST_F(SetupThreadTest, ThreadWhoseLoopEndedRefusesPosts) {
  CreateThreads();
  // The file thread's loop quits on its own; from then on posts to it fail
  // instead of reaching a loop on its way out.
  ASSERT_TRUE(RunOn(SetupThread::FILE,
                    [] { base::MessageLoop::current()->Quit(); }));
  bool refused = false;
  // The thread leaves its loop asynchronously, so posts are retried every 10 ms, giving up after
  // 3000 tries (about 30 seconds).
  for (int i = 0; i < 3000 && !refused; ++i) {
    refused = !SetupThread::PostTask(SetupThread::FILE, FROM_HERE,
                                     base::Bind(&DoNothing));
    if (!refused) Sleep(10);
  }
  EXPECT_TRUE(refused);
  // Only the file thread is affected; the dispatch thread still takes posts.
  EXPECT_TRUE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                    base::Bind(&DoNothing)));
  // Stopping a thread whose loop has already ended still works.
  StopThreads();
}

class SetupThreadMessageLoopProxyTest : public SetupRuntimeTest {};

TEST_F(SetupThreadMessageLoopProxyTest, FollowsItsThreadByIdentifier) {
  // Indexed by identifier below, so the entries follow the identifiers' order.
  scoped_refptr<setup::SetupThreadMessageLoopProxy> proxies[] = {
      new setup::SetupThreadMessageLoopProxy(SetupThread::UI),
      new setup::SetupThreadMessageLoopProxy(SetupThread::FILE),
      new setup::SetupThreadMessageLoopProxy(SetupThread::DISPATCH),
  };
  // Made before the threads exist: posts fail until they run.
  EXPECT_FALSE(proxies[SetupThread::FILE]->PostTask(FROM_HERE,
                                                    base::Bind(&DoNothing)));
  CreateThreads();

  for (int id = SetupThread::UI; id < SetupThread::ID_COUNT; ++id) {
    SCOPED_TRACE(id);
    std::vector<bool> runs_here(SetupThread::ID_COUNT);
    // From inside each thread, only the proxy for that thread's own identifier answers true.
    ASSERT_TRUE(RunOn(static_cast<SetupThread::ID>(id), [&] {
      for (int other = 0; other < SetupThread::ID_COUNT; ++other)
        runs_here[other] = proxies[other]->RunsTasksOnCurrentThread();
    }));
    for (int other = 0; other < SetupThread::ID_COUNT; ++other)
      EXPECT_EQ(other == id, runs_here[other]) << other;

    // Every posting form reaches the thread; delayed tasks come later. The
    // thread waits until everything is posted.
    base::WaitableEvent release(true, false);
    base::WaitableEvent done(true, false);
    std::vector<int> order;
    // Blocking the UI thread here would block this test's thread. Its tasks instead wait until the
    // loop is run below.
    if (id != SetupThread::UI) {
      ASSERT_TRUE(proxies[id]->PostTask(FROM_HERE,
                                        base::Bind(&WaitFor, &release)));
    }
    EXPECT_TRUE(proxies[id]->PostTask(FROM_HERE, base::Bind(&Record, &order, 1)));
    // The int64_t overload takes milliseconds. Expected order: 1 then 2 (immediate, in posting
    // order), 3 at 200 ms, 4 at 300 ms, and the Signal at 500 ms.
    EXPECT_TRUE(proxies[id]->PostDelayedTask(
        FROM_HERE, base::Bind(&Record, &order, 3), static_cast<int64_t>(200)));
    EXPECT_TRUE(proxies[id]->PostNonNestableTask(
        FROM_HERE, base::Bind(&Record, &order, 2)));
    EXPECT_TRUE(proxies[id]->PostNonNestableDelayedTask(
        FROM_HERE, base::Bind(&Record, &order, 4),
        base::TimeDelta::FromMilliseconds(300)));
    EXPECT_TRUE(proxies[id]->PostDelayedTask(
        FROM_HERE,
        base::Bind(&base::WaitableEvent::Signal, base::Unretained(&done)),
        base::TimeDelta::FromMilliseconds(500)));
    release.Signal();
    // The 700 ms quit outlasts the 500 ms Signal task, so every task above runs before Run
    // returns.
    if (id == SetupThread::UI) {
      base::MessageLoop::current()->PostDelayedTask(
          FROM_HERE, base::Bind(&base::QuitCurrentLoop), 700);
      base::MessageLoop::current()->Run();
    }
    ASSERT_TRUE(done.TimedWait(base::TimeDelta::FromSeconds(30)));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), order);
  }

  // After StopThreads the file and dispatch proxies refuse everything.
  StopThreads();
  for (int id = SetupThread::FILE; id < SetupThread::ID_COUNT; ++id) {
    EXPECT_FALSE(proxies[id]->PostTask(FROM_HERE, base::Bind(&DoNothing)));
    EXPECT_FALSE(proxies[id]->PostNonNestableTask(FROM_HERE,
                                                  base::Bind(&DoNothing)));
    EXPECT_FALSE(proxies[id]->RunsTasksOnCurrentThread());
  }
  // The main thread's loop still runs until TearDown, so its proxy still matches this thread.
  EXPECT_TRUE(proxies[SetupThread::UI]->RunsTasksOnCurrentThread());
}

// Owns only an at-exit manager, so each test creates and destroys its own SetupMainLoop.
class SetupMainLoopTest : public testing::Test {
 protected:
  SetupMainLoopTest()
      : command_line_(base::CommandLine::NO_PROGRAM), params_(command_line_) {}

  base::AtExitManager at_exit_;
  base::CommandLine command_line_;
  setup::MainFunctionParams params_;
};

TEST_F(SetupMainLoopTest, MainLoopLivesAsLongAsTheObject) {
  EXPECT_EQ(nullptr, setup::g_current_setup_main_loop);
  scoped_refptr<setup::SetupThreadMessageLoopProxy> ui_proxy(
      new setup::SetupThreadMessageLoopProxy(SetupThread::UI));
  SetupThread::ID identifier;
  {
    setup::SetupMainLoop main_loop(params_);
    EXPECT_EQ(&main_loop, setup::g_current_setup_main_loop);
    EXPECT_EQ(0, main_loop.GetResultCode());
    // Constructing the loop does not yet register the main thread; StartMainLoop does that.
    EXPECT_FALSE(SetupThread::PostTask(SetupThread::UI, FROM_HERE,
                                       base::Bind(&DoNothing)));
    EXPECT_FALSE(SetupThread::GetCurrentThreadIdentifier(&identifier));

    main_loop.StartMainLoop();
    base::MessageLoop* loop = base::MessageLoop::current();
    ASSERT_NE(nullptr, loop);
    EXPECT_EQ(main_loop.main_message_loop(), loop);
    EXPECT_EQ(base::MessageLoop::TYPE_UI, loop->type());
    EXPECT_EQ("Setup_Main", loop->thread_name());
    EXPECT_EQ(std::string("Setup_Main"), base::PlatformThread::GetName());
    EXPECT_TRUE(ui_proxy->RunsTasksOnCurrentThread());
    ASSERT_TRUE(SetupThread::GetCurrentThreadIdentifier(&identifier));
    EXPECT_EQ(SetupThread::UI, identifier);
  }
  EXPECT_EQ(nullptr, setup::g_current_setup_main_loop);
  EXPECT_EQ(nullptr, base::MessageLoop::current());
  EXPECT_FALSE(SetupThread::GetCurrentThreadIdentifier(&identifier));
  // The main thread has left the registry; its proxy outlives it.
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::UI, FROM_HERE,
                                     base::Bind(&DoNothing)));
  EXPECT_FALSE(ui_proxy->PostTask(FROM_HERE, base::Bind(&DoNothing)));
  EXPECT_FALSE(ui_proxy->RunsTasksOnCurrentThread());
}

TEST_F(SetupMainLoopTest, ResultCodeAboveZeroKeepsThreadsFromStarting) {
  setup::SetupMainLoop main_loop(params_);
  main_loop.StartMainLoop();
  // A result code above zero, set before CreateThreads, leaves the file and dispatch threads
  // unstarted. StopThreads is still called afterwards.
  main_loop.set_result_code(1);
  main_loop.CreateThreads();
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::FILE, FROM_HERE,
                                     base::Bind(&DoNothing)));
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                     base::Bind(&DoNothing)));
  main_loop.StopThreads();
}

// Waits for |go|, gives StopThreads time to begin, then reports whether the
// file thread still takes posts.
void PostToFileOnceStopping(base::WaitableEvent* go, bool* file_took_post) {
  go->Wait();
  // Gives the main thread time to enter StopThreads while this task still occupies the dispatch
  // thread.
  Sleep(200);
  *file_took_post = SetupThread::PostTask(SetupThread::FILE, FROM_HERE,
                                          base::Bind(&DoNothing));
}

TEST_F(SetupMainLoopTest, StopThreadsStopsTheDispatchThreadFirst) {
  setup::SetupMainLoop main_loop(params_);
  main_loop.StartMainLoop();
  main_loop.CreateThreads();
  base::WaitableEvent go(true, false);
  bool file_took_post = false;
  ASSERT_TRUE(SetupThread::PostTask(
      SetupThread::DISPATCH, FROM_HERE,
      base::Bind(&PostToFileOnceStopping, &go, &file_took_post)));
  go.Signal();
  // The dispatch thread finishes its task while the file thread still runs.
  main_loop.StopThreads();
  // The file thread still took a post after StopThreads had begun, so the dispatch thread was
  // stopped before it.
  EXPECT_TRUE(file_took_post);
  EXPECT_FALSE(SetupThread::PostTask(SetupThread::DISPATCH, FROM_HERE,
                                     base::Bind(&DoNothing)));
}

}  // namespace
}  // namespace engine_test
