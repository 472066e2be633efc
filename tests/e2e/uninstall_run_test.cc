// The real lumo_uninstall.exe, started as a user starts it: it copies
// itself into a new directory below the temporary directory and relaunches
// from there with "--temp". Its dialogs are answered from another process;
// each path is checked by the exit codes and the "run task name" lines of
// the log that both instances write.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <memory>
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
#include "tests/support/restart_operations.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/uninstaller_run.h"

namespace {

using test_support::DemoInstall;
using test_support::DemoItem;
using test_support::DemoProcess;
using test_support::DemoProgram;
using test_support::LogLine;
using test_support::ScopedDemoRemoval;
using test_support::ShellFolder;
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

// The walk of a run that removes an install.
const std::vector<std::string> kRemovalWalk = {
    "StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
    "KillKestrelProcess", "TaskbarUnpinShortLink", "DeleteFiles",
    "ClearInstallDir", "ClearUninstallTempDir", "CompleteUninstall",
    "ExitUninstall"};

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

// Whether |path| exists within ten seconds.
bool WaitForPath(const base::FilePath& path) {
  for (int i = 0; i < 200; ++i) {
    if (test_support::PathExists(path)) return true;
    ::Sleep(50);
  }
  return false;
}

class UninstallRunTest : public testing::Test {
 protected:
  UninstallRunTest()
      : registry_(HKEY_LOCAL_MACHINE, test_support::kLumoRegistryKey) {}

