// uninstall_bench: what a whole uninstall costs, as a user starts it, next
// to deleting the same files with nothing but a bare loop.
//
// For each size N it makes a complete demo install of Lumo (registry
// values, modules, shortcuts, pins, data folders, clean-up leftovers, the
// helper processes running; tests/support/demo_install.h) whose manifest
// also lists N files of 1 KiB in 100 directories, and an identical tree of
// N files elsewhere. It times a bare DeleteFileW / RemoveDirectoryW loop
// over that tree, and lumo_uninstall.exe started without arguments, from
// the launch to the exit of the copy it relaunches. The two dialogs are
// answered by a thread of this program that looks for them every
// millisecond: Yes to the confirmation, OK to the completion box. Each
// size is run --runs times, the two alternating which goes first; the
// medians and their ratio are printed, with the median time of each phase
// of the uninstall taken from the tick counts of its log ("run task name
// ... start" / "end"): the relaunch (the started instance, from its launch
// to its exit), the start-up of the copy before the first task, each task,
// and the wind-down after the last.
//
// Making the install and the tree is not timed. One untimed uninstall of a
// small install comes first, so that what Wine does once (loading the
// shell, regsvr32 and the COM classes) counts for neither side.
//
//   uninstall_bench.exe [--files=1000,10000] [--runs=5] [--json]
#include <stdint.h>
#include <stdio.h>
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "bench/bench_util.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/process.h"
#include "tests/support/restart_operations.h"
#include "tests/support/uninstaller_run.h"

namespace {

const int kDefaultRuns = 5;
const int kWarmUpFiles = 100;
const char kDefaultSizes[] = "1000,10000";
const DWORD kRunTimeoutMs = 10 * 60 * 1000;

const wchar_t kConfirmTitle[] = L"提示";
const wchar_t kCompleteTitle[] = L"KestrelLumo卸载";

const char kRelaunch[] = "relaunch";
const char kStartUp[] = "copy start-up";
const char kWindDown[] = "wind-down";

// The phases in the order of a run.
const char* const kPhases[] = {
    kRelaunch,         kStartUp,                "StartUninstall",
    "CheckLumoRunning",
    "GetUninstallEnvironment", "KillKestrelProcess", "TaskbarUnpinShortLink",
    "DeleteFiles",     "ClearInstallDir",       "ClearUninstallTempDir",
    "CompleteUninstall", "ExitUninstall",       kWindDown,
};

// Answers the uninstaller's two dialogs from a thread of its own, as soon
// as each appears: Yes to the confirmation, OK to the completion box. The
// confirmation's process is the relaunched copy, which it opens on the way.
class DialogAnswerer {
 public:
  DialogAnswerer() : thread_(NULL), stop_(false), ok_(false) {}
  ~DialogAnswerer() { Stop(); }

  bool Start() {
    thread_ = ::CreateThread(NULL, 0, &DialogAnswerer::ThreadMain, this, 0,
                             NULL);
    return thread_ != NULL;
  }

  // Waits for the thread; true when both dialogs were answered.
  bool Stop() {
    if (!thread_) return ok_;
    stop_ = true;
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    thread_ = NULL;
    return ok_;
  }

  // The relaunched copy, once the confirmation has been seen; waits for it
  // at most |timeout_ms|.
  HANDLE WaitForCopy(DWORD timeout_ms) {
    const DWORD start = ::GetTickCount();
    while (!copy_.IsValid() && !stop_ && ::GetTickCount() - start < timeout_ms)
      ::Sleep(1);
    return copy_.Get();
  }

 private:
  static DWORD WINAPI ThreadMain(void* self) {
    DialogAnswerer* answerer = static_cast<DialogAnswerer*>(self);
    answerer->ok_ = answerer->Answer(kConfirmTitle, IDYES, true) &&
                    answerer->Answer(kCompleteTitle, IDOK, false);
    return 0;
  }

