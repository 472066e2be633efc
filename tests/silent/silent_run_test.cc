// The real lumo_uninstall.exe started as a software-distribution tool starts
// it: "/S --result=<file>", waited for, its exit code and result file read.
// A watcher in this process looks at the top-level windows of every
// instance of the program all the while; a silent run must show none.
#include <windows.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/silent/json_reader.h"
#include "tests/silent/window_watcher.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"
#include "tests/support/restart_operations.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/uninstaller_run.h"

namespace {

using silent_test::JsonValue;
using silent_test::WindowWatcher;
using test_support::DemoInstall;
using test_support::ScopedDemoRemoval;
using test_support::DemoItem;
using test_support::DemoProcess;
using test_support::DemoProgram;
using test_support::UninstallerRun;

typedef std::vector<std::string> Names;

const wchar_t kProgramName[] = L"lumo_uninstall.exe";
const wchar_t kMutexName[] = L"_FA~Hprz~3475";

// A silent run that ends long after this has hung.
const DWORD kRunTimeoutMs = 120000;

const Names kFullWalk = {
    "StartUninstall",   "CheckLumoRunning",      "GetUninstallEnvironment",
    "KillKestrelProcess", "TaskbarUnpinShortLink", "DeleteFiles",
    "ClearInstallDir",  "ClearUninstallTempDir", "CompleteUninstall",
    "ExitUninstall"};
const Names kNothingInstalledWalk = {
    "StartUninstall", "CheckLumoRunning", "GetUninstallEnvironment",
    "CompleteUninstall_NotNeedInstall", "ExitUninstall"};

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

// The tick count (milliseconds) of the first line of |log| whose text
// holds |part|; -1 when there is none.
int64_t LogLineTick(const std::vector<test_support::LogLine>& log,
                    const std::string& part) {
  for (const test_support::LogLine& line : log) {
    if (line.text.find(part) != std::string::npos) return line.tick;
  }
  return -1;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// |path| is |outer| or lies below it; for paths and registry keys alike.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& outer) {
  return SamePath(path, outer) ||
         (path.size() > outer.size() && path[outer.size()] == L'\\' &&
          SamePath(path.substr(0, outer.size()), outer));
}

// A registry key as the result file names it.
std::wstring KeyPath(HKEY root, const std::wstring& key) {
  return std::wstring(root == HKEY_LOCAL_MACHINE ? L"HKEY_LOCAL_MACHINE"
                                                 : L"HKEY_CURRENT_USER") +
         L"\\" + key;
}

// Copies the built program to |path|, whose directory exists.
bool CopyProgramTo(const base::FilePath& path) {
  return ::CopyFileW(test_support::UninstallExePath().c_str(),
                     path.value().c_str(), FALSE) != FALSE;
}

class SilentRunTest : public testing::Test {
 protected:
  SilentRunTest()
      : registry_(HKEY_LOCAL_MACHINE, test_support::kLumoRegistryKey),
        watcher_(kProgramName),
        expect_no_windows_(true) {
    // Non-ASCII and a space: the path travels through two command lines.
    result_dir_ = scratch_.path().Append(L"résultats de déploiement");
    result_path_ = result_dir_.Append(L"lumo.json");
    base::CreateDirectoryTree(result_dir_);
  }

  void SetUp() override {
    // The first look of a fresh process at every window is slow (each
    // process is looked up once); the program starts only once the watcher
    // is past it, so that it watches the whole of even a short run.
    for (int i = 0; i < 1000 && watcher_.rounds() < 2; ++i) ::Sleep(10);
    ASSERT_LE(2, watcher_.rounds());
  }

  void TearDown() override {
    watcher_.Stop();
    // The watcher did look while the program ran.
    EXPECT_LT(10, watcher_.rounds());
    if (expect_no_windows_) {
      const std::vector<WindowWatcher::Window> windows = watcher_.Windows();
      EXPECT_TRUE(windows.empty()) << WindowWatcher::Describe(windows);
    }
  }

