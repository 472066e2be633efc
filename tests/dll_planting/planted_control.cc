// The control program of the planting test: it imports version.dll the
// ordinary way, so the loader looks for it in the program's own directory
// first, and loads winmm.dll by its bare name, as a careless program would.
// Started with "restricted", it first restricts the DLL search to the system
// directory, as the uninstaller does first thing.
#include <windows.h>

#include <string.h>

#include "base/win/system_library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (strstr(command_line, "restricted"))
    base::win::RestrictDllSearchToSystemDirectory();
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(L"planted_control", &handle);
  return LoadLibraryW(L"winmm.dll") ? static_cast<int>(size) : 1;
}
