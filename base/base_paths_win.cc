/*
 * Answers the Windows path keys for the path service from module file names, the Windows and
 * system directory calls, and shell folder ids. Each of the three helpers fills its FilePath only
 * on success. PathProviderWin picks one helper per key, writes |result| only when that helper
 * succeeds, and returns false for keys it does not know. DIR_EXE_GRANDPARENT goes back through the
 * service, so it works only while the service can answer DIR_EXE.
 */
#include "base/base_paths.h"

#include <shlobj.h>

#include "base/file_path.h"
#include "base/path_service.h"
#include "base/win/windows_version.h"

// The image base of the module this code is linked into.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {

namespace {

bool GetModulePath(HMODULE module, FilePath* result) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(module, buffer, MAX_PATH);
  // A full buffer means the name was cut.
  if (length == 0 || length >= MAX_PATH) return false;
  *result = FilePath(FilePath::StringType(buffer, length));
  return true;
}

bool GetFolderPath(int csidl, FilePath* result) {
  wchar_t buffer[MAX_PATH] = {};
  // SHGFP_TYPE_CURRENT asks for the folder's present location, not its default one.
  if (FAILED(::SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT,
                                buffer))) {
    return false;
  }
  *result = FilePath(buffer);
  return true;
}

// Takes GetWindowsDirectoryW or GetSystemDirectoryW. Each returns the length without the NUL on
// success, or the size it needs when the buffer is too small, so a length of MAX_PATH or more
// means the path did not fit.
bool GetSystemPath(UINT(WINAPI* get)(LPWSTR, UINT), FilePath* result) {
  wchar_t buffer[MAX_PATH];
  const UINT length = get(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  *result = FilePath(FilePath::StringType(buffer, length));
  return true;
}

}  // namespace

bool PathProviderWin(int key, FilePath* result) {
  FilePath path;
  switch (key) {
    case FILE_EXE:
      if (!GetModulePath(NULL, &path)) return false;
      break;
    case FILE_MODULE:
      if (!GetModulePath(reinterpret_cast<HMODULE>(&__ImageBase), &path))
        return false;
      break;
    case DIR_EXE_GRANDPARENT:
      if (!PathService::Get(DIR_EXE, &path)) return false;
      path = path.DirName().DirName();
      break;
    case DIR_WINDOWS:
      if (!GetSystemPath(&::GetWindowsDirectoryW, &path)) return false;
      break;
    case DIR_SYSTEM:
      if (!GetSystemPath(&::GetSystemDirectoryW, &path)) return false;
      break;
    case DIR_PROGRAM_FILES:
      if (!GetFolderPath(CSIDL_PROGRAM_FILES, &path)) return false;
      break;
    case DIR_PROGRAM_FILES_X86:
      // Only a 32-bit process on 64-bit Windows has a separate x86 folder; everywhere else the
      // plain Program Files folder is the answer.
      if (win::OSInfo::GetInstance()->wow64_status() == win::WOW64_ENABLED) {
        if (!GetFolderPath(CSIDL_PROGRAM_FILESX86, &path)) return false;
      } else {
        if (!GetFolderPath(CSIDL_PROGRAM_FILES, &path)) return false;
      }
      break;
    case DIR_INTERNET_CACHE:
      if (!GetFolderPath(CSIDL_INTERNET_CACHE, &path)) return false;
      break;
    case DIR_COMMON_PROGRAMS:
      if (!GetFolderPath(CSIDL_COMMON_PROGRAMS, &path)) return false;
      break;
    case DIR_PROGRAMS:
      if (!GetFolderPath(CSIDL_PROGRAMS, &path)) return false;
      break;
    case DIR_APP_DATA:
      if (!GetFolderPath(CSIDL_APPDATA, &path)) return false;
      break;
    case DIR_PROFILE:
      if (!GetFolderPath(CSIDL_PROFILE, &path)) return false;
      break;
    case DIR_LOCAL_APP_DATA_LOW:
      if (win::GetVersion() < win::VERSION_VISTA) return false;
      // There is no folder id for it: it sits beside the roaming folder.
      if (!GetFolderPath(CSIDL_APPDATA, &path)) return false;
      path = path.DirName().AppendASCII("LocalLow");
      break;
    case DIR_LOCAL_APP_DATA:
      if (!GetFolderPath(CSIDL_LOCAL_APPDATA, &path)) return false;
      break;
    default:
      return false;
  }
  *result = path;
  return true;
}

}  // namespace base