  // "/S --result=<result_path_>" and |more|.
  std::wstring SilentArguments(const std::wstring& more = std::wstring()) {
    std::wstring arguments = L"/S \"--result=" + result_path_.value() + L"\"";
    if (!more.empty()) arguments += L" " + more;
    return arguments;
  }

  // Starts the program as a distribution tool does and waits for the
  // instance it started; its exit code.
  int RunSilently(UninstallerRun* run) {
    if (!run->Start(SilentArguments())) {
      ADD_FAILURE() << "the program did not start";
      return -1;
    }
    return run->WaitForStarted(kRunTimeoutMs);
  }

  // The result file, parsed; a test failure when it is missing or broken.
  JsonValue ReadResult() {
    JsonValue json;
    std::string text;
    if (!test_support::ReadFileToString(result_path_, &text)) {
      ADD_FAILURE() << "no result file " << Utf8(result_path_.value());
      return json;
    }
    std::string error;
    EXPECT_TRUE(silent_test::ParseJson(text, &json, &error))
        << error << "\n" << text;
    return json;
  }

  // Checks the walk the log shows and that it says the run was silent.
  void ExpectSilentWalk(const UninstallerRun& run, const Names& walk) {
    const std::vector<test_support::LogLine> log = run.NewLogLines();
    EXPECT_EQ(walk, test_support::StartedTasks(log))
        << test_support::DumpLogLines(log);
    EXPECT_FALSE(
        test_support::FindLogLines(log, "INFO", "silent run: no window")
            .empty())
        << test_support::DumpLogLines(log);
  }

  test_support::ScopedRegKeyReset registry_;
  test_support::ScratchDir scratch_;
  // Only what the runs schedule is pending meanwhile.
  test_support::ScopedRestartOperations restart_operations_;
  WindowWatcher watcher_;
  bool expect_no_windows_;
  base::FilePath result_dir_;
  base::FilePath result_path_;
};

// The items of |json| of |type| and |path| (and registry value |name|).
std::vector<const JsonValue*> FindItems(const JsonValue& json,
                                        const std::wstring& type,
                                        const std::wstring& path,
                                        const std::wstring* name = NULL) {
  std::vector<const JsonValue*> found;
  for (const JsonValue& item : json["items"].array) {
    if (item["type"].string == type && SamePath(item["path"].string, path) &&
        (!name || item["name"].string == *name)) {
      found.push_back(&item);
    }
  }
  return found;
}

// |json| has exactly one item of |type| and |path|, with |action|.
void ExpectItem(const JsonValue& json, const std::wstring& type,
                const std::wstring& path, const std::wstring& action,
                const std::wstring* name = NULL) {
  const std::vector<const JsonValue*> found =
      FindItems(json, type, path, name);
  ASSERT_EQ(1u, found.size()) << Utf8(type) << " " << Utf8(path)
                              << (name ? " " + Utf8(*name) : "");
  EXPECT_EQ(action, (*found[0])["action"].string) << Utf8(path);
}

// Whether the result says that |item| went: an item of its own, or the
// directory or registry key it was in, removed (nothing of a complete
// removal waits for a restart or is merely moved aside).
bool ResultRemoves(const JsonValue& json, const DemoItem& item) {
  for (const JsonValue& entry : json["items"].array) {
    if (entry["action"].string != L"removed") continue;
    const std::wstring& type = entry["type"].string;
    const std::wstring& path = entry["path"].string;
    switch (item.kind) {
      case DemoItem::kRegistryValue:
        if ((type == L"registry_value" &&
             SamePath(path, KeyPath(item.root, item.key)) &&
             entry["name"].string == item.name) ||
            (type == L"registry_key" &&
             IsAtOrBelow(KeyPath(item.root, item.key), path))) {
          return true;
        }
        break;
      case DemoItem::kRegistryKey:
        if (type == L"registry_key" &&
            IsAtOrBelow(KeyPath(item.root, item.key), path)) {
          return true;
        }
        break;
      default:
        if (type != L"registry_value" && type != L"registry_key" &&
            type != L"process" && IsAtOrBelow(item.path.value(), path)) {
          return true;
        }
        break;
    }
  }
  return false;
}

// A complete install (everything the uninstall touches, and what it must
// leave alone beside it) removed by a silent run: 0, and the result names
// every thing that went, directly or with the directory or key it was
// in, and nothing that stayed. What it says was removed last is gone; what
// it says was left last is there.
TEST_F(SilentRunTest, FullRemovalReturnsZeroAndListsEveryRemovedItem) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  demo.parts = DemoInstall::kDemoEverything;
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;

