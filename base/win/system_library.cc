#include "base/win/system_library.h"

#include <string>

namespace base {
namespace win {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// The system directory joined with |name|; empty when it cannot be had or
// the result would not fit a path.
std::wstring SystemLibraryPath(const wchar_t* name) {
  wchar_t directory[MAX_PATH] = {0};
  UINT length = ::GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring path(directory, length);
  if (path[path.size() - 1] != L'\\') path += L'\\';
  path += name;
  if (path.size() >= MAX_PATH) return std::wstring();
  return path;
}

}  // namespace

void RestrictDllSearchToSystemDirectory() {
  // kernel32 is a known DLL and already loaded: no search happens here.
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  typedef BOOL(WINAPI * SetDefaultDllDirectoriesFunction)(DWORD);
  SetDefaultDllDirectoriesFunction set_default_dll_directories =
      kernel32 ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(
                     reinterpret_cast<void*>(::GetProcAddress(
                         kernel32, "SetDefaultDllDirectories")))
               : NULL;
  if (set_default_dll_directories &&
      set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return;
  }
  // Without it, at least the current directory is no longer searched.
  ::SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!name || !*name) return NULL;
  const std::wstring path = SystemLibraryPath(name);
  if (path.empty()) return NULL;
  // The library and its own imports from the system directory only. Systems
  // without the search flags refuse them as an invalid parameter; there the
  // imports are looked for in the library's directory (the system
  // directory) first.
  HMODULE module =
      ::LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER)
    module = ::LoadLibraryExW(path.c_str(), NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  return module;
}

FARPROC GetSystemFunction(const wchar_t* library, const char* function) {
  HMODULE module = LoadSystemLibrary(library);
  if (!module) return NULL;
  FARPROC address = ::GetProcAddress(module, function);
  // The reference taken above stays: callers cache the address, so the
  // library must stay loaded for the life of the process.
  return address;
}

}  // namespace win
}  // namespace base
