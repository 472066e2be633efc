// demo_install: makes, shows and removes the demo install of Lumo that
// scripts/run.sh uninstalls: the complete one the end-to-end tests build
// (DemoInstall with every part, tests/support/demo_install.h).
//
//   demo_install --create --install-dir=DIR   the install, and its helper
//                                             processes started
//   demo_install --status --install-dir=DIR   what of it is there, item by
//       item, with what a complete uninstall is to do to each; the
//       processes; the shared components' records; the deletions pending
//       for the next restart; a summary line
//   demo_install --remove --install-dir=DIR   ends its processes and
//                                             removes what is left
//   demo_install --start-client --install-dir=DIR  starts DIR\Lumo.exe
//   demo_install --stop-client --install-dir=DIR   ends it
//   demo_install --wait-copy [--timeout-s=N]   waits for the copy that
//       lumo_uninstall.exe relaunched from the temporary directory and
//       prints its exit code (exit code 3 when there is none, 4 when it
//       did not end within N seconds, default 1800)
//
// Output is UTF-8 text. Exit code 0 on success.
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/restart_operations.h"
#include "tests/support/uninstaller_run.h"

namespace {

using test_support::DemoInstall;
using test_support::DemoItem;

// Writes the UTF-8 bytes straight to the standard output handle with a "\n" added; a failed write
// is ignored.
void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
              static_cast<DWORD>(text.size()), &written, NULL);
}

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

// Pads to a column width; a text as long as the width or longer gets one space, so "scheduled" (9
// characters) in the 9-wide state column still stays apart from the next column.
std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " "
                              : text + std::string(width - text.size(), ' ');
}

// A process found by name: its id, and its full image path, or only the bare name when the path
// cannot be queried.
struct RunningProcess {
  DWORD id;
  std::wstring image;
};

// The running processes named |name|, with their image paths.
std::vector<RunningProcess> Running(const std::wstring& name) {
  std::vector<RunningProcess> found;
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry;
  // The entry size must be set before Process32FirstW fills the entry.
  entry.dwSize = sizeof(entry);
  if (!snapshot.IsValid() || !::Process32FirstW(snapshot.Get(), &entry))
    return found;
  do {
    // Only the executable name is compared here, without regard to case; the full path is checked
    // by the callers.
    if (::lstrcmpiW(entry.szExeFile, name.c_str()) != 0) continue;
    base::win::ScopedHandle process(::OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    // The image starts as the bare name, so a process whose path cannot be read never matches the
    // full path compared in EndProcessesOf or IsRunningFrom.
    RunningProcess running = {entry.th32ProcessID, name};
    if (process.IsValid() &&
        ::QueryFullProcessImageNameW(process.Get(), 0, path, &length)) {
      // |length| now holds the number of characters written, without the NUL.
      running.image.assign(path, length);
    }
    found.push_back(running);
  } while (::Process32NextW(snapshot.Get(), &entry));
  return found;
}

// Ends every process running from |path|; true when one was running.
bool EndProcessesOf(const base::FilePath& path) {
  bool found = false;
  // Processes with the same name running from elsewhere, such as a foreign program of that name,
  // fail the full-path comparison and are left running.
  for (const RunningProcess& running : Running(path.BaseName().value())) {
    if (::lstrcmpiW(running.image.c_str(), path.value().c_str()) != 0)
      continue;
    // A process counts as found even when it then cannot be opened or ended.
    found = true;
    base::win::ScopedHandle process(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running.id));
    if (!process.IsValid()) continue;
    ::TerminateProcess(process.Get(), 0);
    ::WaitForSingleObject(process.Get(), 10000);
  }
  return found;
}

bool IsRunningFrom(const base::FilePath& path) {
  for (const RunningProcess& running : Running(path.BaseName().value())) {
    if (::lstrcmpiW(running.image.c_str(), path.value().c_str()) == 0)
      return true;
  }
  return false;
}

// Makes the install's items and then starts its helper processes; each is detached and printed
// before |processes| goes away. Exit code 1 when either step fails.
int Create(const DemoInstall& demo) {
  std::string error;
  if (!demo.Create(&error)) {
    Print("demo_install: " + error);
    return 1;
  }
  Print("made the demo install in " + Utf8(demo.install_dir.value()) + " (" +
        std::to_string(demo.Items().size()) + " items)");
  std::vector<std::unique_ptr<test_support::DemoProcess>> processes;
  if (!demo.StartProcesses(&processes, &error)) {
    Print("demo_install: " + error);
    return 1;
  }
  for (const std::unique_ptr<test_support::DemoProcess>& process : processes) {
    process->Detach();
    Print("started " + Utf8(process->path().value()));
  }
  return 0;
}