  UninstallerRun run;
  EXPECT_EQ(0, RunSilently(&run));
  ExpectSilentWalk(run, kFullWalk);

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"removed", json["outcome"].string);
  EXPECT_EQ(0, json["exit_code"].number);
  EXPECT_TRUE(json["silent"].boolean);
  EXPECT_FALSE(json["restart_needed"].boolean);
  EXPECT_EQ(demo.install_dir.value(), json["install"]["directory"].string);
  EXPECT_EQ(demo.version, json["install"]["version"].string);
  EXPECT_EQ(0, json["summary"]["scheduled"].number);
  EXPECT_EQ(0, json["summary"]["moved"].number);

  for (const DemoItem& item : demo.Items()) {
    if (item.removed) {
      EXPECT_FALSE(item.Exists()) << "left behind: " << item.Describe();
      EXPECT_TRUE(ResultRemoves(json, item)) << "not named: "
                                             << item.Describe();
    } else {
      EXPECT_FALSE(ResultRemoves(json, item)) << "named: " << item.Describe();
    }
  }
  // Shortcuts and pins are named as such.
  for (const DemoItem& item : demo.Items()) {
    if (!item.removed) continue;
    if (item.group == "pinned items")
      ExpectItem(json, L"pin", item.path.value(), L"removed");
    if (item.group == "shortcuts")
      ExpectItem(json, L"shortcut", item.path.value(), L"removed");
  }
  ExpectItem(json, L"module", demo.SharedModulePath().value(),
             L"unregistered");
  ExpectItem(json, L"uninstaller", demo.ComponentUninstallerPath().value(),
             L"started");
  // The program was started from outside the install directory: nothing
  // of the uninstaller's own is named.
  for (const JsonValue& item : json["items"].array)
    EXPECT_FALSE(item.has("own")) << Utf8(item["path"].string);

  // The last word on each file and directory matches the disk.
  for (size_t i = 0; i < json["items"].array.size(); ++i) {
    const JsonValue& item = json["items"].array[i];
    const base::FilePath path(item["path"].string);
    const std::wstring& type = item["type"].string;
    if (type != L"file" && type != L"directory" && type != L"shortcut" &&
        type != L"pin") {
      continue;
    }
    bool later = false;
    for (size_t j = i + 1; j < json["items"].array.size(); ++j) {
      later = later || IsAtOrBelow(path.value(),
                                   json["items"].array[j]["path"].string);
    }
    if (later) continue;
    if (item["action"].string == L"removed")
      EXPECT_FALSE(test_support::PathExists(path)) << Utf8(path.value());
    else
      EXPECT_TRUE(test_support::PathExists(path)) << Utf8(path.value());
  }
}

