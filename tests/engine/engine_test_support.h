#ifndef TESTS_ENGINE_ENGINE_TEST_SUPPORT_H_
#define TESTS_ENGINE_ENGINE_TEST_SUPPORT_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/setup_thread.h"
#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "gtest/gtest.h"
#include "tests/support/log_lines.h"

namespace engine_test {

// Relaunched with this switch, the test binary walks one task graph the way
// the program's main runner does (walk_child.cc) instead of running tests.
extern const char kWalkSwitch[];

// The graph embedded in lumo_uninstall.exe; other graph identifiers are
// resources of this binary (engine_graphs.rc).
const uint16_t kProgramGraph = 0;

// The child's entry: returns its exit code.
int RunWalkChild(const base::CommandLine& command_line);

using test_support::LogLine;

// What one child walk left behind.
struct WalkResult {
  int exit_code;
  std::vector<LogLine> log;

  // Node names of the "run task name <node> start" lines, in log order.
  std::vector<std::string> Started() const;
  // Lines at |level| whose text contains |part|.
  std::vector<std::string> Find(const std::string& level,
                                const std::string& part) const;
  // The whole log, for failure messages.
  std::string Dump() const;
};

// Walks graph |graph| in a child process. |writes| tells the probe tasks
// which setup-context values to write when a node runs:
// "Node:Key=Value,Node:Key=++" ("++" counts the node's runs into Key).
WalkResult RunWalk(uint16_t graph, const std::string& writes);

// A setup runtime for one test in this process: its own at-exit manager
// (so the dispatcher and the setup context are fresh), the main thread's
// UI loop, and on request the file and dispatch threads.
class SetupRuntimeTest : public testing::Test {
 protected:
  SetupRuntimeTest();
  ~SetupRuntimeTest() override;

  void SetUp() override;
  void TearDown() override;

  void CreateThreads();
  void StopThreads();

  // Runs |work| on setup thread |identifier| and waits until it has run.
  // False when the post was refused (or the work did not run in time).
  bool RunOn(setup::SetupThread::ID identifier,
             const std::function<void()>& work);

  // Runs the main thread's UI loop until something quits it, or until
  // |timeout_ms| has passed (then returns false).
  bool RunMainLoop(int timeout_ms = 30000);

  setup::SetupMainLoop* main_loop() { return main_loop_.get(); }

 private:
  base::CommandLine command_line_;
  setup::MainFunctionParams params_;
  std::unique_ptr<base::AtExitManager> at_exit_;
  std::unique_ptr<setup::SetupMainLoop> main_loop_;
  bool threads_created_;
};

}  // namespace engine_test

#endif  // TESTS_ENGINE_ENGINE_TEST_SUPPORT_H_
