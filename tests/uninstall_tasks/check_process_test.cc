// The process functions and the helper-process task, with copies of the
// demo programs running under the names of the client and the helpers.
#include "OspreySetup/util/process/check_process.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/pre_install/kill_kestrel_process.h"
#include "OspreySetup/setup_context.h"
#include "base/at_exit.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/uninstall_tasks/task_log.h"

namespace {

using test_support::DemoProcess;
using test_support::DemoProgram;

// A linear search, which is enough for the few ids a test collects.
bool Contains(const std::vector<DWORD>& ids, DWORD id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Only those named: the installer leaves Lumo in a directory whose sibling
// "LumoPlus" merely begins with the same name.
TEST(KillKestrelProcessTest, EndsHelpersInsideTheInstallDirAndGuardsAnywhere) {
  test_support::ScratchDir scratch;
  const base::FilePath install_dir = scratch.path().Append(L"Lumo");
  // "LumoPlus" begins with "Lumo". Helpers there must survive, which shows the install directory
  // is matched as a whole path component and not as a text prefix.
  const base::FilePath sibling = scratch.path().Append(L"LumoPlus");
  const base::FilePath elsewhere = scratch.path().Append(L"other");
  const struct {
    base::FilePath path;
    bool ended;
  } kProcesses[] = {
      {install_dir.Append(L"KsBugReport.exe"), true},
      {install_dir.Append(L"bin\\LumoExternal.exe"), true},
      {install_dir.Append(L"hopper.exe"), true},
      {sibling.Append(L"KsBugReport.exe"), false},
      {sibling.Append(L"hopper.exe"), false},
      {elsewhere.Append(L"LumoExternal.exe"), false},
      {elsewhere.Append(L"lumoguard.exe"), true},
      {elsewhere.Append(L"LumoGuardUpd.exe"), true},
      {install_dir.Append(L"Lumo.exe"), false},  // the client is not a helper
  };
  // Each process is held until the end of the test so that its state can be checked after the task
  // runs.
  std::vector<std::unique_ptr<DemoProcess>> processes;
  for (const auto& p : kProcesses) {
    processes.emplace_back(new DemoProcess());
    ASSERT_TRUE(processes.back()->Start(DemoProgram::kIdle, p.path))
        << base::WideToUTF8(p.path.value());
  }

  base::AtExitManager at_exit;
  // The task takes the install directory from this context value. Helpers outside it are ended
  // only if they are the guard programs.
  setup::SetContextWString("PreviousInstallPath", install_dir.value());
  pre_install::KillKestrelProcess task;
  task.Run(NULL);

  // An ended process gets up to 10 s to exit. The others are checked right away and must still be
  // running.
  for (size_t i = 0; i < processes.size(); ++i) {
    SCOPED_TRACE(base::WideToUTF8(kProcesses[i].path.value()));
    if (kProcesses[i].ended)
      EXPECT_TRUE(processes[i]->WaitForExit(10000));
    else
      EXPECT_TRUE(processes[i]->IsRunning());
  }
}

// All four calls that find nothing return false and leave the helper running. Only a name match
// ends it, and that match ignores case, as "KSBUGREPORT.EXE" shows.
TEST(KillProcessTest, KillersReportWhetherTheyEndedSomething) {
  test_support::ScratchDir scratch;
  DemoProcess helper;
  ASSERT_TRUE(helper.Start(DemoProgram::kIdle,
                           scratch.path().Append(L"dir\\KsBugReport.exe")));

  // A directory that is not absolute names no place.
  EXPECT_FALSE(setup::KillProcessInDir(L"KsBugReport.exe", base::FilePath()));
  EXPECT_FALSE(
      setup::KillProcessInDir(L"KsBugReport.exe", base::FilePath(L"dir")));
  EXPECT_FALSE(setup::KillProcessInDir(L"KsBugReport.exe",
                                       scratch.path().Append(L"elsewhere")));
  EXPECT_FALSE(setup::KillProcessByName(L"no_such_program.exe"));
  EXPECT_TRUE(helper.IsRunning());

  EXPECT_TRUE(setup::KillProcessByName(L"KSBUGREPORT.EXE"));
  EXPECT_TRUE(helper.WaitForExit(10000));
}

// A "Lumo.exe" counts unless its version resource names another company;
// the caller's own process never counts.
TEST(FindRunningLumoProcessesTest, ListsTheClientUnlessAnotherCompanyMadeIt) {
  // Four processes: a Kestrel-made Lumo.exe, a Lumo.exe from another company, an upper-case
  // LUMO.EXE without a version resource, and a Kestrel-made program under another name.
  test_support::ScratchDir scratch;
  DemoProcess client;
  ASSERT_TRUE(client.Start(DemoProgram::kKestrelClient,
                           scratch.path().Append(L"client\\Lumo.exe")));
  DemoProcess foreign;
  ASSERT_TRUE(foreign.Start(DemoProgram::kForeignClient,
                            scratch.path().Append(L"foreign\\Lumo.exe")));
  DemoProcess no_version;
  const base::FilePath no_version_path =
      scratch.path().Append(L"plain\\LUMO.EXE");
  ASSERT_TRUE(no_version.Start(DemoProgram::kIdle, no_version_path));
  DemoProcess other_name;
  ASSERT_TRUE(other_name.Start(DemoProgram::kKestrelClient,
                               scratch.path().Append(L"client\\Lumo2.exe")));

  tasks_test::TaskLog log;
  // The list is seeded with 12345, and 12345 must be missing afterwards, so the list is replaced
  // rather than added to.
  std::vector<DWORD> found = {12345};
  // The first argument is a process id to leave out; 0 leaves none out here.
  ASSERT_TRUE(setup::FindRunningLumoProcesses(0, &found));
  EXPECT_TRUE(Contains(found, client.process_id()));
  EXPECT_TRUE(Contains(found, no_version.process_id()));
  EXPECT_FALSE(Contains(found, foreign.process_id()));
  EXPECT_FALSE(Contains(found, other_name.process_id()));
  EXPECT_FALSE(Contains(found, 12345));

  const std::vector<test_support::LogLine> lines = log.Lines();
  // Each rejected or unreadable candidate logs exactly one ERROR line: the foreign company name,
  // or the failed version read of the file without a resource.
  EXPECT_EQ(1u, test_support::FindLogLines(
                    lines, "ERROR",
                    std::string("CompanyName = ") +
                        test_support::kForeignCompanyName)
                    .size())
      << test_support::DumpLogLines(lines);
  EXPECT_EQ(1u, test_support::FindLogLines(
                    lines, "ERROR",
                    "GetVerInfoCompanyName(" +
                        base::WideToUTF8(no_version_path.value()) +
                        ") failed.")
                    .size())
      << test_support::DumpLogLines(lines);

  // Passing the client's own id excludes it, while the other matching process is still listed.
  ASSERT_TRUE(setup::FindRunningLumoProcesses(client.process_id(), &found));
  EXPECT_FALSE(Contains(found, client.process_id()));
  EXPECT_TRUE(Contains(found, no_version.process_id()));
}

// Drive targets as QueryDosDeviceW gives them; Wine's prefix has too few
// volumes for one device name to be the prefix of another.
const wchar_t kDrives[] = L"C:\\\0D:\\\0E:\\\0";

// Behaves like GetLogicalDriveStringsW. kDrives holds 12 characters plus the implicit final null,
// so needed is 13. A shorter buffer gets 13 back and nothing copied; otherwise it gets the list
// and the return value 12.
DWORD WINAPI FakeDrives(DWORD length, LPWSTR buffer) {
  const DWORD needed = sizeof(kDrives) / sizeof(wchar_t);
  if (length < needed) return needed;
  memcpy(buffer, kDrives, sizeof(kDrives));
  return needed - 1;
}

// Only C, D and E are ever asked for, because FakeDrives lists no other drive. The answer ends in
// two nulls, like a multi-string. For "\\Device\\HarddiskVolume1" (23 characters), size is 25, and
// 0 is returned if the buffer is smaller.
DWORD WINAPI FakeQueryDosDevice(LPCWSTR device, LPWSTR target, DWORD length) {
  const wchar_t* answer = NULL;
  if (device[0] == L'C') answer = L"\\Device\\HarddiskVolume1";
  if (device[0] == L'D') answer = L"\\Device\\HarddiskVolume10";
  if (device[0] == L'E') return 0;  // the query fails for E:
  const size_t size = wcslen(answer) + 2;  // a multi-string
  if (length < size) return 0;
  wcscpy(target, answer);
  target[size - 1] = L'\0';
  return static_cast<DWORD>(size);
}

// Volume1 and Volume10 both begin "\\Device\\HarddiskVolume1". A match must end at a backslash or
// at the end of the path, so Volume100 maps to nothing. Case is ignored, and a bare device maps to
// the drive root.
TEST(DevicePathToDosPathTest, MatchesADrivesDeviceOnlyAsAWholeComponent) {
  const struct {
    const wchar_t* device_path;
    const wchar_t* expected;
  } kCases[] = {
      {L"\\Device\\HarddiskVolume1\\Program Files\\Lumo\\Lumo.exe",
       L"C:\\Program Files\\Lumo\\Lumo.exe"},
      {L"\\Device\\HarddiskVolume10\\Lumo\\Lumo.exe", L"D:\\Lumo\\Lumo.exe"},
      {L"\\device\\harddiskvolume10\\Lumo.exe", L"D:\\Lumo.exe"},
      {L"\\Device\\HarddiskVolume1", L"C:\\"},
      {L"\\Device\\HarddiskVolume100\\Lumo.exe", L""},
      {L"\\Device\\HarddiskVolume2\\Lumo.exe", L""},
      {L"", L""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, setup::internal::DevicePathToDosPathWith(
                              c.device_path, &FakeDrives, &FakeQueryDosDevice))
        << base::WideToUTF8(c.device_path);
  }
}

// Compared without case, since the kernel path and the module path can differ in letter case.
TEST(DevicePathToDosPathTest, GivesThisProcessesImagePath) {
  wchar_t device_path[MAX_PATH];
  ASSERT_NE(0u, K32GetProcessImageFileNameW(GetCurrentProcess(), device_path,
                                            MAX_PATH));
  wchar_t module_path[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(NULL, module_path, MAX_PATH));
  EXPECT_EQ(0, lstrcmpiW(module_path,
                         setup::DevicePathToDosPath(device_path).c_str()))
      << base::WideToUTF8(device_path);
}

// The output argument keeps "untouched" through all three failures: no version resource, no such
// key, and a file that does not exist.
TEST(GetVerInfoStringTest, ReadsTheFirstLanguagesStrings) {
  std::wstring value;
  ASSERT_TRUE(setup::GetVerInfoString(
      test_support::DemoProgramPath(DemoProgram::kKestrelClient),
      L"CompanyName", &value));
  EXPECT_EQ(L"Kestrel", value);
  ASSERT_TRUE(setup::GetVerInfoString(
      test_support::DemoProgramPath(DemoProgram::kForeignClient),
      L"ProductName", &value));
  EXPECT_EQ(L"Lumo", value);

  value = L"untouched";
  EXPECT_FALSE(setup::GetVerInfoString(
      test_support::DemoProgramPath(DemoProgram::kIdle), L"CompanyName",
      &value));
  EXPECT_FALSE(setup::GetVerInfoString(
      test_support::DemoProgramPath(DemoProgram::kKestrelClient),
      L"NoSuchKey", &value));
  EXPECT_FALSE(setup::GetVerInfoString(L"C:\\no\\such\\file.exe",
                                       L"CompanyName", &value));
  EXPECT_EQ(L"untouched", value);
}

}  // namespace
