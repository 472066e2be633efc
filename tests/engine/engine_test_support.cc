/*
 * Holds the engine test binary's shared helpers and its entry point. RunWalk relaunches the binary
 * as a child with the walk switch, the graph identifier, a scratch log path and the probe writes.
 * It then packs the child's exit code and parsed log into a WalkResult, whose accessors filter
 * that log. SetupRuntimeTest gives each test a fresh at-exit manager and a started SetupMainLoop
 * in SetUp, creates the file and dispatch threads only on request, and in TearDown takes
 * everything down in reverse order. main sends a relaunched child to RunWalkChild before any test
 * setup happens.
 */
#include "tests/engine/engine_test_support.h"

#include <objbase.h>
#include <windows.h>

#include "base/bind.h"
#include "base/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/waitable_event.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace engine_test {

const char kWalkSwitch[] = "engine-walk";

namespace {

// Runs |work| and signals |done|: the body of SetupRuntimeTest::RunOn.
void RunAndSignal(const std::function<void()>* work,
                  base::WaitableEvent* done) {
  (*work)();
  // Signalled only after |work| returns, so a caller waiting on |done| knows the work has
  // finished, not just started.
  done->Signal();
}

// Quits the main loop when run |generation| is still the current one.
int g_run_generation = 0;
void QuitOnTimeout(int generation, bool* timed_out) {
  // A timeout from an earlier RunMainLoop that was quit early stays queued. If it fires during a
  // later run, its stale generation makes it do nothing. For example, run 0 quits early and bumps
  // the generation to 1; its timeout then sees 0 != 1 and returns without quitting run 1.
  if (generation != g_run_generation) return;
  *timed_out = true;
  base::QuitCurrentLoop();
}

}  // namespace

std::vector<std::string> WalkResult::Started() const {
  return test_support::StartedTasks(log);
}

std::vector<std::string> WalkResult::Find(const std::string& level,
                                          const std::string& part) const {
  return test_support::FindLogLines(log, level, part);
}

std::string WalkResult::Dump() const {
  return "exit code " + std::to_string(exit_code) + ", log:\n" +
         test_support::DumpLogLines(log);
}

WalkResult RunWalk(uint16_t graph, const std::string& writes) {
  // The log is read back before |dir| goes out of scope at the return.
  test_support::ScratchDir dir;
  const base::FilePath log_path = dir.path().Append(L"walk.log");

  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  test_support::SetUpChildCommandLine(
      kWalkSwitch, base::ASCIIToWide(std::to_string(graph)), &command_line);
  command_line.AppendSwitchNative("log", log_path.value());
  command_line.AppendSwitchASCII("writes", writes);

  // A child that hangs is ended after the bound and counts as exit code -1.
  WalkResult result;
  result.exit_code = test_support::RunProcess(command_line);
  result.log = test_support::ReadLogLines(log_path);
  return result;
}

// |params_| is built from |command_line_|, which is declared first and so is already constructed.
SetupRuntimeTest::SetupRuntimeTest()
    : command_line_(base::CommandLine::NO_PROGRAM),
      params_(command_line_),
      threads_created_(false) {}

SetupRuntimeTest::~SetupRuntimeTest() {}

void SetupRuntimeTest::SetUp() {
  at_exit_.reset(new base::AtExitManager());
  main_loop_.reset(new setup::SetupMainLoop(params_));
  main_loop_->StartMainLoop();
}

void SetupRuntimeTest::TearDown() {
  StopThreads();
  // Reverse of SetUp: threads stop first, then the main loop goes, and the at-exit manager is
  // destroyed last.
  main_loop_.reset();
  at_exit_.reset();
}

void SetupRuntimeTest::CreateThreads() {
  main_loop_->CreateThreads();
  threads_created_ = true;
}

void SetupRuntimeTest::StopThreads() {
  // TearDown calls this unconditionally, so the flag keeps a test that never created threads, or
  // already stopped them, from stopping them again.
  if (!threads_created_) return;
  threads_created_ = false;
  main_loop_->StopThreads();
}

bool SetupRuntimeTest::RunOn(setup::SetupThread::ID identifier,
                             const std::function<void()>& work) {
  base::WaitableEvent done(true, false);
  if (!setup::SetupThread::PostTask(
          identifier, FROM_HERE,
          base::Bind(&RunAndSignal, &work, &done))) {
    return false;
  }
  // The UI target is this very thread, so nothing would run |work| while we wait. The quit task is
  // queued behind |work|, so Run executes |work| and then returns, and TimedWait then finds |done|
  // already set.
  if (identifier == setup::SetupThread::UI) {
    // This thread: let its loop run the task.
    base::MessageLoop::current()->PostTask(FROM_HERE,
                                           base::Bind(&base::QuitCurrentLoop));
    base::MessageLoop::current()->Run();
  }
  return done.TimedWait(base::TimeDelta::FromMilliseconds(30000));
}

bool SetupRuntimeTest::RunMainLoop(int timeout_ms) {
  bool timed_out = false;
  base::MessageLoop::current()->PostDelayedTask(
      FROM_HERE, base::Bind(&QuitOnTimeout, g_run_generation, &timed_out),
      timeout_ms);
  base::MessageLoop::current()->Run();
  // Bumped after each run so that this run's pending timeout, if the loop was quit early, is
  // ignored later.
  ++g_run_generation;
  return !timed_out;
}

}  // namespace engine_test

int main(int argc, char** argv) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  // The wide command line from GetCommandLineW is parsed rather than |argv|.
  command_line.ParseFromString(GetCommandLineW());
  if (command_line.HasSwitch(engine_test::kWalkSwitch))
    return engine_test::RunWalkChild(command_line);

  base::AtExitManager at_exit;
  // The test process's main thread enters a single-threaded COM apartment. S_FALSE also counts as
  // SUCCEEDED and needs the matching CoUninitialize.
  const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
