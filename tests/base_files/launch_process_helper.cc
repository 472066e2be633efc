// Started by LaunchProcessTest. Arguments, each optional:
//   out=<file>     write a report of how this process was started
//   go=<name>      wait (up to a minute) for the named event first
//   signal=<n>     call SetEvent on handle value n (an inherited handle)
// The report is one line: "show=<wShowWindow> flags=<dwFlags> mark=<value
// of LUMO_LAUNCH_MARK or (none)>". The exit code is 40 + the show state.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include <string>

#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix,
                std::wstring* rest) {
  const std::wstring head(prefix);
  if (text.compare(0, head.length(), head) != 0) return false;
  *rest = text.substr(head.length());
  return true;
}

void WriteReport(const std::wstring& path, const std::string& report) {
  // Written under another name first, so a reader never sees half of it.
  const std::wstring partial = path + L".partial";
  {
    base::win::ScopedHandle file(::CreateFileW(
        partial.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid()) return;
    DWORD written = 0;
    ::WriteFile(file.Get(), report.data(), static_cast<DWORD>(report.size()),
                &written, NULL);
  }
  ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::wstring out_path;
  std::wstring go_event;
  std::wstring signal_handle;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg(argv[i]);
    std::wstring value;
    if (StartsWith(arg, L"out=", &value)) out_path = value;
    if (StartsWith(arg, L"go=", &value)) go_event = value;
    if (StartsWith(arg, L"signal=", &value)) signal_handle = value;
  }
  ::LocalFree(argv);

  if (!go_event.empty()) {
    base::win::ScopedHandle go(
        ::OpenEventW(SYNCHRONIZE, FALSE, go_event.c_str()));
    if (go.IsValid()) ::WaitForSingleObject(go.Get(), 60 * 1000);
  }
  if (!signal_handle.empty()) {
    HANDLE inherited = reinterpret_cast<HANDLE>(
        static_cast<INT_PTR>(wcstol(signal_handle.c_str(), NULL, 10)));
    ::SetEvent(inherited);
  }

  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  ::GetStartupInfoW(&startup_info);
  wchar_t mark[64] = {};
  std::wstring mark_text = L"(none)";
  if (::GetEnvironmentVariableW(L"LUMO_LAUNCH_MARK", mark, 64) > 0)
    mark_text = mark;

  if (!out_path.empty()) {
    std::string report = "show=" + std::to_string(startup_info.wShowWindow) +
                         " flags=" + std::to_string(startup_info.dwFlags) +
                         " mark=" + base::WideToUTF8(mark_text);
    WriteReport(out_path, report);
  }
  return 40 + startup_info.wShowWindow;
}