// A file that another process holds open cannot go now: it is scheduled
// for the restart, the run says so with 3010, and the rest goes.
TEST_F(SilentRunTest, LockedFileReturns3010AndIsNamedAsScheduled) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  // Open, shared for reading only: it can be neither moved nor deleted.
  const base::FilePath locked = demo.install_dir.Append(L"LumoCore.dll");
  base::win::ScopedHandle holder(
      ::CreateFileW(locked.value().c_str(), GENERIC_READ, FILE_SHARE_READ,
                    NULL, OPEN_EXISTING, 0, NULL));
  ASSERT_TRUE(holder.IsValid());

  UninstallerRun run;
  EXPECT_EQ(3010, RunSilently(&run));
  ExpectSilentWalk(run, kFullWalk);

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"removed_restart_needed", json["outcome"].string);
  EXPECT_EQ(3010, json["exit_code"].number);
  EXPECT_TRUE(json["restart_needed"].boolean);
  ExpectItem(json, L"file", locked.value(), L"scheduled");
  EXPECT_EQ(1, json["summary"]["scheduled"].number);
  // The directory holding it stays until then.
  ExpectItem(json, L"directory", demo.install_dir.value(), L"left");
  EXPECT_EQ(L"not_empty",
            (*FindItems(json, L"directory", demo.install_dir.value())[0])
                ["reason"].string);
  ExpectItem(json, L"file", demo.ClientPath().value(), L"removed");

  const std::vector<std::wstring> pending =
      test_support::PendingRestartDeletions();
  EXPECT_NE(pending.end(),
            std::find(pending.begin(), pending.end(), locked.value()));
  EXPECT_TRUE(test_support::PathExists(locked));
}

// A distribution tool starts the uninstaller where the installer put it,
// inside the install directory, and the started instance waits for the
// copy all the while. Once the removal is under way the copy moves that
// image out into its own directory, where it goes at the restart with the
// copy: the install directory goes now, and the move alone makes no
// restart needed, also when the manifest lists the uninstaller, and also
// when the tool starts it with the install directory as its current
// directory.
TEST_F(SilentRunTest, StartedFromTheInstallDirectoryTheDirectoryGoes) {
  const struct {
    const char* what;
    bool listed;
    bool in_install_dir;  // the current directory it is started with
  } kCases[] = {
      {"not listed", false, false},
      {"listed in the manifest", true, false},
      {"started in the install directory", false, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const bool listed = c.listed;
    ::DeleteFileW(result_path_.value().c_str());
    DemoInstall demo(scratch_.path().Append(L"Lumo"));
    // Made as a file of the install, then replaced by the program.
    if (listed) demo.files.push_back(kProgramName);
    ScopedDemoRemoval removal(demo);
    std::string error;
    ASSERT_TRUE(demo.Create(&error)) << error;
    const base::FilePath started = demo.install_dir.Append(kProgramName);
    ASSERT_TRUE(CopyProgramTo(started));
    EXPECT_EQ(listed, test_support::ReadFileBytes(demo.ManifestPath())
                              .find(Utf8(kProgramName)) != std::string::npos);

    UninstallerRun run(started.value());
    {
      std::unique_ptr<test_support::ScopedCurrentDirectory> current;
      if (c.in_install_dir) {
        current.reset(
            new test_support::ScopedCurrentDirectory(demo.install_dir));
      }
      ASSERT_TRUE(run.Start(SilentArguments()));
    }
    EXPECT_EQ(0, run.WaitForStarted(kRunTimeoutMs));
    ExpectSilentWalk(run, kFullWalk);
    EXPECT_FALSE(test_support::PathExists(demo.install_dir));

    const JsonValue json = ReadResult();
    EXPECT_EQ(L"removed", json["outcome"].string);
    EXPECT_FALSE(json["restart_needed"].boolean);
    ExpectItem(json, L"directory", demo.install_dir.value(), L"removed");
    const std::vector<const JsonValue*> moved_items =
        FindItems(json, L"file", started.value());
    ASSERT_EQ(1u, moved_items.size());
    const JsonValue& moved = *moved_items[0];
    EXPECT_EQ(L"scheduled", moved["action"].string);
    EXPECT_TRUE(moved["own"].boolean);
    const base::FilePath moved_to(moved["moved_to"].string);
    ASSERT_EQ(1u, run.NewTempDirs().size());
    const base::FilePath copy_dir = run.NewTempDirs()[0];
    EXPECT_TRUE(SamePath(copy_dir.value(), moved_to.DirName().value()))
        << Utf8(moved_to.value());
    EXPECT_TRUE(test_support::PathExists(moved_to));

    // It goes at the restart just before the copy's file and directory;
    // nothing of the install waits for it.
    const std::vector<std::wstring> pending =
        test_support::PendingRestartDeletions();
    ASSERT_LE(3u, pending.size());
    EXPECT_TRUE(SamePath(moved_to.value(), pending[pending.size() - 3]));
    EXPECT_TRUE(SamePath(copy_dir.Append(kProgramName).value(),
                         pending[pending.size() - 2]));
    EXPECT_TRUE(SamePath(copy_dir.value(), pending.back()));
    for (const std::wstring& path : pending)
      EXPECT_FALSE(IsAtOrBelow(path, demo.install_dir.value())) << Utf8(path);
  }
}

// A run that does not get to the removal leaves the uninstaller where it
// was, so the install keeps it: here the client still runs.
TEST_F(SilentRunTest, CancelledRunLeavesTheUninstallerInTheInstallDirectory) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  const base::FilePath started = demo.install_dir.Append(kProgramName);
  ASSERT_TRUE(CopyProgramTo(started));
  DemoProcess client;
  ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                           scratch_.path().Append(L"client\\Lumo.exe")));

  UninstallerRun run(started.value());
  EXPECT_EQ(1602, RunSilently(&run));
  EXPECT_TRUE(test_support::PathExists(started));
  const JsonValue json = ReadResult();
  EXPECT_EQ(L"client_running", json["reason"].string);
  EXPECT_TRUE(json["items"].array.empty());
  for (const std::wstring& path : test_support::PendingRestartDeletions())
    EXPECT_FALSE(IsAtOrBelow(path, demo.install_dir.value())) << Utf8(path);
}