  // Waits for the dialog titled |title|, presses |button| and waits until
  // the dialog has gone.
  bool Answer(const wchar_t* title, int button, bool take_copy) {
    HWND box = NULL;
    while (!stop_ && !(box = ::FindWindowW(L"#32770", title))) ::Sleep(1);
    if (!box) return false;
    if (take_copy) {
      DWORD process_id = 0;
      ::GetWindowThreadProcessId(box, &process_id);
      copy_.Set(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                              FALSE, process_id));
    }
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
    while (!stop_ && ::IsWindow(box)) ::Sleep(1);
    return !stop_;
  }

  HANDLE thread_;
  volatile bool stop_;
  bool ok_;
  base::win::ScopedHandle copy_;
};

// The tick count of a log line: the fourth field of its header
// "[pid:tid:MMDD/hhmmss:tick:LEVEL:file(line)] text".
bool LineTick(const std::string& line, DWORD* tick) {
  if (line.empty() || line[0] != '[') return false;
  size_t start = 1;
  for (int field = 0; field < 3; ++field) {
    start = line.find(':', start);
    if (start == std::string::npos) return false;
    ++start;
  }
  const size_t end = line.find(':', start);
  if (end == std::string::npos) return false;
  *tick = strtoul(line.substr(start, end - start).c_str(), NULL, 10);
  return true;
}

// The time of each phase of one run, from the log written since it began.
// |launch_tick| and |exit_tick| are this program's tick counts at the
// launch and at the copy's exit; |relaunch_ms| is how long the started
// instance ran.
bool PhaseTimes(const std::string& log, DWORD launch_tick, DWORD exit_tick,
                double relaunch_ms, std::map<std::string, double>* phases) {
  static const char kPrefix[] = "] run task name ";
  std::map<std::string, DWORD> starts;
  DWORD first_start = 0;
  DWORD last_end = 0;
  bool any = false;
  for (const std::string& line : test_support::SplitLines(log)) {
    const size_t at = line.find(kPrefix);
    DWORD tick = 0;
    if (at == std::string::npos || !LineTick(line, &tick)) continue;
    std::string rest = line.substr(at + sizeof(kPrefix) - 1);
    if (!rest.empty() && rest[rest.size() - 1] == '\r')
      rest.erase(rest.size() - 1);
    const size_t space = rest.rfind(' ');
    if (space == std::string::npos) continue;
    const std::string node = rest.substr(0, space);
    const std::string what = rest.substr(space + 1);
    if (what == "start") {
      if (!any) first_start = tick;
      any = true;
      starts[node] = tick;
    } else if (what == "end" && starts.count(node)) {
      (*phases)[node] = tick - starts[node];
      last_end = tick;
    }
  }
  if (!any) return false;
  (*phases)[kRelaunch] = relaunch_ms;
  (*phases)[kStartUp] = first_start - launch_tick - relaunch_ms;
  (*phases)[kWindDown] = exit_tick - last_end;
  return true;
}

struct Result {
  int files;
  std::vector<double> uninstall_ms;
  std::vector<double> bare_ms;
  std::map<std::string, std::vector<double>> phase_ms;
  bool ok;
  std::string error;
};

bool Fail(Result* result, const std::string& error) {
  result->ok = false;
  result->error = error;
  return false;
}

// Deletes the "lumo_setup_*" directories that appeared since |before|:
// the relaunched copy's, and the removal's parking directory.
void DeleteNewTempDirs(const std::set<std::wstring>& before) {
  for (const std::wstring& dir : test_support::UninstallTempDirs()) {
    if (!before.count(dir)) test_support::DeleteTree(base::FilePath(dir));
  }
}

