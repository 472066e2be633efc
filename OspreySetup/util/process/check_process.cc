/*
 * Finds, identifies and terminates Windows processes for the uninstaller. Each search walks a
 * toolhelp process snapshot, then opens each candidate by id and judges it by its image path
 * instead of trusting only the snapshot's name. FindRunningLumoProcesses filters the client image
 * name by the CompanyName version string, and FindStartingInstance checks whether the parent is a
 * live, older copy of the same executable. Both kill functions terminate matching processes and
 * report each success or failure to the UninstallRecord singleton. DevicePathToDosPath maps kernel
 * device paths to drive-letter paths through system calls passed in as parameters.
 */
#include "OspreySetup/util/process/check_process.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <wchar.h>

#include <map>

#include "OspreySetup/uninstall_record.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/win/scoped_handle.h"
#include "base/win/system_library.h"

namespace setup {

namespace {

// The client's image name and its maker as version resources name it.
const wchar_t kClientImageName[] = L"Lumo.exe";
// Each listed candidate's CompanyName version string is compared with this value, ignoring case.
const wchar_t kMakerCompanyName[] = L"Kestrel";

// At most this many module handles are asked for per process.
const DWORD kMaxModules = 1024;

// OpenProcess fails if any requested right is denied, so a process that grants only limited query
// access is skipped rather than partly opened. PROCESS_VM_READ is included because module
// enumeration needs it.
const DWORD kFinderAccess = PROCESS_QUERY_LIMITED_INFORMATION |
                            PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
const DWORD kKillerAccess = SYNCHRONIZE | PROCESS_QUERY_INFORMATION |
                            PROCESS_VM_READ | PROCESS_TERMINATE;

// version.dll is not imported (it is not a known DLL): its functions are
// looked up once in the system directory's copy.
typedef DWORD(WINAPI* GetFileVersionInfoSizeFunction)(LPCWSTR, LPDWORD);
typedef BOOL(WINAPI* GetFileVersionInfoFunction)(LPCWSTR, DWORD, DWORD,
                                                 LPVOID);
typedef BOOL(WINAPI* VerQueryValueFunction)(LPCVOID, LPCWSTR, LPVOID*,
                                            PUINT);

// Holds the three version.dll entry points resolved by GetSystemFunction. Any of them may be null,
// so callers check available() before calling through them.
struct VersionFunctions {
  VersionFunctions()
      : get_size(base::win::GetSystemFunction<GetFileVersionInfoSizeFunction>(
            L"version.dll", "GetFileVersionInfoSizeW")),
        get_info(base::win::GetSystemFunction<GetFileVersionInfoFunction>(
            L"version.dll", "GetFileVersionInfoW")),
        query_value(base::win::GetSystemFunction<VerQueryValueFunction>(
            L"version.dll", "VerQueryValueW")) {}

  bool available() const { return get_size && get_info && query_value; }

  GetFileVersionInfoSizeFunction get_size;
  GetFileVersionInfoFunction get_info;
  VerQueryValueFunction query_value;
};

// A function-local static, so the lookup runs once on first use, and C++11 makes that first
// initialisation thread-safe.
const VersionFunctions& GetVersionFunctions() {
  static const VersionFunctions functions;
  return functions;
}

// A process snapshot positioned on its first entry; invalid when either
// step failed.
class ProcessSnapshot {
 public:
  // dwSize must be set before Process32FirstW, or the call fails. When the snapshot itself is
  // invalid, has_entry_ stays false, so callers that test only has_entry() treat both failures the
  // same way.
  ProcessSnapshot()
      : snapshot_(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)),
        has_entry_(false) {
    entry_.dwSize = sizeof(entry_);
    if (snapshot_.IsValid())
      has_entry_ = ::Process32FirstW(snapshot_.Get(), &entry_) != FALSE;
  }

  bool snapshot_taken() const { return snapshot_.IsValid(); }
  bool has_entry() const { return has_entry_; }
  const PROCESSENTRY32W& entry() const { return entry_; }

  // Next overwrites the same entry, so a reference obtained from entry() shows the next process
  // after this call.
  bool Next() {
    has_entry_ = ::Process32NextW(snapshot_.Get(), &entry_) != FALSE;
    return has_entry_;
  }

 private:
  base::win::ScopedHandle snapshot_;
  PROCESSENTRY32W entry_;
  bool has_entry_;

