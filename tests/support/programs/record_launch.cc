// Stands in for a component uninstaller named by a manifest's "EXE" entry.
// It records how it was started in "<its own path>.<process id>.rec": the
// number of arguments and the show state it was given (wShowWindow) on the
// first line, then each argument on a line of its own (UTF-8), and ends.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  ::GetStartupInfoW(&startup_info);
  std::string record = base::IntToString(argc - 1) + " " +
                       base::IntToString(startup_info.wShowWindow) + "\n";
  for (int i = 1; i < argc; ++i) record += base::WideToUTF8(argv[i]) + "\n";
  ::LocalFree(argv);

  wchar_t own_path[MAX_PATH] = {};
  ::GetModuleFileNameW(NULL, own_path, MAX_PATH);
  const std::wstring path = std::wstring(own_path) + L"." +
                            base::IntToWString(::GetCurrentProcessId()) +
                            L".rec";
  // Written under another name first, so a reader never sees half of it.
  const std::wstring partial = path + L".partial";
  {
    base::win::ScopedHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE,
                                               0, NULL, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid()) return 1;
    DWORD written = 0;
    ::WriteFile(file.Get(), record.data(), static_cast<DWORD>(record.size()),
                &written, NULL);
  }
  return ::MoveFileExW(partial.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
