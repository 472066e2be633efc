/*
 * Finds the test binary, turns build-tree host paths into Wine paths and starts child processes.
 * SetUpChildCommandLine points a command line at the test binary itself; StartProcess creates the
 * process and keeps only its process handle; RunProcess starts through StartProcess, waits, ends a
 * child that overruns and returns the exit code.
 */
#include "tests/support/process.h"

#include "base/strings/utf_string_conversions.h"

namespace test_support {

std::wstring ExePath() {
  // Long paths are possible: grow the buffer until the name fits.
  std::wstring buffer(MAX_PATH, L'\0');
  // The buffer doubles from MAX_PATH (260) to 520, 1040 and so on while it stays at most 32768
  // characters; a returned length equal to the buffer size means the name was cut short.
  while (buffer.size() <= 32768) {
    const DWORD length = ::GetModuleFileNameW(
        NULL, &buffer[0], static_cast<DWORD>(buffer.size()));
    // A length of 0 is a failed call, so the empty string is returned.
    if (length == 0) break;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
  return std::wstring();
}

std::wstring ExeDir() {
  const std::wstring path = ExePath();
  // Both separators count; a path without one gives an empty folder.
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring HostToWindowsPath(const char* host_path) {
  std::wstring path = base::UTF8ToWide(host_path);
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring UninstallExePath() {
  return HostToWindowsPath(LUMO_UNINSTALL_EXE);
}

void SetUpChildCommandLine(const std::string& child_switch,
                           const std::wstring& value,
                           base::CommandLine* command_line) {
  command_line->SetProgram(ExePath());
  command_line->AppendSwitchNative(child_switch, value);
}

base::win::ScopedHandle StartProcess(const base::CommandLine& command_line,
                                     const std::wstring& cwd) {
  // CreateProcessW may write into the command-line buffer, so it is given a writable copy.
  std::wstring text = command_line.GetCommandLineString();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // With this flag and the zeroed handle fields, the child starts with no standard input, output
  // or error.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info = {};
  if (!::CreateProcessW(NULL, &text[0], NULL, NULL, FALSE, 0, NULL,
                        cwd.empty() ? NULL : cwd.c_str(), &startup, &info)) {
    return base::win::ScopedHandle();
  }
  // The thread handle is wrapped only so that it is closed on return.
  base::win::ScopedHandle thread(info.hThread);
  return base::win::ScopedHandle(info.hProcess);
}

int RunProcess(const base::CommandLine& command_line, const std::wstring& cwd,
               DWORD timeout_ms) {
  base::win::ScopedHandle process = StartProcess(command_line, cwd);
  if (!process.IsValid()) return -1;
  // A timeout or a failed wait ends the child with code 99, then waits up to 10 seconds for it to
  // exit.
  if (::WaitForSingleObject(process.Get(), timeout_ms) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), 99);
    ::WaitForSingleObject(process.Get(), 10000);
    return -1;
  }
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.Get(), &exit_code)) return -1;
  return static_cast<int>(exit_code);
}

}  // namespace test_support
