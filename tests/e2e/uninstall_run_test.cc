// The real lumo_uninstall.exe, started as a user starts it: it copies
// itself into a new directory below the temporary directory and relaunches
// from there with "--temp". Its dialogs are answered from another process;
// each path is checked by the exit codes and the "run task name" lines of
// the log that both instances write.
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Uninstall/relaunch.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/file_util.h"
#include "base/path_service.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"
#include "tests/support/uninstaller_run.h"

namespace {

using test_support::DemoInstall;
using test_support::DemoProcess;
using test_support::DemoProgram;
using test_support::LogLine;
using test_support::UninstallerRun;

typedef std::vector<std::string> Names;

const wchar_t kConfirmTitle[] = L"提示";
const char kConfirmText[] = "您确定要卸载此产品吗？";
const char kAnotherUninstallerText[] = "已有安装程序正在运行，请稍后卸载。";
const wchar_t kRunningTitle[] = L"Lumo正在运行";
const wchar_t kCompleteTitle[] = L"KestrelLumo卸载";
const char kCompleteText[] = "KestrelLumo已成功地从您的计算机移除。";

// The walk when nothing is installed: the goodbye, then the exit.
const std::vector<std::string> kNothingInstalledWalk = {
    "StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
    "CompleteUninstall_NotNeedInstall", "ExitUninstall"};

// The single-instance mutex every uninstaller takes.
const wchar_t kMutexName[] = L"_FA~Hprz~3475";

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

class UninstallRunTest : public testing::Test {
 protected:
  UninstallRunTest()
      : registry_(HKEY_LOCAL_MACHINE, test_support::kLumoRegistryKey) {}

  // Checks the run's log: the nodes started in |started| order, each with
  // its end line; the ERROR lines are exactly |errors| (as parts of their
  // text). Returns the lines for further checks.
  std::vector<LogLine> ExpectWalk(const UninstallerRun& run,
                                  const Names& started, const Names& errors) {
    const std::vector<LogLine> log = run.NewLogLines();
    const std::string dump = test_support::DumpLogLines(log);
    EXPECT_EQ(started, test_support::StartedTasks(log)) << dump;
    for (const std::string& node : started) {
      EXPECT_EQ(1u, test_support::FindLogLines(
                        log, "INFO", "run task name " + node + " end")
                        .size())
          << node << "\n" << dump;
    }
    const std::vector<std::string> found =
        test_support::FindLogLines(log, "ERROR", "");
    EXPECT_EQ(errors.size(), found.size()) << dump;
    // An error text given n times is logged n times.
    for (const std::string& error : errors) {
      EXPECT_EQ(static_cast<size_t>(
                    std::count(errors.begin(), errors.end(), error)),
                test_support::FindLogLines(log, "ERROR", error).size())
          << error << "\n" << dump;
    }
    return log;
  }

  // Starts the program without arguments and finds the copy it relaunched.
  void StartAndFindCopy(UninstallerRun* run) {
    ASSERT_TRUE(run->Start());
    ASSERT_EQ(0, run->WaitForStarted());
    ASSERT_TRUE(run->FindCopy());
  }

  // Answers the completion box with OK; it names the product.
  void AcknowledgeCompletion(UninstallerRun* run) {
    std::string printed;
    ASSERT_EQ(0, run->Answer(kCompleteTitle, L"OK", &printed));
    EXPECT_NE(std::string::npos, printed.find(kCompleteText)) << printed;
  }

  // Answers the confirmation with Yes.
  void Confirm(UninstallerRun* run) {
    std::string printed;
    ASSERT_EQ(0, run->Answer(kConfirmTitle, L"Yes", &printed));
    EXPECT_NE(std::string::npos, printed.find(kConfirmText)) << printed;
  }

  test_support::ScopedRegKeyReset registry_;
  test_support::ScratchDir scratch_;
};

// Declining, by No or by closing the box, ends the copy with 0 through the
// cancel exit and leaves the install as it was.
TEST_F(UninstallRunTest, DecliningEndsThroughTheCancelExitWithNothingChanged) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ASSERT_TRUE(demo.Create());
  const std::string manifest = test_support::ReadFileBytes(demo.ManifestPath());