// One timed uninstall of a complete demo install with |files| more files.
bool TimeUninstall(const base::FilePath& work_dir, int files, Result* result) {
  test_support::DemoInstall demo(work_dir.Append(L"Lumo"));
  demo.parts = test_support::DemoInstall::kDemoEverything &
               ~test_support::DemoInstall::kDemoNeighbours;
  demo.generated_files = files;
  std::string error;
  if (!demo.Create(&error)) return Fail(result, error);
  std::vector<std::unique_ptr<test_support::DemoProcess>> processes;
  if (!demo.StartProcesses(&processes, &error)) {
    demo.Remove();
    return Fail(result, error);
  }

  const base::FilePath log_path = test_support::UninstallLogPath();
  const size_t log_offset = test_support::FileSize(log_path);
  const std::set<std::wstring> temp_dirs = test_support::UninstallTempDirs();
  DialogAnswerer answerer;
  bool ok = answerer.Start();

  const std::wstring program = test_support::UninstallExePath();
  std::wstring command = L"\"" + program + L"\"";
  // No standard handles: what the program logs to standard error stays
  // out of the figures.
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info = {};
  const DWORD launch_tick = ::GetTickCount();
  FILETIME launch_time;
  ::GetSystemTimeAsFileTime(&launch_time);
  const int64_t launch = bench::Now();
  ok = ok && ::CreateProcessW(program.c_str(), &command[0], NULL, NULL, FALSE,
                              0, NULL, NULL, &startup, &info);
  double elapsed = 0;
  double relaunch_ms = 0;
  DWORD exit_tick = 0;
  if (ok) {
    ::CloseHandle(info.hThread);
    base::win::ScopedHandle launcher(info.hProcess);
    HANDLE copy = answerer.WaitForCopy(kRunTimeoutMs);
    DWORD code = 1;
    ok = copy && ::WaitForSingleObject(copy, kRunTimeoutMs) == WAIT_OBJECT_0;
    elapsed = bench::ElapsedMs(launch);
    exit_tick = ::GetTickCount();
    ok = ok && ::GetExitCodeProcess(copy, &code) && code == 0 &&
         ::WaitForSingleObject(launcher.Get(), kRunTimeoutMs) ==
             WAIT_OBJECT_0 &&
         ::GetExitCodeProcess(launcher.Get(), &code) && code == 0;
    FILETIME created, exited, kernel, user;
    if (ok && ::GetProcessTimes(launcher.Get(), &created, &exited, &kernel,
                                &user)) {
      ULARGE_INTEGER from = {{launch_time.dwLowDateTime,
                              launch_time.dwHighDateTime}};
      ULARGE_INTEGER to = {{exited.dwLowDateTime, exited.dwHighDateTime}};
      relaunch_ms = (to.QuadPart - from.QuadPart) / 1e4;
    }
  }
  ok = answerer.Stop() && ok;

  std::map<std::string, double> phases;
  std::string log = test_support::ReadFileBytes(log_path);
  log = log_offset < log.size() ? log.substr(log_offset) : std::string();
  ok = ok && PhaseTimes(log, launch_tick, exit_tick, relaunch_ms, &phases);
  // Everything the manifest listed is gone.
  ok = ok && !test_support::PathExists(demo.install_dir.Append(L"data"));

  processes.clear();
  demo.Remove();
  DeleteNewTempDirs(temp_dirs);
  if (!ok) return Fail(result, "the uninstall of " + std::to_string(files) +
                                   " files did not run to its end");
  result->uninstall_ms.push_back(elapsed);
  for (const auto& phase : phases)
    result->phase_ms[phase.first].push_back(phase.second);
  return true;
}

// One timed bare loop over a tree of |files| files.
bool TimeBareLoop(const base::FilePath& work_dir, int files, Result* result) {
  const base::FilePath root = work_dir.Append(L"bare");
  std::vector<base::FilePath> paths;
  std::vector<base::FilePath> dirs;
  if (!test_support::WriteGeneratedFiles(root, files, &paths, &dirs)) {
    test_support::DeleteTree(root);
    return Fail(result,
                "cannot make the tree " + base::WideToUTF8(root.value()));
  }
  const int64_t start = bench::Now();
  for (const base::FilePath& path : paths) ::DeleteFileW(path.value().c_str());
  for (const base::FilePath& dir : dirs)
    ::RemoveDirectoryW(dir.value().c_str());
  const bool removed = ::RemoveDirectoryW(root.value().c_str()) != 0;
  result->bare_ms.push_back(bench::ElapsedMs(start));
  if (!removed) {
    test_support::DeleteTree(root);
    return Fail(result, "the bare loop left files behind");
  }
  return true;
}

Result Measure(const base::FilePath& work_dir, int files, int runs) {
  Result result;
  result.files = files;
  result.ok = true;
  for (int run = 0; run < runs && result.ok; ++run) {
    // Odd runs time the bare loop first.
    if (run % 2) TimeBareLoop(work_dir, files, &result);
    if (result.ok) TimeUninstall(work_dir, files, &result);
    if (result.ok && run % 2 == 0) TimeBareLoop(work_dir, files, &result);
  }
  return result;
}