  ProcessSnapshot(const ProcessSnapshot&) = delete;
  ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;
};

// The full file name of |process|'s first module (its image), or empty.
std::wstring FirstModuleFileName(HANDLE process) {
  // If a process has more than 1024 modules, only the first 1024 are returned. That is enough
  // here, because only modules[0], the image, is used.
  HMODULE modules[kMaxModules];
  DWORD needed = 0;
  if (!::K32EnumProcessModules(process, modules, sizeof(modules), &needed) ||
      needed < sizeof(HMODULE)) {
    return std::wstring();
  }
  wchar_t name[MAX_PATH];
  const DWORD length =
      ::K32GetModuleFileNameExW(process, modules[0], name, MAX_PATH);
  // Zero means the call failed. A length of MAX_PATH or more is treated as a name that may have
  // been cut off and is rejected.
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(name, length);
}

// Terminates |process| (exit code 0) and reports it to the run's record.
void Terminate(HANDLE process, DWORD process_id, const std::wstring& image) {
  setup::UninstallRecord* record = setup::UninstallRecord::GetInstance();
  // Both outcomes are recorded. A failed termination stores GetLastError as the item's error.
  if (::TerminateProcess(process, 0))
    record->ProcessEnded(image, process_id);
  else
    record->ProcessLeft(image, process_id, ::GetLastError());
}

// The text after the last backslash of |path| (all of it without one).
std::wstring LastComponent(const std::wstring& path) {
  // For "C:\a\b.exe" this returns "b.exe".
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Collects the ids of processes whose snapshot name matches the client image, skipping
// exclude_process_id. It returns false only when the snapshot or its first entry cannot be read. A
// process that cannot be opened is skipped, not listed.
bool FindRunningLumoProcesses(DWORD exclude_process_id,
                              std::vector<DWORD>* process_ids) {
  // The vector is cleared first, so it is empty whenever the function returns false.
  process_ids->clear();
  ProcessSnapshot snapshot;
  if (!snapshot.snapshot_taken()) {
    LOG(ERROR) << "CreateToolhelp32Snapshot failed.";
    return false;
  }
  if (!snapshot.has_entry()) {
    LOG(ERROR) << "Process32First failed.";
    return false;
  }

  do {
    const PROCESSENTRY32W& entry = snapshot.entry();
    if (entry.th32ProcessID == exclude_process_id ||
        !SameTextIgnoringCase(entry.szExeFile, kClientImageName)) {
      continue;
    }

    base::win::ScopedHandle process(
        ::OpenProcess(kFinderAccess, FALSE, entry.th32ProcessID));
    if (!process.IsValid()) {
      LOG(ERROR) << "OpenProcess failed.";
      continue;
    }

    // Any doubt lists the process; only a version resource naming another
    // company keeps it out.
    wchar_t device_path[MAX_PATH];
    const DWORD length =
        ::K32GetProcessImageFileNameW(process.Get(), device_path, MAX_PATH);
    if (length == 0) {
      LOG(ERROR) << "GetProcessImageFileName failed.";
      process_ids->push_back(entry.th32ProcessID);
      continue;
    }
    const std::wstring path =
        DevicePathToDosPath(std::wstring(device_path, length));
    if (path.empty()) {
      LOG(ERROR) << "DevicePathToDosPath failed.";
      process_ids->push_back(entry.th32ProcessID);
      continue;
    }
    // The handle is released before reading the version resource, which works from the file path
    // alone.
    process.Close();

    std::wstring company;
    if (!GetVerInfoString(path, L"CompanyName", &company)) {
      LOG(ERROR) << "GetVerInfoCompanyName(" << path << ") failed.";
      process_ids->push_back(entry.th32ProcessID);
      continue;
    }
    if (!SameTextIgnoringCase(company, kMakerCompanyName)) {
      // A foreign program that happens to share the client's name.
      LOG(ERROR) << "CompanyName = " << company;
      continue;
    }
    process_ids->push_back(entry.th32ProcessID);
  } while (snapshot.Next());
  return true;
}

std::wstring DevicePathToDosPath(const std::wstring& device_path) {
  return internal::DevicePathToDosPathWith(
      device_path, &::GetLogicalDriveStringsW, &::QueryDosDeviceW);
}

namespace internal {

std::wstring DevicePathToDosPathWith(const std::wstring& device_path,
                                     LogicalDriveStringsFunction drives,
                                     QueryDosDeviceFunction query) {
  // A call with a zero-size buffer returns the size that is needed. If the second call reports
  // more than that, the drive list grew between the two calls, and the function gives up and
  // returns an empty path.
  const DWORD needed = drives(0, NULL);
  if (needed == 0) return std::wstring();
  std::vector<wchar_t> roots(needed + 1, L'\0');
  const DWORD length = drives(needed, &roots[0]);
  if (length == 0 || length > needed) return std::wstring();

  // "C:\", "D:\", ... each ended by a NUL; an empty string ends the list.
  for (const wchar_t* root = &roots[0]; *root; root += wcslen(root) + 1) {
    const wchar_t device_name[3] = {root[0], L':', L'\0'};
    wchar_t target[MAX_PATH + 1] = {0};
    // QueryDosDevice returns a NUL-separated list of targets; only the first target is compared.
    // The forced NUL keeps it bounded even if the call filled the whole buffer.
    if (!query(device_name, target, MAX_PATH)) continue;
    target[MAX_PATH] = L'\0';
    const size_t target_length = wcslen(target);
    if (target_length == 0 || device_path.size() < target_length) continue;
    if (_wcsnicmp(device_path.c_str(), target, target_length) != 0) continue;
    // "\Device\HarddiskVolume1" must not take "\Device\HarddiskVolume10".
    if (device_path.size() > target_length &&
        device_path[target_length] != L'\\') {
      continue;
    }

    // Example: with root "C:\" and target "\Device\HarddiskVolume1", the path
    // "\Device\HarddiskVolume1\Windows\a.exe" becomes "C:\Windows\a.exe", and the bare volume path
    // becomes "C:\".
    std::wstring result(root);
    if (result.empty() || result[result.size() - 1] != L'\\') result += L'\\';
    if (device_path.size() > target_length)
      result += device_path.substr(target_length + 1);
    return result;
  }
  return std::wstring();
}

}  // namespace internal

// Reads one string from the file's version resource, using only the first language and code page
// in its Translation table; other translations are not searched. It returns false if the version
// functions are missing, the file has no resource, or the key is absent.
bool GetVerInfoString(const std::wstring& file_path, const std::wstring& key,
                      std::wstring* value) {
  const VersionFunctions& version = GetVersionFunctions();
  if (!version.available()) return false;

  DWORD handle = 0;
  const DWORD size = version.get_size(file_path.c_str(), &handle);
  if (size == 0) return false;
  std::vector<BYTE> block(size, 0);
  if (!version.get_info(file_path.c_str(), 0, size, &block[0])) return false;

  // The first translation: a language word and a code-page word.
  WORD* translation = NULL;
  UINT translation_size = 0;
  if (!version.query_value(&block[0], L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translation),
                           &translation_size) ||
      !translation || translation_size < 2 * sizeof(WORD)) {
    return false;
  }

  wchar_t query[MAX_PATH];
  // Example: translation words 0x0409 and 0x04B0 give "\StringFileInfo\040904b0\CompanyName", with
  // lowercase hex digits.
  if (_snwprintf(query, MAX_PATH, L"\\StringFileInfo\\%02x%02x%02x%02x\\%ls",
                 HIBYTE(translation[0]), LOBYTE(translation[0]),
                 HIBYTE(translation[1]), LOBYTE(translation[1]),
                 key.c_str()) < 0) {
    return false;
  }
  query[MAX_PATH - 1] = L'\0';

  wchar_t* text = NULL;
  UINT text_length = 0;
  if (!version.query_value(&block[0], query, reinterpret_cast<void**>(&text),
                           &text_length) ||
      !text) {
    return false;
  }
  // The length may or may not count the terminating NUL; the text ends at
  // the first one either way.
  const size_t text_chars = wcsnlen(text, text_length);
  // A value of MAX_PATH characters or more is rejected as a failure instead of being shortened.
  if (text_chars >= MAX_PATH) return false;
  value->assign(text, text_chars);
  return true;
}

// Returns the parent's id only when the parent has the same executable name (ignoring case), is
// still running, and was created no later than this process; otherwise it returns 0. The
// creation-time check rejects a reused id now held by a newer process. When image is non-null it
// receives the parent's long image path, and failing to read that path also returns 0.
DWORD FindStartingInstance(base::FilePath* image) {
  const DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  std::wstring own_name;
  // Every process name is kept because the parent may come before or after this process in the
  // snapshot.
  std::map<DWORD, std::wstring> names;
  {
    ProcessSnapshot snapshot;
    if (!snapshot.has_entry()) return 0;
    do {
      const PROCESSENTRY32W& entry = snapshot.entry();
      names[entry.th32ProcessID] = entry.szExeFile;
      if (entry.th32ProcessID == self) {
        parent = entry.th32ParentProcessID;
        own_name = entry.szExeFile;
      }
    } while (snapshot.Next());
  }
  const auto parent_name = names.find(parent);
  if (parent == 0 || parent == self || parent_name == names.end() ||
      !SameTextIgnoringCase(parent_name->second, own_name)) {
    return 0;
  }

  base::win::ScopedHandle process(::OpenProcess(
      PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, parent));
  if (!process.IsValid() ||
      ::WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT) {
    return 0;
  }
  FILETIME parent_created, own_created, exited, kernel_time, user_time;
  if (!::GetProcessTimes(process.Get(), &parent_created, &exited,
                         &kernel_time, &user_time) ||
      !::GetProcessTimes(::GetCurrentProcess(), &own_created, &exited,
                         &kernel_time, &user_time) ||
      ::CompareFileTime(&parent_created, &own_created) > 0) {
    return 0;
  }
  if (image) {
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!::QueryFullProcessImageNameW(process.Get(), 0, path, &length))
      return 0;
    // Started through a short name, it is still the same file.
    wchar_t long_path[MAX_PATH];
    const DWORD long_length = ::GetLongPathNameW(path, long_path, MAX_PATH);
    *image = base::FilePath(long_length && long_length < MAX_PATH
                                ? std::wstring(long_path, long_length)
                                : std::wstring(path, length));
  }
  return parent;
}