// The uninstaller named like the client: the started instance that waits
// for the copy is the uninstaller's own process, never a running client.
TEST_F(SilentRunTest, UninstallerNamedLikeTheClientIsNoClient) {
  const base::FilePath program = scratch_.path().Append(L"setup\\Lumo.exe");
  ASSERT_TRUE(base::CreateDirectoryTree(program.DirName()));
  ASSERT_TRUE(CopyProgramTo(program));

  UninstallerRun run(program.value());
  EXPECT_EQ(0, RunSilently(&run));
  ExpectSilentWalk(run, kNothingInstalledWalk);
  EXPECT_EQ(L"nothing_installed", ReadResult()["outcome"].string);
}

// An install whose manifest cannot be read is not removed, and the run says
// so: 1603 with the reason, the install found, and nothing removed.
TEST_F(SilentRunTest, UnreadableManifestFailsWith1603) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  ASSERT_TRUE(test_support::WriteStringToFile(
      demo.ManifestPath(), "<Uninstall><Version versionnum=\"1.0\"><Fil"));

  UninstallerRun run;
  EXPECT_EQ(1603, RunSilently(&run));
  ExpectSilentWalk(run, kFullWalk);

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"failed", json["outcome"].string);
  EXPECT_EQ(L"manifest_unreadable", json["reason"].string);
  EXPECT_EQ(1603, json["exit_code"].number);
  EXPECT_EQ(demo.install_dir.value(), json["install"]["directory"].string);
  EXPECT_EQ(0, json["summary"]["removed"].number);
  for (const DemoItem& item : demo.Items())
    EXPECT_TRUE(item.Exists()) << "removed: " << item.Describe();
}

// An install without its manifest is nothing the uninstaller can remove:
// 0, and the result names the install it found and why.
TEST_F(SilentRunTest, InstallWithoutManifestIsNamedWithTheReason) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  demo.write_manifest = false;
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;

  UninstallerRun run;
  EXPECT_EQ(0, RunSilently(&run));
  ExpectSilentWalk(run, kNothingInstalledWalk);

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"nothing_installed", json["outcome"].string);
  EXPECT_EQ(L"manifest_missing", json["reason"].string);
  EXPECT_EQ(demo.install_dir.value(), json["install"]["directory"].string);
  EXPECT_EQ(demo.version, json["install"]["version"].string);
}