  // Checks the run's log: the nodes ran one after the other in |started|
  // order, each with one start and one end line, the end before the next
  // start; the ERROR lines are exactly |errors| (as parts of their text).
  // Returns the lines for further checks.
  std::vector<LogLine> ExpectWalk(const UninstallerRun& run,
                                  const Names& started, const Names& errors) {
    const std::vector<LogLine> log = run.NewLogLines();
    const std::string dump = test_support::DumpLogLines(log);
    EXPECT_EQ(started, test_support::StartedTasks(log)) << dump;
    Names expected_lines;
    for (const std::string& node : started) {
      expected_lines.push_back("run task name " + node + " start");
      expected_lines.push_back("run task name " + node + " end");
    }
    EXPECT_EQ(expected_lines, test_support::FindLogLines(log, "INFO",
                                                         "run task name "))
        << dump;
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

  // Starts a run on an install, answers Yes and OK, and checks that it
  // walked the removal chain with the ERROR lines |errors| and ended with
  // exit code 0. |log| receives its log lines.
  void RunRemoval(UninstallerRun* run, const Names& errors,
                  std::vector<LogLine>* log) {
    ASSERT_NO_FATAL_FAILURE(StartAndFindCopy(run));
    ASSERT_NO_FATAL_FAILURE(Confirm(run));
    ASSERT_NO_FATAL_FAILURE(AcknowledgeCompletion(run));
    EXPECT_EQ(0, run->WaitForCopy());
    *log = ExpectWalk(*run, kRemovalWalk, errors);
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
    // The client is ended only once the program has looked again and asks
    // again; ended earlier, the look would find nothing and not ask.
    ASSERT_TRUE(run.WaitForDialog(kRunningTitle));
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

// A complete install, everything the uninstall touches and everything it
// must not touch beside it (DemoInstall::kDemoEverything), removed by a run
// started as a user starts it, answered Yes and OK.
TEST_F(UninstallRunTest, CompleteRunRemovesTheInstallAndLeavesWhatIsNotItsOwn) {
  test_support::ScopedRestartOperations restart_operations;
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  demo.parts = DemoInstall::kDemoEverything;
  // Enough listed files that the removal deletes the free ones ahead of its
  // pass in document order, on several threads, as on a large install.
  demo.generated_files = 200;
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  const std::vector<DemoItem> items = demo.Items();
  for (const DemoItem& item : items)
    ASSERT_TRUE(item.IsAsMade()) << item.Describe();
  std::vector<std::unique_ptr<DemoProcess>> processes;
  ASSERT_TRUE(demo.StartProcesses(&processes, &error)) << error;
  // The stand-in pinned list writes down what it is asked to unpin.
  const base::FilePath unpinned = scratch_.path().Append(L"unpinned.txt");
  test_support::ScopedEnvironmentVariable record(L"LUMO_PINNED_LIST_RECORD",
                                                 unpinned.value());

  // Every node once, in the graph's order. A "Lumo.exe" of another company
  // runs, is not the client, and is named in the log. Each "versions"
  // folder is reported gone after its deletion.
  UninstallerRun run;
  std::vector<LogLine> log;
  ASSERT_NO_FATAL_FAILURE(RunRemoval(
      &run,
      {std::string("CompanyName = ") + test_support::kForeignCompanyName,
       "versions not exist", "versions not exist", "versions not exist"},
      &log));
  const std::string dump = test_support::DumpLogLines(log);
  // The data directories and the plug-ins were there, and were deleted.
  EXPECT_EQ(1u, test_support::FindLogLines(log, "INFO", "mini_app_path = ")
                    .size()) << dump;
  EXPECT_EQ(3u, test_support::FindLogLines(log, "INFO", "versions_path = ")
                    .size()) << dump;
  EXPECT_EQ((Names{"npaxhost.dll file Exists", "npbridge.dll file Exists",
                   "npbridge.dll file Exists", "npcallkit.dll file Exists"}),
            test_support::FindLogLines(log, "INFO", "file Exists"))
      << dump;
  EXPECT_TRUE(test_support::FindLogLines(log, "INFO", "fail").empty()) << dump;

  // What the uninstall names is gone, or (a helper's image still in use
  // when its file went) scheduled for deletion at the next restart; what
  // it does not name is as it was, and nothing of that is scheduled.
  const std::vector<std::wstring> pending =
      test_support::PendingRestartDeletions();
  for (const DemoItem& item : items) {
    if (item.removed) {
      EXPECT_TRUE(!item.Exists() ||
                  test_support::IsScheduledForDeletion(item.path, pending))
          << "left behind: " << item.Describe();
    } else {
      EXPECT_TRUE(item.IsAsMade()) << "changed: " << item.Describe();
      if (!item.path.empty()) {
        EXPECT_FALSE(test_support::IsScheduledForDeletion(item.path, pending))
            << "scheduled: " << item.Describe();
      }
    }
  }
  // The client's key stays, empty: the clean-up opens it, creating it when
  // the removal has deleted it.
  EXPECT_TRUE(test_support::RegKeyIsEmpty(HKEY_LOCAL_MACHINE,
                                          test_support::kLumoRegistryKey));
  // The install directory stays too, empty: the clean-up's leftovers were
  // still in it when the manifest's directories were removed.
  EXPECT_TRUE(base::IsDirectoryEmpty(demo.install_dir));
  // Of the directories the run made in the temporary directory only the
  // copy's is left (it goes at the next restart): the parking directory
  // was deleted with what it held.
  EXPECT_EQ(std::vector<base::FilePath>{run.copy_path().DirName()},
            run.NewTempDirs());

  // The helper processes are ended, wherever the guard runs from; a
  // "KsBugReport.exe" of the sibling directory and the foreign "Lumo.exe"
  // run on.
  const std::vector<DemoInstall::Helper> helpers = demo.Helpers();
  ASSERT_EQ(helpers.size(), processes.size());
  for (size_t i = 0; i < helpers.size(); ++i) {
    if (helpers[i].ended) {
      EXPECT_TRUE(processes[i]->WaitForExit(10000))
          << Utf8(helpers[i].path.value());
    } else {
      EXPECT_TRUE(processes[i]->IsRunning()) << Utf8(helpers[i].path.value());
    }
  }

  // The client's pins were unpinned by their own paths, the taskbar's
  // first; the other pins were left alone.
  const base::FilePath pinned = ShellFolder(CSIDL_APPDATA).Append(
      L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned");
  EXPECT_EQ((Names{Utf8(pinned.Append(L"TaskBar\\Lumo.lnk").value()),
                   Utf8(pinned.Append(L"StartMenu\\Lumo.lnk").value())}),
            test_support::SplitLines(test_support::ReadFileBytes(unpinned)));

  // The COM module was unregistered and the component uninstaller started,
  // hidden, with its argument as one; the entry for the guard was skipped.
  // Both run beside the uninstall: their records may come a little later.
  EXPECT_TRUE(WaitForPath(
      base::FilePath(demo.SharedModulePath().value() + L".unregistered")));
  std::vector<base::FilePath> records;
  for (int i = 0; i < 200 && records.empty(); ++i) {
    records = demo.ComponentUninstallerRecords();
    if (records.empty()) ::Sleep(50);
  }
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("1 0\n/uninstall Lumo\n",
            test_support::ReadFileBytes(records[0]));
}

// Started from inside the install directory, as the shell or a shortcut
// starts a program in its own folder, the run still removes the install
// directory: neither instance keeps it as its current directory.
TEST_F(UninstallRunTest, InstallDirectoryAsCurrentDirectoryIsStillRemoved) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;

  UninstallerRun run;
  ASSERT_TRUE(run.Start(std::wstring(), demo.install_dir.value()));
  ASSERT_EQ(0, run.WaitForStarted());
  ASSERT_TRUE(run.FindCopy());
  ASSERT_NO_FATAL_FAILURE(Confirm(&run));
  ASSERT_NO_FATAL_FAILURE(AcknowledgeCompletion(&run));
  EXPECT_EQ(0, run.WaitForCopy());
  ExpectWalk(run, kRemovalWalk,
             {"mini_app_path not exist", "versions not exist",
              "versions not exist", "versions not exist"});
  EXPECT_FALSE(test_support::PathExists(demo.install_dir));
}

// Files still in use when the removal comes: a running program of the
// install is moved aside into the parking directory, which is then
// scheduled for deletion at restart with the program in it; a plug-in held
// open schedules its folder. "Bin" and "Plugin" stay for what the clean-up
// does not name in them. The client's key, which the removal deletes, is
// made again, empty, by the clean-up. The run still ends with the
// completion box and exit code 0.
TEST_F(UninstallRunTest, FilesInUseAreScheduledAndTheRunStillCompletes) {
  test_support::ScopedRestartOperations restart_operations;
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  demo.parts = DemoInstall::kDemoLeftovers;
  demo.files.push_back(L"Bin\\LumoRender.exe");
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  const base::FilePath unnamed[] = {
      demo.install_dir.Append(L"Plugin\\Com.Kestrel.Search\\search.dll"),
      demo.install_dir.Append(L"Bin\\crashpad\\report.dmp")};
  for (const base::FilePath& file : unnamed) {
    ASSERT_TRUE(base::CreateDirectoryTree(file.DirName()));
    ASSERT_TRUE(test_support::WriteStringToFile(file, "not in the manifest"));
  }
  const base::FilePath callkit = ShellFolder(CSIDL_PROGRAM_FILES_COMMON)
                                     .Append(L"Kestrel\\npcallkit");
  const base::FilePath callkit_dll = callkit.Append(L"npcallkit.dll");

  // Declared before what holds files, so it goes (deleting its temporary
  // directories) after they have let go.
  UninstallerRun run;
  DemoProcess render;
  ASSERT_TRUE(render.Start(DemoProgram::kIdle,
                           demo.install_dir.Append(L"Bin\\LumoRender.exe")));
  base::win::ScopedHandle held_callkit(::CreateFileW(
      callkit_dll.value().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  ASSERT_TRUE(held_callkit.IsValid());

  std::vector<LogLine> log;
  ASSERT_NO_FATAL_FAILURE(RunRemoval(
      &run,
      {"mini_app_path not exist", "versions not exist", "versions not exist",
       "versions not exist"},
      &log));
  const std::string dump = test_support::DumpLogLines(log);
  EXPECT_EQ(1u, test_support::FindLogLines(
                    log, "INFO",
                    "delete npcallkit.dll file failed, delete after reboot")
                    .size())
      << dump;

  // The program went into the parking directory ("lumo_setup_<n>" in the
  // temporary directory) and runs on from there; both are scheduled, the
  // program first, and so is the held plug-in's folder (which goes only if
  // it is empty by then). Last come the copy's own file and directory,
  // which it schedules at its end.
  EXPECT_FALSE(test_support::PathExists(render.path()));
  EXPECT_TRUE(render.IsRunning());
  std::vector<std::wstring> pending = test_support::PendingRestartDeletions();
  ASSERT_EQ(5u, pending.size());
  EXPECT_EQ(run.copy_path().value(), pending[3]);
  EXPECT_EQ(run.copy_path().DirName().value(), pending[4]);
  pending.resize(3);
  const base::FilePath parked(pending[0]);
  const base::FilePath parking_dir(pending[2]);
  EXPECT_EQ(parking_dir, parked.DirName());
  EXPECT_EQ(0u, parking_dir.BaseName().value().find(L"lumo_setup_"))
      << Utf8(parking_dir.value());
  EXPECT_EQ(0u, parked.BaseName().value().find(L"~LumoRender_"))
      << Utf8(parked.value());
  EXPECT_TRUE(test_support::PathExists(parked));
  EXPECT_EQ(callkit.value(), pending[1]);
  EXPECT_TRUE(test_support::PathExists(callkit_dll));

  // What the clean-up names is gone; "Bin" and "Plugin" stay for what it
  // does not name, and with them the install directory.
  const base::FilePath bin_dir = demo.install_dir.Append(L"Bin");
  const base::FilePath plugin_dir = demo.install_dir.Append(L"Plugin");
  for (const DemoItem& item : demo.Items()) {
    if (item.removed && item.path != callkit_dll && item.path != callkit &&
        item.path != bin_dir && item.path != plugin_dir) {
      EXPECT_FALSE(item.Exists()) << "left behind: " << item.Describe();
    }
  }
  for (const base::FilePath& file : unnamed)
    EXPECT_TRUE(test_support::PathExists(file)) << Utf8(file.value());
  EXPECT_TRUE(test_support::RegKeyIsEmpty(HKEY_LOCAL_MACHINE,
                                          test_support::kLumoRegistryKey));

  render.Terminate();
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