// Opens each process with kill rights and compares the last component of its image's long path
// with image_name, terminating every match. It returns true if any process matched, even if
// terminating it failed.
bool KillProcessByName(const std::wstring& image_name) {
  ProcessSnapshot snapshot;
  if (!snapshot.has_entry()) return false;

  bool terminated = false;
  do {
    // The snapshot's own name is not trusted: the image's long file name is.
    base::win::ScopedHandle process(
        ::OpenProcess(kKillerAccess, FALSE, snapshot.entry().th32ProcessID));
    if (!process.IsValid()) continue;
    const std::wstring module_name = FirstModuleFileName(process.Get());
    if (module_name.empty()) continue;
    wchar_t long_name[MAX_PATH];
    const DWORD length =
        ::GetLongPathNameW(module_name.c_str(), long_name, MAX_PATH);
    // Expanding short names lets a process started through a short path still match. A name that
    // cannot be expanded skips the process.
    if (length == 0 || length >= MAX_PATH) continue;
    const std::wstring image(long_name, length);
    if (SameTextIgnoringCase(LastComponent(image), image_name)) {
      Terminate(process.Get(), snapshot.entry().th32ProcessID, image);
      terminated = true;
    }
  } while (snapshot.Next());
  return terminated;
}

// Unlike KillProcessByName, this first filters on the snapshot's image name. It then terminates
// only processes whose first module lies under dir according to base::ContainsPath, comparing the
// module name unexpanded. It returns true if any process matched.
bool KillProcessInDir(const std::wstring& image_name,
                      const base::FilePath& dir) {
  // A relative or empty directory would be resolved against whatever the
  // current directory happens to be.
  if (dir.empty() || !dir.IsAbsolute()) return false;

  ProcessSnapshot snapshot;
  if (!snapshot.has_entry()) return false;

  bool terminated = false;
  do {
    const PROCESSENTRY32W& entry = snapshot.entry();
    if (!SameTextIgnoringCase(entry.szExeFile, image_name)) continue;
    base::win::ScopedHandle process(
        ::OpenProcess(kKillerAccess, FALSE, entry.th32ProcessID));
    if (!process.IsValid()) continue;
    const std::wstring module_name = FirstModuleFileName(process.Get());
    if (module_name.empty()) continue;
    if (base::ContainsPath(dir, base::FilePath(module_name))) {
      Terminate(process.Get(), entry.th32ProcessID, module_name);
      terminated = true;
    }
  } while (snapshot.Next());
  return terminated;
}

}  // namespace setup