  const struct {
    const char* answer;
    const wchar_t* button;
  } kAnswers[] = {{"No", L"No"}, {"closing the box", L"id=2"}};
  for (const auto& answer : kAnswers) {
    SCOPED_TRACE(answer.answer);
    UninstallerRun run;
    StartAndFindCopy(&run);

    // One new directory below the temporary directory holds the copy, and
    // the copy runs with "--temp" as its only argument.
    ASSERT_EQ(1u, run.NewTempDirs().size());
    EXPECT_EQ(run.NewTempDirs()[0], run.copy_path().DirName());
    base::CommandLine copy_command_line(base::CommandLine::NO_PROGRAM);
    copy_command_line.ParseFromString(run.copy_command_line());
    EXPECT_EQ(run.copy_path().value(), copy_command_line.GetProgram())
        << Utf8(run.copy_command_line());
    EXPECT_EQ(base::CommandLine::StringVector({L"--temp"}),
              base::CommandLine::StringVector(
                  copy_command_line.argv().begin() + 1,
                  copy_command_line.argv().end()))
        << Utf8(run.copy_command_line());

    std::string printed;
    ASSERT_EQ(0, run.Answer(kConfirmTitle, answer.button, &printed));
    EXPECT_NE(std::string::npos, printed.find(kConfirmText)) << printed;
    EXPECT_EQ(0, run.WaitForCopy());
    const std::vector<LogLine> log =
        ExpectWalk(run, {"StartUninstall", "ExitUninstall_ResultCancel"}, {});
    // Every task line comes from the copy.
    for (const LogLine& line : log)
      EXPECT_EQ(run.copy_process_id(), line.process_id) << line.text;
  }

  for (const std::wstring& file : demo.files)
    EXPECT_TRUE(test_support::PathExists(demo.install_dir.Append(file)));
  EXPECT_EQ(manifest, test_support::ReadFileBytes(demo.ManifestPath()));
  std::wstring install;
  EXPECT_TRUE(test_support::ReadRegString(HKEY_LOCAL_MACHINE,
                                          test_support::kLumoRegistryKey,
                                          L"Install", &install));
  EXPECT_EQ(demo.install_dir.value(), install);
}

// While another process holds the single-instance mutex, only the
// information box is shown; there is no confirmation.
TEST_F(UninstallRunTest, SecondUninstallerShowsOnlyTheInformationBox) {
  base::win::ScopedHandle mutex(::CreateMutexW(NULL, FALSE, kMutexName));
  ASSERT_TRUE(mutex.IsValid());

  UninstallerRun run;
  StartAndFindCopy(&run);
  std::string printed;
  ASSERT_EQ(0, run.Answer(kConfirmTitle, L"OK", &printed));
  EXPECT_NE(std::string::npos, printed.find(kAnotherUninstallerText))
      << printed;
  EXPECT_EQ(std::string::npos, printed.find(kConfirmText)) << printed;
  EXPECT_EQ(std::string::npos, printed.find("&No")) << printed;
  EXPECT_EQ(0, run.WaitForCopy());
  ExpectWalk(run, {"StartUninstall", "ExitUninstall_ResultCancel"}, {});
}

// A running client holds the uninstall: the box names Lumo wherever its
// templates have the placeholder, shows again on Retry while the client
// runs, ends the run on Cancel and lets it go on once the client is gone.
// The guard process is ended only on the path where no client runs.
TEST_F(UninstallRunTest, RunningClientHoldsTheUninstallUntilItIsClosed) {
  const struct {
    const char* path;
    bool close_client;
  } kPaths[] = {{"Retry, then Cancel", false},
                {"Retry, client closed, Retry", true}};
  for (const auto& path : kPaths) {
    SCOPED_TRACE(path.path);
    DemoProcess client;
    ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                             scratch_.path().Append(L"client\\Lumo.exe")));
    DemoProcess guard;
    ASSERT_TRUE(guard.Start(DemoProgram::kIdle,
                            scratch_.path().Append(L"guard\\lumoguard.exe")));

    UninstallerRun run;
    StartAndFindCopy(&run);
    Confirm(&run);

    std::string printed;
    ASSERT_EQ(0, run.Answer(kRunningTitle, L"Retry", &printed));
    EXPECT_NE(std::string::npos, printed.find("title: Lumo正在运行\n"))
        << printed;
    EXPECT_NE(std::string::npos,
              printed.find("Lumo正在运行，安装无法继续。\r\n"
                           "请关闭Lumo并单击「重试」，或者单击「取消」退出安装。"))
        << printed;
    EXPECT_EQ(std::string::npos, printed.find("[ProductName]")) << printed;

    // Still running: the same box again (answered below).
    if (!path.close_client) {
      ASSERT_EQ(0, run.Answer(kRunningTitle, L"Cancel", &printed));
      EXPECT_EQ(0, run.WaitForCopy());
      ExpectWalk(run,
                 {"StartUninstall", "CheckLumoRunning",
                  "ExitUninstall_ResultCancel"},
                 {});
      EXPECT_TRUE(guard.IsRunning());
      continue;
    }
    ASSERT_TRUE(client.IsRunning());
    ASSERT_EQ(0, run.Answer(kRunningTitle, L"Retry", &printed));
    client.Terminate();
    ASSERT_EQ(0, run.Answer(kRunningTitle, L"Retry", &printed));
    // Nothing is installed: the walk goes on to the "not installed" end,
    // which still says goodbye.
    AcknowledgeCompletion(&run);
    EXPECT_EQ(0, run.WaitForCopy());
    ExpectWalk(run, kNothingInstalledWalk, {});
    EXPECT_TRUE(guard.WaitForExit(10000));
  }
}