// Prints one row per item with its state and what a complete uninstall is to do to it, then the
// processes, the shared components, the pending deletions and a summary. The pending deletions are
// read once and checked against each item.
int Status(const DemoInstall& demo) {
  const std::vector<std::wstring> pending =
      test_support::PendingRestartDeletions();
  int to_remove = 0, present = 0, gone = 0, scheduled = 0;
  int to_keep = 0, kept = 0;
  std::string group;
  Print(Padded("state", 11) + Padded("uninstall", 11) + "item");
  for (const DemoItem& item : demo.Items()) {
    // A group heading is printed each time the group changes, so items of one group are expected
    // next to each other in Items().
    if (item.group != group) {
      group = item.group;
      Print(group);
    }
    std::string state;
    // |removed| marks the items a complete uninstall is to remove; the rest are to be left alone.
    if (item.removed) {
      ++to_remove;
      if (!item.Exists()) {
        state = "gone";
        ++gone;
      } else if (item.kind != DemoItem::kRegistryValue &&
                 item.kind != DemoItem::kRegistryKey &&
                 test_support::IsScheduledForDeletion(item.path, pending)) {
        state = "scheduled";
        ++scheduled;
      } else {
        state = "present";
        ++present;
      }
    } else {
      ++to_keep;
      // A kept item only counts when it is as it was made; one that exists but differs is
      // "changed", and neither that nor a missing one adds to |kept|.
      if (item.IsAsMade()) {
        state = "present";
        ++kept;
      } else {
        state = item.Exists() ? "changed" : "gone";
      }
    }
    Print("  " + Padded(state, 9) +
          Padded(item.removed ? "removes" : "leaves", 11) + item.Describe());
  }
  // The generated files get one row, judged by whether the data folder still exists.
  if (demo.generated_files > 0) {
    const base::FilePath data = demo.install_dir.Append(L"data");
    Print("  " + Padded(test_support::DirectoryExists(data) ? "present"
                                                            : "gone",
                        9) +
          Padded("removes", 11) + std::to_string(demo.generated_files) +
          " generated files in " + Utf8(data.value()));
  }

  Print("processes");
  for (const DemoInstall::Helper& helper : demo.Helpers()) {
    Print("  " + Padded(IsRunningFrom(helper.path) ? "running" : "ended", 9) +
          Padded(helper.ended ? "ends" : "leaves", 11) +
          Utf8(helper.path.value()));
  }

  if (demo.parts & DemoInstall::kDemoModules) {
    Print("shared components");
    const base::FilePath module = demo.SharedModulePath();
    Print("  " + Utf8(module.BaseName().value()) + " unregistered: " +
          (test_support::PathExists(
               base::FilePath(module.value() + L".unregistered"))
               ? "yes"
               : "no"));
    const base::FilePath uninstaller = demo.ComponentUninstallerPath();
    const std::vector<base::FilePath> records =
        demo.ComponentUninstallerRecords();
    if (records.empty()) {
      Print("  " + Utf8(uninstaller.BaseName().value()) + " started: no");
    }
    // Each record is one start of the component uninstaller. The first line is skipped and the
    // arguments are joined: lines "2 1", "/S", "/D" print "/S | /D".
    for (const base::FilePath& record : records) {
      // "<argument count> <show state>", then one argument per line.
      std::vector<std::string> lines =
          test_support::SplitLines(test_support::ReadFileBytes(record));
      std::string arguments;
      for (size_t i = 1; i < lines.size(); ++i)
        arguments += (i > 1 ? " | " : "") + lines[i];
      Print("  " + Utf8(uninstaller.BaseName().value()) +
            " started with: " + arguments);
    }
  }

  Print("deletions pending for the next restart");
  if (pending.empty()) Print("  (none)");
  for (const std::wstring& path : pending) Print("  " + Utf8(path));

  // The first summary is used when nothing to be removed has gone, that is, the uninstall left
  // every such item in place.
  if (present == to_remove) {
    Print("summary: all " + std::to_string(to_remove) +
          " items a complete uninstall removes are there; " +
          std::to_string(kept) + " of " + std::to_string(to_keep) +
          " it leaves alone are there");
  } else {
    Print("summary: of " + std::to_string(to_remove) +
          " items a complete uninstall removes, " + std::to_string(gone) +
          " are gone, " + std::to_string(scheduled) +
          " scheduled for deletion at restart, " + std::to_string(present) +
          " still there; " + std::to_string(kept) + " of " +
          std::to_string(to_keep) + " it leaves alone are untouched");
  }
  return 0;
}

