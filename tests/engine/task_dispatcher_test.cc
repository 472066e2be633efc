// Walks of whole task graphs, each in a child process that brings the setup
// runtime up as the program does (walk_child.cc). The probe tasks log where
// they run; the tests read the child's log and exit code.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/engine/engine_graphs.h"
#include "tests/engine/engine_test_support.h"

namespace engine_test {
namespace {

typedef std::vector<std::string> Names;

bool Contains(const Names& names, const std::string& name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

// Index of the first log line whose text is exactly |text|, or -1.
int IndexOf(const WalkResult& walk, const std::string& text) {
  for (size_t i = 0; i < walk.log.size(); ++i)
    if (walk.log[i].text == text) return static_cast<int>(i);
  return -1;
}

// Every run of a node is bracketed by one start and one end line at INFO,
// written by the task base; a node never runs twice at once. Nodes in
// |unfinished| were started but could not be posted: they have a start
// line and no end line.
void ExpectStartAndEndLines(const WalkResult& walk, const Names& unfinished) {
  static const char kPrefix[] = "run task name ";
  std::map<std::string, int> open;
  for (const LogLine& line : walk.log) {
    if (line.text.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) continue;
    EXPECT_EQ("INFO", line.level) << line.text;
    EXPECT_EQ("task_base.cc", line.file) << line.text;
    const std::string rest = line.text.substr(sizeof(kPrefix) - 1);
    const size_t space = rest.rfind(' ');
    ASSERT_NE(std::string::npos, space) << line.text;
    const std::string node = rest.substr(0, space);
    const std::string word = rest.substr(space + 1);
    if (word == "start") {
      EXPECT_EQ(0, open[node]) << node << " started while it still ran";
      open[node] = 1;
    } else {
      ASSERT_EQ("end", word) << line.text;
      EXPECT_EQ(1, open[node]) << node << " ended without a start";
      open[node] = 0;
    }
  }
  for (const auto& node : open) {
    EXPECT_EQ(Contains(unfinished, node.first) ? 1 : 0, node.second)
        << node.first << "\n" << walk.Dump();
  }
}

enum ThreadKind { UI, FILE_THREAD, OWN };

// The probe line a node's Run writes on the thread it is expected on.
std::string ProbeLine(const std::string& node, ThreadKind kind) {
  switch (kind) {
    case UI:
      return "probe " + node + " thread=Setup_Main setup=0 main=1 own=0";
    case FILE_THREAD:
      return "probe " + node + " thread=Setup_FileThread setup=1 main=0 own=0";
    case OWN:
      break;
  }
  return "probe " + node + " thread=Thread_" + node + " setup=none main=0 own=1";
}

// The four runs of the program's graph, with the probes writing what the
// uninstall tasks would.
TEST(TaskDispatcherTest, WalksTheProgramGraph) {
  const std::map<std::string, ThreadKind> kThreads = {
      {"StartUninstall", UI},
      {"CheckLumoRunning", UI},
      {"GetUninstallEnvironment", OWN},
      {"KillKestrelProcess", OWN},
      {"TaskbarUnpinShortLink", FILE_THREAD},
      {"DeleteFiles", FILE_THREAD},
      {"ClearInstallDir", OWN},  // its In element's thread has no effect
      {"ClearUninstallTempDir", OWN},
      {"CompleteUninstall", OWN},
      {"CompleteUninstall_NotNeedInstall", OWN},
      {"ExitUninstall", OWN},
      {"ExitUninstall_ResultCancel", OWN},
  };
  const struct {
    const char* run;
    const char* writes;
    Names started;
  } kRuns[] = {
      {"normal uninstall",
       "StartUninstall:CheckResult=ResultOK,"
       "CheckLumoRunning:CheckResult=ResultOK,"
       "GetUninstallEnvironment:NeedUnistall=true",
       {"StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
        "KillKestrelProcess", "TaskbarUnpinShortLink", "DeleteFiles",
        "ClearInstallDir", "ClearUninstallTempDir", "CompleteUninstall",
        "ExitUninstall"}},
      {"user declines",
       "StartUninstall:CheckResult=ResultCancel",
       {"StartUninstall", "ExitUninstall_ResultCancel"}},
      {"user cancels while the client runs",
       "StartUninstall:CheckResult=ResultOK,"
       "CheckLumoRunning:CheckResult=ResultCancel",
       {"StartUninstall", "CheckLumoRunning", "ExitUninstall_ResultCancel"}},
      {"nothing to uninstall",
       "StartUninstall:CheckResult=ResultOK,"
       "CheckLumoRunning:CheckResult=ResultOK,"
       "GetUninstallEnvironment:NeedUnistall=false",
       {"StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
        "CompleteUninstall_NotNeedInstall", "ExitUninstall"}},
  };

  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.run);
    const WalkResult walk = RunWalk(kProgramGraph, run.writes);
    // 0: the exit node quit the UI loop (3 would be a walk that hung).
    EXPECT_EQ(0, walk.exit_code) << walk.Dump();
    EXPECT_EQ(run.started, walk.Started()) << walk.Dump();
    ExpectStartAndEndLines(walk, Names());
    EXPECT_EQ(0u, walk.Find("ERROR", "").size()) << walk.Dump();

    for (size_t i = 0; i < run.started.size(); ++i) {
      const std::string& node = run.started[i];
      EXPECT_NE(-1, IndexOf(walk, ProbeLine(node, kThreads.at(node))))
          << node << "\n" << walk.Dump();
      // One node at a time: each starts after its predecessor has ended.
      if (i > 0) {
        EXPECT_LT(IndexOf(walk, "run task name " + run.started[i - 1] + " end"),
                  IndexOf(walk, "run task name " + node + " start"))
            << node << "\n" << walk.Dump();
      }
    }
  }
}

// Graphs of the test binary that reach their exit node.
TEST(TaskDispatcherTest, StartsSuccessorsWhoseJoinIsCompleteAndConditionsHold) {
  const struct {
    const char* graph_name;
    uint16_t graph;
    const char* writes;
    Names started;
    // (node, predecessor): the node's first start follows the
    // predecessor's first end.
    std::vector<std::pair<std::string, std::string> > after;
  } kGraphs[] = {
      // A key nobody wrote, and a second condition that does not hold,
      // keep Absent and OnlyFirst out; Both and Second both pass and start
      // in list order; Collect waits for both of them.
      {"conditions", ENGINE_GRAPH_CONDITIONS, "Start:K1=x,Start:K2=y",
       {"Start", "Both", "Second", "Collect", "Exit"},
       {{"Collect", "Both"}, {"Collect", "Second"}}},
      // J joins A and B, then runs again when D, which is not in its join
      // set, finishes.
      {"rejoin", ENGINE_GRAPH_REJOIN, "J:JRuns=++",
       {"Start", "A", "B", "J", "D", "J", "Exit"},
       {{"J", "B"}}},
      // A node that is its own successor runs again once its end step is
      // over; the start node runs although its condition does not hold.
      {"self loop", ENGINE_GRAPH_SELF_LOOP, "Loop:LoopRuns=++",
       {"Loop", "Loop", "Exit"},
       {}},
      // The successors' conditions are read before the first of them starts
      // and writes the setup context.
      {"decide first", ENGINE_GRAPH_DECIDE_FIRST, "Writer:Flag=set",
       {"Start", "Writer", "P1", "P2", "P3", "P4", "Exit"},
       {{"Exit", "Writer"}, {"Exit", "P4"}}},
  };

  for (const auto& g : kGraphs) {
    SCOPED_TRACE(g.graph_name);
    const WalkResult walk = RunWalk(g.graph, g.writes);
    EXPECT_EQ(0, walk.exit_code) << walk.Dump();
    EXPECT_EQ(g.started, walk.Started()) << walk.Dump();
    ExpectStartAndEndLines(walk, Names());
    // No dead end, and no own thread alive when a later node started.
    EXPECT_EQ(0u, walk.Find("ERROR", "").size()) << walk.Dump();
    for (const auto& order : g.after) {
      EXPECT_LT(IndexOf(walk, "run task name " + order.second + " end"),
                IndexOf(walk, "run task name " + order.first + " start"))
          << order.first << " after " << order.second << "\n"
          << walk.Dump();
    }
  }
}

// A walk that stops before an exit node is logged and ends the run with
// exit code 1, whatever stopped it.
TEST(TaskDispatcherTest, WalkThatStopsShortOfAnExitEndsWithCode1) {
  const struct {
    const char* cause;
    uint16_t graph;
    const char* writes;
    Names started;
    Names unfinished;  // started, but their work could not be posted
    const char* stopped_at;
  } kCases[] = {
      {"no successor passes", kProgramGraph,
       "StartUninstall:CheckResult=Maybe", {"StartUninstall"}, {},
       "StartUninstall"},
      {"successor class unknown", ENGINE_GRAPH_UNKNOWN_CLASS, "", {"Start"},
       {}, "Start"},
      {"start node class unknown", ENGINE_GRAPH_UNKNOWN_START, "", {}, {},
       "Missing"},
      {"post to a thread that is gone", ENGINE_GRAPH_FAILED_POST, "",
       {"Start", "WaitFileGone", "OnFile"}, {"OnFile"}, "WaitFileGone"},
      {"own thread does not start", ENGINE_GRAPH_NO_THREAD, "",
       {"Start", "Own"}, {"Own"}, "Start"},
  };

  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cause);
    const WalkResult walk = RunWalk(c.graph, c.writes);
    EXPECT_EQ(1, walk.exit_code) << walk.Dump();
    EXPECT_EQ(c.started, walk.Started()) << walk.Dump();
    ExpectStartAndEndLines(walk, c.unfinished);
    const std::vector<std::string> stops = walk.Find("ERROR", "stopped at");
    ASSERT_EQ(1u, stops.size()) << walk.Dump();
    EXPECT_NE(std::string::npos,
              stops[0].find("stopped at task " + std::string(c.stopped_at) +
                            ":"))
        << stops[0];
    EXPECT_EQ(0u, walk.Find("ERROR", "probe").size()) << walk.Dump();
  }
}

// A successor that still runs is not started over its running task (which
// would destroy it under its own thread).
TEST(TaskDispatcherTest, NodeThatStillRunsIsNotStartedAgain) {
  const WalkResult walk = RunWalk(ENGINE_GRAPH_STILL_RUNNING, "");
  EXPECT_EQ(0, walk.exit_code) << walk.Dump();
  EXPECT_EQ((Names{"Start", "J", "D", "Exit"}), walk.Started()) << walk.Dump();
  ExpectStartAndEndLines(walk, Names());
  EXPECT_EQ(1u, walk.Find("WARNING", "task J is still running").size())
      << walk.Dump();
  EXPECT_TRUE(walk.Find("ERROR", "").empty()) << walk.Dump();
}

TEST(TaskDispatcherTest, GraphThatDoesNotLoadRunsNothing) {
  const WalkResult walk = RunWalk(ENGINE_GRAPH_UNDEFINED_NODE, "");
  EXPECT_EQ(1, walk.exit_code) << walk.Dump();
  EXPECT_TRUE(walk.Find("INFO", "run task name").empty()) << walk.Dump();
  EXPECT_TRUE(walk.Find("ERROR", "stopped at").empty()) << walk.Dump();
}

}  // namespace
}  // namespace engine_test
