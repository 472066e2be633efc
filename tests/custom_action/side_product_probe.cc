// Stands in for a side product's program (the mini-downloader, Glimmer's
// uninstaller). Started by the task under test, it writes
// "<process id>\n<its command line>" (UTF-8) to the file named by the
// environment variable LUMO_PROBE_RECORD, then, when LUMO_PROBE_HOLD names
// an event, keeps running until that event is set (a minute at most).
#include <windows.h>

#include <string>

#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

namespace {

std::wstring Environment(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {0};
  const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::wstring(value, length)
                                         : std::wstring();
}

// Written under another name first, so a reader never sees half of it.
void WriteRecord(const std::wstring& path, const std::string& record) {
  const std::wstring partial = path + L".partial";
  {
    base::win::ScopedHandle file(::CreateFileW(partial.c_str(), GENERIC_WRITE,
                                               0, NULL, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid()) return;
    DWORD written = 0;
    ::WriteFile(file.Get(), record.data(), static_cast<DWORD>(record.size()),
                &written, NULL);
  }
  ::MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main() {
  const std::wstring record_path = Environment(L"LUMO_PROBE_RECORD");
  if (!record_path.empty()) {
    WriteRecord(record_path, std::to_string(::GetCurrentProcessId()) + "\n" +
                                 base::WideToUTF8(::GetCommandLineW()));
  }
  const std::wstring hold_name = Environment(L"LUMO_PROBE_HOLD");
  if (!hold_name.empty()) {
    base::win::ScopedHandle hold(
        ::OpenEventW(SYNCHRONIZE, FALSE, hold_name.c_str()));
    if (hold.IsValid()) ::WaitForSingleObject(hold.Get(), 60 * 1000);
  }
  return 0;
}