// A directory the manifest names as a file is moved into the parking
// directory, and goes when the temp clean-up deletes that: the result says
// it was removed, not that it was moved and is still there.
TEST_F(SilentRunTest, ItemParkedAndDeletedWithTheParkingDirectoryIsRemoved) {
  DemoInstall demo(scratch_.path().Append(L"Lumo"));
  ScopedDemoRemoval removal(demo);
  std::string error;
  ASSERT_TRUE(demo.Create(&error)) << error;
  const base::FilePath cache = demo.install_dir.Append(L"cache");
  ASSERT_TRUE(base::CreateDirectoryTree(cache));
  ASSERT_TRUE(test_support::WriteStringToFile(cache.Append(L"c.dat"), "x"));
  std::string manifest = demo.ManifestText();
  const size_t files = manifest.find("<Files>\n");
  ASSERT_NE(std::string::npos, files);
  manifest.insert(files + strlen("<Files>\n"),
                  "    <File path=\"" + Utf8(cache.value()) + "\"/>\n");
  ASSERT_TRUE(test_support::WriteStringToFile(demo.ManifestPath(), manifest));

  UninstallerRun run;
  EXPECT_EQ(0, RunSilently(&run));
  EXPECT_FALSE(test_support::PathExists(demo.install_dir));

  const JsonValue json = ReadResult();
  const std::vector<const JsonValue*> parked =
      FindItems(json, L"directory", cache.value());
  ASSERT_EQ(1u, parked.size());
  EXPECT_EQ(L"removed", (*parked[0])["action"].string);
  EXPECT_FALSE(parked[0]->has("moved_to"));
  EXPECT_EQ(0, json["summary"]["moved"].number);
}

// Beside another uninstaller the run ends at once, without a window.
TEST_F(SilentRunTest, AnotherUninstallerRunningReturns1602) {
  base::win::ScopedHandle mutex(::CreateMutexW(NULL, FALSE, kMutexName));
  ASSERT_TRUE(mutex.IsValid());

  UninstallerRun run;
  EXPECT_EQ(1602, RunSilently(&run));
  ExpectSilentWalk(run, {"StartUninstall", "ExitUninstall_ResultCancel"});
  const JsonValue json = ReadResult();
  EXPECT_EQ(L"cancelled", json["outcome"].string);
  EXPECT_EQ(L"another_uninstaller", json["reason"].string);
  EXPECT_EQ(1602, json["exit_code"].number);
  EXPECT_TRUE(json["items"].array.empty());
}

// A client that keeps running is waited for as long as asked, then the run
// ends as cancelled. The copy is started with the three unattended
// switches, in their canonical form, and nothing else of the command line.
TEST_F(SilentRunTest, RunningClientIsWaitedForThenTheRunIsCancelled) {
  DemoProcess client;
  ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                           scratch_.path().Append(L"client\\Lumo.exe")));

  UninstallerRun run;
  ASSERT_TRUE(run.Start(SilentArguments(
      L"--wait-client=2 --other-switch=1 /v=0 plain-argument")));
  ASSERT_TRUE(run.FindCopy());
  base::CommandLine copy(base::CommandLine::NO_PROGRAM);
  copy.ParseFromString(run.copy_command_line());
  EXPECT_EQ(base::CommandLine::StringVector(
                {L"--silent", L"--result=" + result_path_.value(),
                 L"--wait-client=2", L"--temp"}),
            base::CommandLine::StringVector(copy.argv().begin() + 1,
                                            copy.argv().end()))
      << Utf8(run.copy_command_line());
  EXPECT_EQ(4u, copy.GetSwitches().size());

  EXPECT_EQ(1602, run.WaitForStarted(kRunTimeoutMs));
  EXPECT_EQ(1602, run.WaitForCopy(0));
  // The log shows the whole wait: its first and its last line are two
  // seconds apart.
  const std::vector<test_support::LogLine> log = run.NewLogLines();
  const int64_t wait_start = LogLineTick(
      log, "silent run: the client runs; waiting up to 2 seconds");
  const int64_t wait_end = LogLineTick(
      log, "silent run: the client still runs after 2 seconds");
  ASSERT_NE(-1, wait_start);
  ASSERT_NE(-1, wait_end);
  EXPECT_GE(wait_end - wait_start, 2000);
  ExpectSilentWalk(run, {"StartUninstall", "CheckLumoRunning",
                         "ExitUninstall_ResultCancel"});
  EXPECT_EQ(1u, test_support::FindLogLines(
                    run.NewLogLines(), "INFO",
                    "silent run: the client still runs after 2 seconds")
                    .size());

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"cancelled", json["outcome"].string);
  EXPECT_EQ(L"client_running", json["reason"].string);
  EXPECT_TRUE(client.IsRunning());
}

