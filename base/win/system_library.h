#ifndef BASE_WIN_SYSTEM_LIBRARY_H_
#define BASE_WIN_SYSTEM_LIBRARY_H_

#include <windows.h>

namespace base {
namespace win {

// The program runs elevated from a directory below the user's temporary
// folder, where anyone of the same user can drop files. Windows looks for a
// program's DLLs in the program's own directory first (all but the system's
// known DLLs), so the program imports only known DLLs and loads every other
// system library through the functions below, by full path from the system
// directory.

// Makes later LoadLibrary calls of this process search the system directory
// only (SetDefaultDllDirectories, looked up at run time; where it does not
// exist, at least the current directory is taken off the search). Call it
// first thing in the entry point.
void RestrictDllSearchToSystemDirectory();

// Loads the system library |name| (a plain file name such as L"version.dll")
// from the system directory. NULL when it cannot be loaded. The library is
// kept loaded; each call adds a reference.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The address of |function| (a name, or an ordinal through
// MAKEINTRESOURCEA) in the system library |library|, which is loaded from
// the system directory on first use and stays loaded. NULL when the library
// or the function is missing.
FARPROC GetSystemFunction(const wchar_t* library, const char* function);

// GetSystemFunction cast to the function type:
//   typedef DWORD(WINAPI* SizeFunction)(LPCWSTR, LPDWORD);
//   SizeFunction size = GetSystemFunction<SizeFunction>(
//       L"version.dll", "GetFileVersionInfoSizeW");
template <typename Function>
Function GetSystemFunction(const wchar_t* library, const char* function) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetSystemFunction(library, function)));
}

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SYSTEM_LIBRARY_H_
