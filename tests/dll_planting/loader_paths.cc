// loader_paths: does, as the uninstaller does, everything that makes the
// program load a system library that is not a known DLL, after restricting
// the DLL search first thing as the uninstaller does:
//
//   version.dll  the version-string reader of the process functions
//   msi.dll      the report task, asking the installer library's version
//                (reporting to a local port nothing listens on)
//   userenv.dll  starting a process as a user (the start itself may fail)
//   winmm.dll    the tick clock
//
// Then it writes to the file named by its only argument, so that the test
// sees that each path really ran: for each of these names one line
// "<name> <full path>" per module of that name in the process (or
// "<name> -" when there is none), and the line "CompanyName <value>" with
// what the version-string reader read from the system's kernel32.dll.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <stdint.h>

#include <string>

#include "OspreySetup/util/process/check_process.h"
#include "UninstallCustomAction/task/uninstall_upload_result.h"
#include "base/at_exit.h"
#include "base/file_util.h"
#include "base/time.h"
#include "base/win/scoped_handle.h"
#include "base/win/system_library.h"

namespace {

const wchar_t* const kLibraries[] = {L"version.dll", L"msi.dll",
                                     L"userenv.dll", L"winmm.dll"};

// A loopback port that nothing listens on (0 when none could be had).
uint16_t UnusedPort() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  uint16_t port = 0;
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (probe != INVALID_SOCKET &&
      ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) ==
          0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) ==
          0) {
    port = ntohs(address.sin_port);
  }
  if (probe != INVALID_SOCKET) ::closesocket(probe);
  ::WSACleanup();
  return port;
}

// The value the version-string reader reads.
std::wstring UseEveryLoaderPath() {
  wchar_t system_directory[MAX_PATH] = {0};
  ::GetSystemDirectoryW(system_directory, MAX_PATH);
  std::wstring company;
  setup::GetVerInfoString(std::wstring(system_directory) + L"\\kernel32.dll",
                          L"CompanyName", &company);

  uninstall::SetReportEndpointForTesting("127.0.0.1", NULL, UnusedPort());
  uninstall::UninstallUploadResult report;
  report.Run(NULL);

  base::win::ScopedHandle token;
  if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_ALL_ACCESS,
                         token.Receive())) {
    base::LaunchOptions options;
    options.as_user = token.Get();
    // Nothing to start: only the environment block is wanted.
    base::LaunchProcess(std::wstring(L"\"") + system_directory +
                            L"\\no_such_program.exe\"",
                        options, NULL);
  }

  base::TickTime::Now();
  return company;
}

// The modules of this process named |library|, as "<name> <path>" lines.
std::wstring ModuleLines(const wchar_t* library) {
  std::wstring lines;
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0));
  MODULEENTRY32W module = {};
  module.dwSize = sizeof(module);
  for (BOOL more = snapshot.IsValid() &&
                   ::Module32FirstW(snapshot.Get(), &module);
       more; more = ::Module32NextW(snapshot.Get(), &module)) {
    if (::lstrcmpiW(module.szModule, library) == 0)
      lines += std::wstring(library) + L" " + module.szExePath + L"\n";
  }
  return lines.empty() ? std::wstring(library) + L" -\n" : lines;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t* command_line, int) {
  base::win::RestrictDllSearchToSystemDirectory();
  base::AtExitManager at_exit;
  const std::wstring company = UseEveryLoaderPath();

  std::wstring lines;
  for (const wchar_t* library : kLibraries) lines += ModuleLines(library);
  lines += L"CompanyName " + company + L"\n";
  std::string report(lines.size() * 3, '\0');
  const int length = ::WideCharToMultiByte(
      CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), &report[0],
      static_cast<int>(report.size()), NULL, NULL);
  report.resize(length > 0 ? length : 0);

  std::wstring report_path(command_line);
  if (report_path.size() >= 2 && report_path.front() == L'"')
    report_path = report_path.substr(1, report_path.size() - 2);
  base::win::ScopedHandle file(::CreateFileW(report_path.c_str(), GENERIC_WRITE,
                                             0, NULL, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, NULL));
  DWORD written = 0;
  return file.IsValid() && ::WriteFile(file.Get(), report.data(),
                                       static_cast<DWORD>(report.size()),
                                       &written, NULL)
             ? 0
             : 1;
}