void PrintTable(const std::vector<Result>& results, int runs) {
  printf("uninstall_bench: lumo_uninstall.exe on a complete demo install with "
         "N more files of 1 KiB,\nfrom the launch to the exit of the "
         "relaunched copy, against a bare DeleteFileW/RemoveDirectoryW loop\n"
         "over N such files in 100 directories; median of %d runs\n\n",
         runs);
  printf("%8s %14s %10s %7s\n", "files", "uninstall ms", "bare ms", "ratio");
  for (const Result& r : results) {
    if (!r.ok) {
      printf("%8d %14s  %s\n", r.files, "failed", r.error.c_str());
      continue;
    }
    const double uninstall = bench::Median(r.uninstall_ms);
    const double bare = bench::Median(r.bare_ms);
    printf("%8d %14.1f %10.1f %7.3f\n", r.files, uninstall, bare,
           uninstall / bare);
  }
  printf("\nphases of the uninstall, median ms (from the log's tick counts)\n");
  printf("%-26s", "");
  for (const Result& r : results) printf(" %9d", r.files);
  printf("\n");
  for (const char* phase : kPhases) {
    printf("  %-24s", phase);
    for (const Result& r : results) {
      const auto found = r.phase_ms.find(phase);
      if (!r.ok || found == r.phase_ms.end())
        printf(" %9s", "-");
      else
        printf(" %9.0f", bench::Median(found->second));
    }
    printf("\n");
  }
}

void PrintJson(const std::vector<Result>& results, int runs) {
  printf("{\n  \"runs\": %d,\n  \"results\": [\n", runs);
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    const double uninstall = bench::Median(r.uninstall_ms);
    const double bare = bench::Median(r.bare_ms);
    printf("    {\"files\": %d, \"ok\": %s, \"uninstall_ms\": %.1f, "
           "\"bare_ms\": %.1f, \"ratio\": %.4f,\n"
           "     \"uninstall_runs_ms\": %s, \"bare_runs_ms\": %s,\n"
           "     \"phases_ms\": {",
           r.files, r.ok ? "true" : "false", uninstall, bare,
           bare > 0 ? uninstall / bare : 0, bench::JsonList(r.uninstall_ms).c_str(),
           bench::JsonList(r.bare_ms).c_str());
    bool first = true;
    for (const char* phase : kPhases) {
      const auto found = r.phase_ms.find(phase);
      if (found == r.phase_ms.end()) continue;
      printf("%s\"%s\": %.1f", first ? "" : ", ", phase,
             bench::Median(found->second));
      first = false;
    }
    printf("}}%s\n", i + 1 < results.size() ? "," : "");
  }
  printf("  ]\n}\n");
}

}  // namespace

int main() {
  base::AtExitManager at_exit;
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  std::vector<int> sizes;
  int runs = 0;
  if (!bench::ReadRunSwitches(command_line, kDefaultSizes, kDefaultRuns,
                              &sizes, &runs)) {
    fprintf(stderr, "usage: uninstall_bench [--files=1000,10000] [--runs=5] "
                    "[--json]\n");
    return 2;
  }

  base::FilePath work_dir;
  if (!bench::CreateWorkDir(L"lumo_uninstall_bench", &work_dir)) return 1;
  // What the runs schedule for the next restart is dropped afterwards.
  test_support::ScopedRestartOperations restart_operations;

  Result warm_up = Measure(work_dir, kWarmUpFiles, 1);
  std::vector<Result> results;
  if (!warm_up.ok) {
    warm_up.error = "warm-up: " + warm_up.error;
    results.push_back(warm_up);
  } else {
    for (int size : sizes) results.push_back(Measure(work_dir, size, runs));
  }

  if (command_line.HasSwitch("json")) {
    PrintJson(results, runs);
  } else {
    PrintTable(results, runs);
  }
  base::DeletePath(work_dir, true);
  for (const Result& r : results)
    if (!r.ok) return 1;
  return 0;
}
