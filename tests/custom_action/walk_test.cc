// A task graph that names UninstallMiniFetch, UninstallGlimmer and
// UninstallUploadResult is walked to its exit node. The dispatcher is a
// process-wide singleton, so the walk runs in a child: this binary started
// again with "--custom-action-walk=<log file>" (see test_main.cc).
#include <objbase.h>
#include <windows.h>

#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/setup_main_loop.h"
#include "OspreySetup/task_dispatcher.h"
#include "UninstallCustomAction/task/uninstall_upload_result.h"
#include "base/at_exit.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/time.h"
#include "gtest/gtest.h"
#include "tests/custom_action/report_server.h"
#include "tests/custom_action/test_support.h"
#include "tests/custom_action/walk_graphs.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"

namespace custom_action_test {

const char kWalkSwitch[] = "custom-action-walk";

namespace {

// How long the child's UI loop may run before the walk counts as hung.
const int kWalkLoopTimeoutMs = 60000;
// Exit code of a child whose walk never ended.
const int kHungExitCode = 3;

void QuitOnTimeout(bool* timed_out) {
  *timed_out = true;
  base::QuitCurrentLoop();
}

}  // namespace

// The child: the setup runtime brought up as the program's main runner
// does, the report going to a loopback server of the child's own.
int RunWalkChild(const base::CommandLine& command_line) {
  base::AtExitManager at_exit;
  logging::InitLogging(command_line.GetSwitchValueNative(kWalkSwitch).c_str(),
                       logging::DELETE_OLD_LOG_FILE);

  ReportServer server(ReportServer::REPLY, "RESULT:1");
  if (!server.Start()) return 2;
  uninstall::SetReportEndpointForTesting("localhost", "192.0.2.77",
                                         server.port());
  setup::SetContextWString("UninstallReportVersion", L"9.9.9");

  base::CommandLine no_arguments(base::CommandLine::NO_PROGRAM);
  setup::MainFunctionParams params(no_arguments);
  int exit_code = 0;
  {
    setup::SetupMainLoop main_loop(params);
    main_loop.StartMainLoop();
    const HRESULT com = ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    main_loop.CreateThreads();
    if (!task::TaskDispatcher::GetInstance()->InitForTesting(
            ::GetModuleHandleW(NULL), CUSTOM_ACTION_GRAPH_SIDE_TASKS)) {
      exit_code = 1;
    } else {
      bool timed_out = false;
      base::MessageLoop::current()->PostDelayedTask(
          FROM_HERE, base::Bind(&QuitOnTimeout, &timed_out),
          kWalkLoopTimeoutMs);
      base::MessageLoop::current()->Run();
      exit_code = timed_out ? kHungExitCode : main_loop.GetResultCode();
      // As the main runner does: the last end step runs before the dispatch
      // thread stops.
      if (!timed_out) {
        task::TaskDispatcher::GetInstance()->WaitForWalkEnd(
            base::TimeDelta::FromSeconds(10));
      }
    }
    main_loop.StopThreads();
    if (SUCCEEDED(com)) ::CoUninitialize();
  }
  server.Stop();
  LOG(INFO) << "report connections " << server.connections();
  return exit_code;
}

namespace {

TEST(WalkTest, GraphNamingTheThreeTasksRunsToItsExit) {
  test_support::ScratchDir dir;
  const base::FilePath log_path = dir.path().Append(L"walk.log");
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  test_support::SetUpChildCommandLine(kWalkSwitch, log_path.value(),
                                      &command_line);
  EXPECT_EQ(0, test_support::RunProcess(command_line));

  const std::vector<test_support::LogLine> log =
      test_support::ReadLogLines(log_path);
  const std::vector<std::string> expected_order = {
      "MiniFetch", "Glimmer", "UploadResult", "ExitUninstall"};
  EXPECT_EQ(expected_order, test_support::StartedTasks(log))
      << test_support::DumpLogLines(log);
  // Nothing registers the mini-downloader in the child; the report is
  // answered at the first attempt.
  const std::vector<std::string> warning = {"minifetch.exe not exist."};
  EXPECT_EQ(warning, test_support::FindLogLines(log, "WARNING", ""));
  const std::vector<std::string> connections = {"report connections 1"};
  EXPECT_EQ(connections,
            test_support::FindLogLines(log, "INFO", "report connections"));
  EXPECT_TRUE(test_support::FindLogLines(log, "ERROR", "").empty())
      << test_support::DumpLogLines(log);
}

}  // namespace
}  // namespace custom_action_test
