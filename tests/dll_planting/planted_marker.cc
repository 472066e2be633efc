// A DLL that stands in for a system library planted next to a program: when
// a process loads it, it leaves the file "<its own path>.loaded" behind,
// holding "static" when the loader took it while resolving import tables at
// process start, "dynamic" when it was loaded later (LoadLibrary, or an
// import of a library loaded that way). The loader tells the two apart by
// the third argument of DllMain: not null for the loads at process start.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                               LPVOID reserved) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH + 8];
  const DWORD length = GetModuleFileNameW(instance, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcpyW(path + length, L".loaded");
  HANDLE marker = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker == INVALID_HANDLE_VALUE) return TRUE;
  const char* how = reserved ? "static" : "dynamic";
  DWORD written = 0;
  WriteFile(marker, how, lstrlenA(how), &written, NULL);
  CloseHandle(marker);
  return TRUE;
}

// What planted_control imports from version.dll, so that the loader can
// resolve the control's import against this DLL.
extern "C" __declspec(dllexport) DWORD WINAPI
GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
  if (handle) *handle = 0;
  return 0;
}