// A "Lumo.exe" of another company is not the client: no box, and the log
// names the company. With the demo install in place the walk finds it and
// ends the helper processes that run from the install directory.
TEST_F(UninstallRunTest, ForeignLumoIsNotTheClientAndTheInstallIsFound) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ASSERT_TRUE(demo.Create());
  DemoProcess foreign;
  ASSERT_TRUE(foreign.Start(DemoProgram::kForeignClient,
                            scratch_.path().Append(L"other\\Lumo.exe")));
  DemoProcess bug_report_inside;
  ASSERT_TRUE(bug_report_inside.Start(
      DemoProgram::kIdle, demo.install_dir.Append(L"KsBugReport.exe")));
  DemoProcess bug_report_outside;
  ASSERT_TRUE(bug_report_outside.Start(
      DemoProgram::kIdle, scratch_.path().Append(L"other\\KsBugReport.exe")));

  UninstallerRun run;
  StartAndFindCopy(&run);
  Confirm(&run);
  // The install is removed; the demo install has none of the data
  // directories, which the removal reports as errors.
  AcknowledgeCompletion(&run);
  EXPECT_EQ(0, run.WaitForCopy());
  const std::vector<LogLine> log = ExpectWalk(
      run,
      {"StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
       "KillKestrelProcess", "TaskbarUnpinShortLink", "DeleteFiles",
       "ClearInstallDir", "ClearUninstallTempDir", "CompleteUninstall",
       "ExitUninstall"},
      {std::string("CompanyName = ") + test_support::kForeignCompanyName,
       "mini_app_path not exist", "versions not exist", "versions not exist",
       "versions not exist"});
  EXPECT_TRUE(test_support::FindLogLines(log, "INFO", "fail").empty())
      << test_support::DumpLogLines(log);

  EXPECT_TRUE(bug_report_inside.WaitForExit(10000));
  EXPECT_TRUE(bug_report_outside.IsRunning());
  EXPECT_TRUE(foreign.IsRunning());
}

// The uninstaller's own image named "Lumo.exe" (and carrying Kestrel's
// version resource) never counts as a running client. With nothing
// installed the walk goes to the "not installed" end.
TEST_F(UninstallRunTest, OwnImageNamedLumoIsNeverTheClient) {
  const base::FilePath renamed = scratch_.path().Append(L"Lumo.exe");
  ASSERT_TRUE(::CopyFileW(test_support::UninstallExePath().c_str(),
                          renamed.value().c_str(), FALSE));
  UninstallerRun run(renamed.value());
  StartAndFindCopy(&run);
  EXPECT_EQ(L"Lumo.exe", run.copy_path().BaseName().value());
  Confirm(&run);
  AcknowledgeCompletion(&run);
  EXPECT_EQ(0, run.WaitForCopy());
  const std::vector<LogLine> log = ExpectWalk(run, kNothingInstalledWalk, {});
  EXPECT_EQ(1u, test_support::FindLogLines(
                    log, "INFO",
                    "HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX open fail")
                    .size());
}

// The switch in any prefix form and case makes the started process the
// working one: no copy is made.
TEST_F(UninstallRunTest, TempSwitchInAnyFormRunsWithoutACopy) {
  for (const wchar_t* form : {L"/temp", L"-temp", L"--TEMP"}) {
    SCOPED_TRACE(Utf8(form));
    UninstallerRun run;
    ASSERT_TRUE(run.Start(form));
    ASSERT_EQ(0, run.Answer(kConfirmTitle, L"No"));
    EXPECT_EQ(0, run.WaitForStarted());
    EXPECT_TRUE(run.NewTempDirs().empty());
    const std::vector<LogLine> log =
        ExpectWalk(run, {"StartUninstall", "ExitUninstall_ResultCancel"}, {});
    for (const LogLine& line : log)
      EXPECT_EQ(run.started_process_id(), line.process_id) << line.text;
  }
}

// An executable path of MAX_PATH characters or more ends the relaunch with
// 1 before anything is copied. Wine cannot start a program from such a
// path, so the relaunch runs in this process with the path service
// answering the long path for the running executable.
TEST_F(UninstallRunTest, ExecutablePathOfMaxPathOrMoreEndsWithOneAndNoCopy) {
  base::FilePath dir = scratch_.path();
  while (dir.value().size() < MAX_PATH)
    dir = dir.Append(L"a_rather_long_directory_name");
  ASSERT_TRUE(base::CreateDirectoryTree(dir));
  const base::FilePath exe = dir.Append(L"lumo_uninstall.exe");
  ASSERT_TRUE(::CopyFileW(test_support::UninstallExePath().c_str(),
                          exe.value().c_str(), FALSE));

  base::FilePath own_exe;
  ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_exe));
  ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, exe));
  const std::set<std::wstring> before = test_support::UninstallTempDirs();
  EXPECT_EQ(1, setup::RelaunchFromTempDir());
  EXPECT_EQ(before, test_support::UninstallTempDirs());
  base::PathService::Override(base::FILE_EXE, own_exe);
}

}  // namespace
