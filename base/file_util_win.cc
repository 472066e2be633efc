#include "base/file_util.h"

#include <sddl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/win/system_library.h"

namespace base {

namespace {

// Result codes of SHFileOperationW that mean the path is gone: success,
// "file not found" and the shell's own "not there" code.
const int kShellDeleteOk = 0;
const int kShellDeleteNotFound = 2;
const int kShellDeleteNoSource = 0x402;

int64_t FileTimeToMicroseconds(const FILETIME& file_time) {
  ULARGE_INTEGER value;
  value.LowPart = file_time.dwLowDateTime;
  value.HighPart = file_time.dwHighDateTime;
  return static_cast<int64_t>(value.QuadPart / 10);
}

bool IsDirectoryAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The last error says that there is nothing (left) to delete.
bool IsNotFoundError() {
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The program runs elevated, so a deletion must name exactly what it means:
// a relative path would resolve against whatever the current directory is,
// a wildcard would take whatever matches, and a root is never meant.
bool IsDeletablePath(const FilePath& path, const char* operation) {
  const char* refusal = NULL;
  // "C:\x\.." is a root too.
  FilePath full(path);
  if (!path.IsAbsolute()) {
    refusal = "it is not absolute";
  } else if (path.value().find_first_of(L"*?") != FilePath::StringType::npos) {
    refusal = "it holds a wildcard";
  } else if (!AbsolutePath(&full) || ::PathIsRootW(full.value().c_str())) {
    refusal = "it is a root";
  }
  if (!refusal) return true;
  LOG(WARNING) << operation << " refuses the path \"" << path.value()
               << "\": " << refusal;
  return false;
}

// |attributes| without the read-only flag, as SetFileAttributesW and
// FILE_BASIC_INFO take them (FILE_ATTRIBUTE_NORMAL when nothing is left).
DWORD WritableAttributesWithoutReadOnly(DWORD attributes) {
  const DWORD kSettable = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN |
                          FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                          FILE_ATTRIBUTE_OFFLINE;
  const DWORD result = attributes & kSettable;
  return result ? result : FILE_ATTRIBUTE_NORMAL;
}

// Removes one file or empty directory that is not a link. A read-only one
// loses the attribute and is tried again; the attribute stays cleared when
// that fails too (the file is then usually scheduled for the restart).
bool RemoveEntry(const FilePath& path, DWORD attributes) {
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const wchar_t* name = path.value().c_str();
  if (directory ? ::RemoveDirectoryW(name) : ::DeleteFileW(name)) return true;
  if (IsNotFoundError()) return true;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  const DWORD writable = WritableAttributesWithoutReadOnly(attributes);
  if (!::SetFileAttributesW(name, writable)) return false;
  return (directory ? ::RemoveDirectoryW(name) : ::DeleteFileW(name)) ||
         IsNotFoundError();
}

// Deletes the directory |directory| (not a link) with everything below it,
// entry by entry: links are removed as links and never entered. Goes on
// past entries that cannot be removed; false when any remained.
bool DeleteDirectoryTree(const FilePath& directory, DWORD attributes) {
  bool complete = true;
  {
    FileEnumerator entries(directory, false,
                           FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
    for (FilePath entry = entries.Next(); !entry.empty();
         entry = entries.Next()) {
      WIN32_FIND_DATAW info;
      if (!entries.GetFindInfo(&info)) {
        complete = false;
        continue;
      }
      const DWORD entry_attributes = info.dwFileAttributes;
      bool removed;
      if (entry_attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        removed = DeleteReparsePoint(entry);
      } else if (entry_attributes & FILE_ATTRIBUTE_DIRECTORY) {
        removed = DeleteDirectoryTree(entry, entry_attributes);
      } else {
        removed = RemoveEntry(entry, entry_attributes);
      }
      complete = removed && complete;
    }
  }
  // The listing's find handle is closed: the directory itself can go.
  return RemoveEntry(directory, attributes) && complete;
}

}  // namespace

bool DeletePath(const FilePath& path, bool recursive) {
  if (path.value().length() >= MAX_PATH) return false;
  if (!IsDeletablePath(path, "DeletePath")) return false;

  // "C:\dir\" names the directory itself.
  FilePath target(path);
  target.StripTrailingSeparators();
  const DWORD attributes = ::GetFileAttributesW(target.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsNotFoundError();

  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return DeleteReparsePoint(target);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return recursive ? DeleteDirectoryTree(target, attributes)
                     : RemoveEntry(target, attributes);
  }
  if (RemoveEntry(target, attributes)) return true;
  if (recursive) return false;

  // The shell's delete of this one file, as a last resort.
  wchar_t double_terminated[MAX_PATH + 1] = {};
  target.value().copy(double_terminated, target.value().length());
  SHFILEOPSTRUCTW operation = {};
  operation.hwnd = NULL;
  operation.wFunc = FO_DELETE;
  operation.pFrom = double_terminated;
  operation.pTo = NULL;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI |
                     FOF_FILESONLY | FOF_NORECURSION;
  const int result = ::SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) return false;
  return result == kShellDeleteOk || result == kShellDeleteNotFound ||
         result == kShellDeleteNoSource;
}

bool DeleteReparsePoint(const FilePath& path) {
  // Opened as the link itself, not as what it points to.
  win::ScopedHandle link(::CreateFileW(
      path.value().c_str(),
      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      NULL));
  if (!link.IsValid()) return IsNotFoundError();

  // Whatever the handle shows is what the deletion below removes. Unless
  // it is the link (the system followed it after all, or the link was
  // replaced since it was listed), deleting could reach outside the tree.
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!::GetFileInformationByHandleEx(link.Get(), FileAttributeTagInfo, &tag,
                                      sizeof(tag)) ||
      !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    LOG(WARNING) << path.value()
                 << " cannot be opened as a link; it is left in place";
    return false;
  }