// A client closed within the wait lets the run go on: the guard goes, and
// with nothing installed the run ends with 0.
TEST_F(SilentRunTest, ClientClosingWithinTheWaitLetsTheRunGoOn) {
  DemoProcess client;
  ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                           scratch_.path().Append(L"client\\Lumo.exe")));
  DemoProcess guard;
  ASSERT_TRUE(guard.Start(DemoProgram::kIdle,
                          scratch_.path().Append(L"guard\\lumoguard.exe")));

  UninstallerRun run;
  ASSERT_TRUE(run.Start(SilentArguments(L"--wait-client=60")));
  // Closed once the run waits for it.
  const char kWaiting[] = "silent run: the client runs; waiting up to 60";
  for (int i = 0;
       i < 400 &&
       test_support::FindLogLines(run.NewLogLines(), "INFO", kWaiting).empty();
       ++i) {
    ::Sleep(50);
  }
  ASSERT_FALSE(
      test_support::FindLogLines(run.NewLogLines(), "INFO", kWaiting).empty())
      << test_support::DumpLogLines(run.NewLogLines());
  client.Terminate();

  EXPECT_EQ(0, run.WaitForStarted(kRunTimeoutMs));
  ExpectSilentWalk(run, kNothingInstalledWalk);
  EXPECT_TRUE(guard.WaitForExit(10000));

  const JsonValue json = ReadResult();
  EXPECT_EQ(L"nothing_installed", json["outcome"].string);
  ExpectItem(json, L"process", guard.path().value(), L"ended");
  EXPECT_EQ(static_cast<int64_t>(guard.process_id()),
            json["items"].array[0]["process_id"].number);
}

// Nothing installed is a success that says so, in every spelling of the
// switch. The copy schedules its own file and then its directory for
// deletion at the next restart.
TEST_F(SilentRunTest, NothingInstalledReturnsZeroAndTheCopyGoesAtRestart) {
  for (const wchar_t* form : {L"/S", L"/SILENT", L"-silent", L"--s"}) {
    SCOPED_TRACE(Utf8(form));
    ::DeleteFileW(result_path_.value().c_str());
    UninstallerRun run;
    ASSERT_TRUE(run.Start(std::wstring(form) + L" \"--result=" +
                          result_path_.value() + L"\""));
    EXPECT_EQ(0, run.WaitForStarted(kRunTimeoutMs));
    ExpectSilentWalk(run, kNothingInstalledWalk);

    const JsonValue json = ReadResult();
    EXPECT_EQ(L"nothing_installed", json["outcome"].string);
    EXPECT_EQ(0, json["exit_code"].number);
    EXPECT_TRUE(json["silent"].boolean);
    EXPECT_TRUE(json["install"].is(JsonValue::NUL));
    EXPECT_TRUE(json["items"].array.empty());

    // The copy's file, then its directory, are the last deletions pending.
    ASSERT_EQ(1u, run.NewTempDirs().size());
    const base::FilePath copy_dir = run.NewTempDirs()[0];
    const std::vector<std::wstring> pending =
        test_support::PendingRestartDeletions();
    ASSERT_LE(2u, pending.size());
    EXPECT_TRUE(SamePath(copy_dir.Append(kProgramName).value(),
                         pending[pending.size() - 2]));
    EXPECT_TRUE(SamePath(copy_dir.value(), pending.back()));
  }
}

