// demo_install: makes, shows and removes the demo install of Lumo that
// scripts/run.sh uninstalls (the same one the end-to-end tests build).
//
//   demo_install --create --install-dir=DIR   the install, and its helper
//                                             processes started
//   demo_install --status --install-dir=DIR   what of it is there
//   demo_install --remove --install-dir=DIR   removes what is left
//   demo_install --start-client --install-dir=DIR  starts DIR\Lumo.exe
//   demo_install --stop-client --install-dir=DIR   ends it
//   demo_install --wait-copy [--timeout-s=N]   waits for the copy that
//       lumo_uninstall.exe relaunched from the temporary directory and
//       prints its exit code (exit code 3 when there is none, 4 when it
//       did not end within N seconds, default 1800)
//
// The helper processes are copies of the idle program: "KsBugReport.exe"
// from the install directory and the guard "lumoguard.exe" from
// DIR\..\LumoGuard. Output is UTF-8 text. Exit code 0 on success.
#include <windows.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/uninstaller_run.h"

namespace {

void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(),
              static_cast<DWORD>(text.size()), &written, NULL);
}

std::string Utf8(const std::wstring& text) { return base::WideToUTF8(text); }

base::FilePath GuardPath(const base::FilePath& install_dir) {
  return install_dir.DirName().Append(L"LumoGuard\\lumoguard.exe");
}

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
  entry.dwSize = sizeof(entry);
  if (!snapshot.IsValid() || !::Process32FirstW(snapshot.Get(), &entry))
    return found;
  do {
    if (::lstrcmpiW(entry.szExeFile, name.c_str()) != 0) continue;
    base::win::ScopedHandle process(::OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    wchar_t path[MAX_PATH * 2];
    DWORD length = MAX_PATH * 2;
    RunningProcess running = {entry.th32ProcessID, name};
    if (process.IsValid() &&
        ::QueryFullProcessImageNameW(process.Get(), 0, path, &length)) {
      running.image.assign(path, length);
    }
    found.push_back(running);
  } while (::Process32NextW(snapshot.Get(), &entry));
  return found;
}

int Create(const test_support::DemoInstall& demo) {
  std::string error;
  if (!demo.Create(&error)) {
    Print("demo_install: " + error);
    return 1;
  }
  Print("made the demo install in " + Utf8(demo.install_dir.value()));
  Print("registry: HKLM\\" + Utf8(test_support::kLumoRegistryKey) +
        " Install, version " + Utf8(demo.version) + ", rversion " +
        Utf8(demo.report_version));

  const base::FilePath helpers[] = {
      demo.install_dir.Append(L"KsBugReport.exe"), GuardPath(demo.install_dir)};
  for (const base::FilePath& helper : helpers) {
    test_support::DemoProcess process;
    if (!process.Start(test_support::DemoProgram::kIdle, helper)) {
      Print("demo_install: cannot start " + Utf8(helper.value()));
      return 1;
    }
    process.Detach();
    Print("started " + Utf8(helper.value()));
  }
  return 0;
}

int Status(const test_support::DemoInstall& demo) {
  const wchar_t* const kValues[] = {L"Install", L"version", L"rversion"};
  for (const wchar_t* name : kValues) {
    std::wstring value;
    Print("registry " + Utf8(name) + ": " +
          (test_support::ReadRegString(HKEY_LOCAL_MACHINE,
                                       test_support::kLumoRegistryKey, name,
                                       &value)
               ? Utf8(value)
               : std::string("(none)")));
  }
  int files = 0;
  for (const std::wstring& file : demo.files)
    files += test_support::PathExists(demo.install_dir.Append(file)) ? 1 : 0;
  Print("install directory: " +
        std::string(test_support::DirectoryExists(demo.install_dir)
                        ? "present"
                        : "gone") +
        ", " + std::to_string(files) + " of " +
        std::to_string(demo.files.size()) + " files, Uninstall.xml " +
        (test_support::PathExists(demo.ManifestPath()) ? "present" : "gone"));
  const wchar_t* const kProcesses[] = {L"Lumo.exe", L"KsBugReport.exe",
                                       L"lumoguard.exe"};
  for (const wchar_t* name : kProcesses) {
    const std::vector<RunningProcess> running = Running(name);
    if (running.empty()) Print("process " + Utf8(name) + ": not running");
    for (const RunningProcess& process : running)
      Print("process " + Utf8(name) + ": running " + Utf8(process.image));
  }
  return 0;
}

int Remove(const test_support::DemoInstall& demo) {
  demo.Remove();
  test_support::DeleteTree(GuardPath(demo.install_dir).DirName());
  Print("removed the demo install in " + Utf8(demo.install_dir.value()));
  return 0;
}

int StartClient(const test_support::DemoInstall& demo) {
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

int StopClient(const test_support::DemoInstall& demo) {
  for (const RunningProcess& running : Running(L"Lumo.exe")) {
    if (::lstrcmpiW(running.image.c_str(), demo.ClientPath().value().c_str()))
      continue;
    base::win::ScopedHandle process(
        ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, running.id));
    if (!process.IsValid()) continue;
    ::TerminateProcess(process.Get(), 0);
    ::WaitForSingleObject(process.Get(), 10000);
    Print("ended the client " + Utf8(running.image));
  }
  return 0;
}

int WaitForCopy(int timeout_seconds) {
  // The copy runs from "lumo_setup_<n>" in the temporary directory.
  std::vector<RunningProcess> copies;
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

}  // namespace

int wmain() {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(::GetCommandLineW());
  if (command_line.HasSwitch("wait-copy")) {
    int timeout = 1800;
    base::StringToInt(command_line.GetSwitchValueASCII("timeout-s"), &timeout);
    return WaitForCopy(timeout);
  }
  const std::wstring install_dir =
      command_line.GetSwitchValueNative("install-dir");
  if (install_dir.empty()) {
    Print("usage: demo_install --create|--status|--remove|--start-client|"
          "--stop-client --install-dir=DIR, or --wait-copy");
    return 2;
  }
  const test_support::DemoInstall demo{base::FilePath(install_dir)};
  if (command_line.HasSwitch("create")) return Create(demo);
  if (command_line.HasSwitch("status")) return Status(demo);
  if (command_line.HasSwitch("remove")) return Remove(demo);
  if (command_line.HasSwitch("start-client")) return StartClient(demo);
  if (command_line.HasSwitch("stop-client")) return StopClient(demo);
  Print("usage: demo_install --create|--status|--remove|--start-client|"
          "--stop-client --install-dir=DIR, or --wait-copy");
  return 2;
}
