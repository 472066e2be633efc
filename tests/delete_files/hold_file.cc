// Keeps something in use for a test: hold_file.exe <name> [<file>].
// With a file, it opens that file for reading, shared for reading only, so
// that it can be neither moved nor deleted. Without one, only its own image
// is in use: a copy of this program started from the install directory can
// be moved but not deleted, as a running program on Windows. It then sets
// the event "<name>_ready" and waits (at most two minutes) for the event
// "<name>_done". Exit code 0, or 1 when the file could not be opened.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "base/win/scoped_handle.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc < 2) return 2;
  const std::wstring name = argv[1];
  const std::wstring file_path = argc > 2 ? argv[2] : L"";
  ::LocalFree(argv);

  base::win::ScopedHandle file;
  if (!file_path.empty()) {
    file.Set(::CreateFileW(file_path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid()) return 1;
  }
  base::win::ScopedHandle done(
      ::CreateEventW(NULL, TRUE, FALSE, (name + L"_done").c_str()));
  base::win::ScopedHandle ready(
      ::CreateEventW(NULL, TRUE, FALSE, (name + L"_ready").c_str()));
  if (!done.IsValid() || !ready.IsValid()) return 2;
  ::SetEvent(ready.Get());
  ::WaitForSingleObject(done.Get(), 120 * 1000);
  return 0;
}