// A copy that ends without an exit code of its own (here it is killed) is
// a failure the started instance reports itself.
TEST_F(SilentRunTest, CopyEndingWithoutResultIsReportedAsFailed) {
  DemoProcess client;
  ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                           scratch_.path().Append(L"client\\Lumo.exe")));
  UninstallerRun run;
  ASSERT_TRUE(run.Start(SilentArguments(L"--wait-client=60")));
  ASSERT_TRUE(run.FindCopy());
  base::win::ScopedHandle copy(::OpenProcess(
      PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.copy_process_id()));
  ASSERT_TRUE(copy.IsValid());
  ASSERT_TRUE(::TerminateProcess(copy.Get(), 99));

  EXPECT_EQ(1603, run.WaitForStarted(kRunTimeoutMs));
  const JsonValue json = ReadResult();
  EXPECT_EQ(L"failed", json["outcome"].string);
  EXPECT_EQ(L"copy_ended_without_result", json["reason"].string);
  EXPECT_EQ(1603, json["exit_code"].number);
  EXPECT_EQ(99, json["copy_exit_code"].number);
}

// The copy cannot be made where the temporary directory is a file: a
// silent run fails with 1603 and says why; without "silent" the exit code
// is the 1 it has always been, and the result says the same.
TEST_F(SilentRunTest, RelaunchFailureIsReportedByTheStartedInstance) {
  const base::FilePath file = scratch_.path().Append(L"not a directory");
  ASSERT_TRUE(test_support::WriteStringToFile(file, "x"));
  const struct {
    const wchar_t* arguments;
    int exit_code;
  } kRuns[] = {{L"/S", 1603}, {L"", 1}};
  for (const auto& r : kRuns) {
    SCOPED_TRACE(Utf8(r.arguments));
    ::DeleteFileW(result_path_.value().c_str());
    UninstallerRun run;
    {
      // The started instance takes its temporary directory from these.
      test_support::ScopedTempVariables temp(file.Append(L"temp").value());
      ASSERT_TRUE(run.Start(std::wstring(r.arguments) + L" \"--result=" +
                            result_path_.value() + L"\""));
      EXPECT_EQ(r.exit_code, run.WaitForStarted(kRunTimeoutMs));
    }
    const JsonValue json = ReadResult();
    EXPECT_EQ(L"failed", json["outcome"].string);
    EXPECT_EQ(L"relaunch_failed", json["reason"].string);
    EXPECT_EQ(r.exit_code, json["exit_code"].number);
    EXPECT_TRUE(run.StartedTasks().empty());
  }
}

// Without "silent" everything is as before: the started instance ends at
// once with 0 and the copy asks; the result file is written all the same.
TEST_F(SilentRunTest, InteractiveRunWritesTheResultToo) {
  expect_no_windows_ = false;
  UninstallerRun run;
  ASSERT_TRUE(run.Start(L"\"--result=" + result_path_.value() + L"\""));
  EXPECT_EQ(0, run.WaitForStarted());
  ASSERT_TRUE(run.FindCopy());
  ASSERT_EQ(0, run.Answer(L"提示", L"No"));
  EXPECT_EQ(0, run.WaitForCopy());

  const JsonValue json = ReadResult();
  EXPECT_FALSE(json["silent"].boolean);
  EXPECT_EQ(L"cancelled", json["outcome"].string);
  EXPECT_EQ(L"declined", json["reason"].string);
  EXPECT_EQ(0, json["exit_code"].number);

  // The watcher sees the dialogs of an interactive run.
  watcher_.Stop();
  const std::vector<WindowWatcher::Window> windows = watcher_.Windows();
  EXPECT_NE(windows.end(),
            std::find_if(windows.begin(), windows.end(),
                         [&run](const WindowWatcher::Window& window) {
                           return window.class_name == L"#32770" &&
                                  window.title == L"提示" &&
                                  window.process_id == run.copy_process_id();
                         }))
      << WindowWatcher::Describe(windows);
}

}  // namespace