int Remove(const DemoInstall& demo) {
  // Helpers and the client are ended first, since Windows does not delete an executable while it
  // runs.
  for (const DemoInstall::Helper& helper : demo.Helpers())
    EndProcessesOf(helper.path);
  EndProcessesOf(demo.ClientPath());
  demo.Remove();
  Print("removed the demo install in " + Utf8(demo.install_dir.value()));
  return 0;
}

int StartClient(const DemoInstall& demo) {
  // The path is quoted so that a folder with spaces stays one argument.
  std::wstring command = L"\"" + demo.ClientPath().value() + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(demo.ClientPath().value().c_str(), &command[0], NULL,
                        NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
    Print("demo_install: cannot start " + Utf8(demo.ClientPath().value()));
    return 1;
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  Print("started the client " + Utf8(demo.ClientPath().value()));
  return 0;
}

int StopClient(const DemoInstall& demo) {
  // Ending nothing is not a failure: the exit code is 0 either way, only the message is left out.
  if (EndProcessesOf(demo.ClientPath()))
    Print("ended the client " + Utf8(demo.ClientPath().value()));
  return 0;
}

int WaitForCopy(int timeout_seconds) {
  // The copy runs from "lumo_setup_<n>" in the temporary directory.
  std::vector<RunningProcess> copies;
  // Only copies of lumo_uninstall.exe whose folder is one of the uninstaller's temporary folders
  // count; one running from the install folder is left out.
  for (const RunningProcess& running : Running(L"lumo_uninstall.exe")) {
    const base::FilePath dir = base::FilePath(running.image).DirName();
    if (test_support::UninstallTempDirs().count(dir.value()))
      copies.push_back(running);
  }
  if (copies.empty()) {
    Print("no relaunched copy of lumo_uninstall.exe runs");
    return 3;
  }
  int result = 0;
  for (const RunningProcess& copy : copies) {
    base::win::ScopedHandle process(::OpenProcess(
        SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copy.id));
    DWORD code = 0;
    // Failing to open the copy, a wait that does not end within the timeout (1800 s is 1800000 ms)
    // and an unreadable exit code all print "did not end" and make the result 4, while the other
    // copies are still waited for.
    if (!process.IsValid() ||
        ::WaitForSingleObject(process.Get(), timeout_seconds * 1000) !=
            WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process.Get(), &code)) {
      Print("the relaunched copy " + Utf8(copy.image) + " did not end");
      result = 4;
      continue;
    }
    Print("the relaunched copy " + Utf8(copy.image) + " exited with code " +
          std::to_string(code));
  }
  return result;
}

const char kUsage[] =
    "usage: demo_install --create|--status|--remove|--start-client|"
    "--stop-client --install-dir=DIR, or --wait-copy";

}  // namespace

int wmain() {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(::GetCommandLineW());
  // --wait-copy is handled before the install folder is looked at, so it needs no --install-dir.
  if (command_line.HasSwitch("wait-copy")) {
    int timeout = 1800;
    base::StringToInt(command_line.GetSwitchValueASCII("timeout-s"), &timeout);
    return WaitForCopy(timeout);
  }
  const std::wstring install_dir =
      command_line.GetSwitchValueNative("install-dir");
  // Without --install-dir the usage is printed and the exit code is 2, as for an unknown action
  // below.
  if (install_dir.empty()) {
    Print(kUsage);
    return 2;
  }
  DemoInstall demo{base::FilePath(install_dir)};
  // Every part is switched on, so the items, helpers and shared components shown and removed are
  // those of the complete install.
  demo.parts = DemoInstall::kDemoEverything;
  // The actions are tried in this order; when several switches are given, only the first that
  // matches runs.
  if (command_line.HasSwitch("create")) return Create(demo);
  if (command_line.HasSwitch("status")) return Status(demo);
  if (command_line.HasSwitch("remove")) return Remove(demo);
  if (command_line.HasSwitch("start-client")) return StartClient(demo);
  if (command_line.HasSwitch("stop-client")) return StopClient(demo);
  Print(kUsage);
  return 2;
}