  if (tag.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic = {};  // zero times: left as they are
    basic.FileAttributes =
        WritableAttributesWithoutReadOnly(tag.FileAttributes);
    ::SetFileInformationByHandle(link.Get(), FileBasicInfo, &basic,
                                 sizeof(basic));
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(link.Get(), FileDispositionInfo,
                                      &disposition, sizeof(disposition)) != 0;
}

bool ClearReadOnlyAttribute(const FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return ::SetFileAttributesW(path.value().c_str(),
                              WritableAttributesWithoutReadOnly(attributes)) !=
         0;
}

bool DeleteAfterReboot(const FilePath& path) {
  if (path.value().length() >= MAX_PATH) return false;
  if (!IsDeletablePath(path, "DeleteAfterReboot")) return false;
  return ::MoveFileExW(path.value().c_str(), NULL,
                       MOVEFILE_DELAY_UNTIL_REBOOT |
                           MOVEFILE_REPLACE_EXISTING) != 0;
}

bool WriteFileAtomically(const FilePath& path, const std::string& contents) {
  if (!path.IsAbsolute()) {
    ::SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  // Up to this many temporary names are tried; one is normally enough.
  const int kMaxTemporaryNames = 100;
  const std::wstring stem =
      path.value() + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-";
  FilePath temporary;
  win::ScopedHandle file;
  for (int n = 0; n < kMaxTemporaryNames && !file.IsValid(); ++n) {
    temporary = FilePath(stem + std::to_wstring(n) + L".tmp");
    if (temporary.value().length() >= MAX_PATH) {
      ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    // A new file only: nothing that is there (a link among it) is opened.
    file.Set(::CreateFileW(temporary.value().c_str(), GENERIC_WRITE, 0, NULL,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!file.IsValid() && ::GetLastError() != ERROR_FILE_EXISTS &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (!file.IsValid()) return false;

  bool written = true;
  DWORD error = ERROR_SUCCESS;
  for (size_t offset = 0; written && offset < contents.size();) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(
        std::min<size_t>(contents.size() - offset, 1 << 20));
    if (!::WriteFile(file.Get(), contents.data() + offset, chunk, &done,
                     NULL)) {
      written = false;
      error = ::GetLastError();
    } else if (done == 0) {
      written = false;
      error = ERROR_WRITE_FAULT;
    }
    offset += done;
  }
  if (written && !::FlushFileBuffers(file.Get())) {
    written = false;
    error = ::GetLastError();
  }
  file.Close();
  if (written &&
      ::MoveFileExW(temporary.value().c_str(), path.value().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  if (written) error = ::GetLastError();
  ::DeleteFileW(temporary.value().c_str());
  ::SetLastError(error);
  return false;
}

bool CreateDirectoryTree(const FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return IsDirectoryAttributes(attributes);

  const FilePath parent = path.DirName();
  if (parent == path) return false;  // a root that does not exist
  if (!CreateDirectoryTree(parent)) return false;

  if (::CreateDirectoryW(path.value().c_str(), NULL)) return true;
  // Someone else may have made it meanwhile.
  if (::GetLastError() == ERROR_ALREADY_EXISTS)
    return IsDirectoryAttributes(::GetFileAttributesW(path.value().c_str()));
  return false;
}

// P: not inherited from the parent. OICI: files and subdirectories made
// inside get the same entries. 0x1f01ff full access (FILE_ALL_ACCESS),
// 0x1200a9 read and execute (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
// BA Administrators, SY SYSTEM, WD everyone.
const wchar_t kProtectedDirectorySddl[] =
    L"D:P(A;OICI;0x1f01ff;;;BA)(A;OICI;0x1f01ff;;;SY)(A;OICI;0x1200a9;;;WD)";

bool CreateProtectedDirectory(const FilePath& path) {
  const FilePath parent = path.DirName();
  if (parent == path) return false;  // a root
  if (!CreateDirectoryTree(parent)) return false;

  PSECURITY_DESCRIPTOR descriptor = NULL;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
          kProtectedDirectorySddl, SDDL_REVISION_1, &descriptor, NULL)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
  const BOOL created = ::CreateDirectoryW(path.value().c_str(), &attributes);
  ::LocalFree(descriptor);
  return created != FALSE;
}

bool GetTempDir(FilePath* path) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = ::GetTempPathW(MAX_PATH, buffer);
  if (length == 0 || length >= MAX_PATH) return false;
  *path = FilePath(FilePath::StringType(buffer, length));
  path->StripTrailingSeparators();
  return true;
}

bool GetFileInfo(const FilePath& path, FileInfo* info) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.value().c_str(), GetFileExInfoStandard,
                              &data)) {
    return false;
  }
  ULARGE_INTEGER size;
  size.LowPart = data.nFileSizeLow;
  size.HighPart = data.nFileSizeHigh;
  info->size = static_cast<int64_t>(size.QuadPart);
  info->is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info->last_modified = FileTimeToMicroseconds(data.ftLastWriteTime);
  info->last_accessed = FileTimeToMicroseconds(data.ftLastAccessTime);
  info->creation_time = FileTimeToMicroseconds(data.ftCreationTime);
  return true;
}

bool AbsolutePath(FilePath* path) {
  wchar_t buffer[MAX_PATH];
  if (!::_wfullpath(buffer, path->value().c_str(), MAX_PATH)) return false;
  *path = FilePath(buffer);
  return true;
}

bool ContainsPath(const FilePath& parent, const FilePath& child) {
  // A relative parent would be taken from whatever the current directory
  // happens to be.
  if (!parent.IsAbsolute()) return false;
  FilePath absolute_parent = parent;
  FilePath absolute_child = child;
  if (!AbsolutePath(&absolute_parent) || !AbsolutePath(&absolute_child))
    return false;
  // Trailing separators do not change what a path names: "C:\Lumo\" contains
  // what "C:\Lumo" contains, and does not contain itself. A root keeps its
  // separator and so contains nothing.
  absolute_parent.StripTrailingSeparators();
  absolute_child.StripTrailingSeparators();

  const FilePath::StringType& parent_text = absolute_parent.value();
  const FilePath::StringType& child_text = absolute_child.value();
  if (parent_text.empty() || child_text.length() <= parent_text.length())
    return false;
  if (::CompareStringOrdinal(child_text.c_str(),
                             static_cast<int>(parent_text.length()),
                             parent_text.c_str(),
                             static_cast<int>(parent_text.length()),
                             TRUE) != CSTR_EQUAL) {
    return false;
  }
  return child_text[parent_text.length()] == L'\\';
}

bool IsDirectoryEmpty(const FilePath& path) {
  FileEnumerator enumerator(
      path, false, FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  return enumerator.Next().empty();
}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive,
                               int file_type)
    : find_handle_(INVALID_HANDLE_VALUE),
      recursive_(recursive),
      file_type_(file_type),
      has_find_data_(false) {
  memset(&find_data_, 0, sizeof(find_data_));
  pending_paths_.push(root_path);
}

FileEnumerator::FileEnumerator(const FilePath& root_path, bool recursive,
                               int file_type,
                               const FilePath::StringType& pattern)
    : find_handle_(INVALID_HANDLE_VALUE),
      recursive_(recursive),
      file_type_(file_type),
      pattern_(pattern),
      has_find_data_(false) {
  memset(&find_data_, 0, sizeof(find_data_));
  pending_paths_.push(root_path);
}

FileEnumerator::~FileEnumerator() {
  if (find_handle_ != INVALID_HANDLE_VALUE) ::FindClose(find_handle_);
}

FilePath FileEnumerator::Next() {
  while (has_find_data_ || !pending_paths_.empty()) {
    if (!has_find_data_) {
      // Start on the next directory.
      root_path_ = pending_paths_.top();
      pending_paths_.pop();
      const FilePath search =
          root_path_.Append(pattern_.empty() ? FilePath::StringType(L"*")
                                             : pattern_);
      find_handle_ = ::FindFirstFileW(search.value().c_str(), &find_data_);
      has_find_data_ = true;
    } else if (!::FindNextFileW(find_handle_, &find_data_)) {
      ::FindClose(find_handle_);
      find_handle_ = INVALID_HANDLE_VALUE;
    }

    if (find_handle_ == INVALID_HANDLE_VALUE) {
      // This directory is done (or could not be read). The pattern was for
      // the starting directory only.
      has_find_data_ = false;
      pattern_.clear();
      continue;
    }

    const FilePath::StringType name(find_data_.cFileName);
    if (name == FilePath::kCurrentDirectory) continue;
    const bool is_dot_dot = name == FilePath::kParentDirectory;
    if (is_dot_dot && !(file_type_ & INCLUDE_DOT_DOT)) continue;

    const FilePath current = root_path_.Append(name);
    if (find_data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Never walk back up through "..", nor out of the tree through a
      // link (which may also lead back into the tree, for ever).
      if (recursive_ && !is_dot_dot &&
          !(find_data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        pending_paths_.push(current);
      }
      if (file_type_ & DIRECTORIES) return current;
    } else if (file_type_ & FILES) {
      return current;
    }
  }
  return FilePath();
}

bool FileEnumerator::GetFindInfo(WIN32_FIND_DATAW* info) const {
  if (!has_find_data_ || find_handle_ == INVALID_HANDLE_VALUE) return false;
  *info = find_data_;
  return true;
}

bool LaunchProcess(const std::wstring& command_line,
                   const LaunchOptions& options,
                   win::ScopedHandle* process_handle) {
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  startup_info.dwFlags = STARTF_USESHOWWINDOW;
  startup_info.wShowWindow = options.start_hidden ? SW_HIDE : SW_SHOW;
  wchar_t empty_desktop[] = L"";
  if (options.empty_desktop_name) startup_info.lpDesktop = empty_desktop;

  DWORD flags = 0;
  // In a job the process must not run before it has been placed there.
  if (options.job_handle) flags |= CREATE_SUSPENDED | CREATE_BREAKAWAY_FROM_JOB;

  // CreateProcessW may write into the command line.
  std::wstring writable_command_line(command_line);
  PROCESS_INFORMATION process_info = {};
  if (options.as_user) {
    // userenv is not a known DLL: it is loaded from the system directory.
    typedef BOOL(WINAPI * CreateEnvironmentBlockFunction)(LPVOID*, HANDLE,
                                                          BOOL);
    typedef BOOL(WINAPI * DestroyEnvironmentBlockFunction)(LPVOID);
    CreateEnvironmentBlockFunction create_environment_block =
        win::GetSystemFunction<CreateEnvironmentBlockFunction>(
            L"userenv.dll", "CreateEnvironmentBlock");
    DestroyEnvironmentBlockFunction destroy_environment_block =
        win::GetSystemFunction<DestroyEnvironmentBlockFunction>(
            L"userenv.dll", "DestroyEnvironmentBlock");
    if (!create_environment_block || !destroy_environment_block) return false;
    void* environment = NULL;
    if (!create_environment_block(&environment, options.as_user, FALSE))
      return false;
    const BOOL launched = ::CreateProcessAsUserW(
        options.as_user, NULL, &writable_command_line[0], NULL, NULL,
        options.inherit_handles, flags | CREATE_UNICODE_ENVIRONMENT,
        environment, NULL, &startup_info, &process_info);
    destroy_environment_block(environment);
    if (!launched) return false;
  } else {
    if (!::CreateProcessW(NULL, &writable_command_line[0], NULL, NULL,
                          options.inherit_handles, flags, NULL, NULL,
                          &startup_info, &process_info)) {
      return false;
    }
  }
  win::ScopedHandle process(process_info.hProcess);
  win::ScopedHandle thread(process_info.hThread);

  if (options.job_handle) {
    if (!::AssignProcessToJobObject(options.job_handle, process.Get())) {
      ::TerminateProcess(process.Get(), 1);
      ::WaitForSingleObject(process.Get(), 60 * 1000);
      return false;
    }
    ::ResumeThread(thread.Get());
  }
  thread.Close();

  if (options.wait) ::WaitForSingleObject(process.Get(), INFINITE);

  if (process_handle) *process_handle = std::move(process);
  return true;
}

bool LaunchProcess(const CommandLine& command_line,
                   const LaunchOptions& options,
                   win::ScopedHandle* process_handle) {
  return LaunchProcess(command_line.GetCommandLineString(), options,
                       process_handle);
}

}  // namespace base
