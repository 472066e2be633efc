#include "base/file_util.h"

#include <sddl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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
  ::SetLastError(ERROR_BAD_PATHNAME);
  return false;
}

// Paths this long are refused before anything is asked of the system.
bool IsShortEnough(const FilePath& path) {
  if (path.value().length() < MAX_PATH) return true;
  ::SetLastError(ERROR_BAD_PATHNAME);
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

// Opens the directory or link |path| itself, never what a link there points
// to, for listing and removal. No FILE_SHARE_DELETE: while the handle is
// open nobody can rename, replace or delete |path|, so every path below it
// keeps naming what is inside it. When another program holds the entry open
// without sharing deletion (say, as its current directory), it is opened
// without DELETE access and |*can_delete| is false: it can be emptied, not
// removed.
win::ScopedHandle OpenTreeEntry(const FilePath& path, bool* can_delete) {
  const DWORD kAccess =
      FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES |
      FILE_WRITE_ATTRIBUTES;
  const DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const DWORD kFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  *can_delete = true;
  win::ScopedHandle entry(::CreateFileW(path.value().c_str(), kAccess | DELETE,
                                        kShare, NULL, OPEN_EXISTING, kFlags,
                                        NULL));
  if (entry.IsValid() || ::GetLastError() != ERROR_SHARING_VIOLATION)
    return entry;
  *can_delete = false;
  return win::ScopedHandle(::CreateFileW(path.value().c_str(), kAccess, kShare,
                                         NULL, OPEN_EXISTING, kFlags, NULL));
}

// The attributes of the entry open in |entry|, as its handle shows them.
bool GetOpenedAttributes(HANDLE entry, DWORD* attributes) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!::GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag,
                                      sizeof(tag))) {
    return false;
  }
  *attributes = tag.FileAttributes;
  return true;
}

// Removes the entry open in |entry| (a link itself, a file or an empty
// directory) through its handle; it goes when the last handle closes. A
// read-only entry loses the attribute first.
bool RemoveOpenedEntry(HANDLE entry, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic = {};  // zero times: left as they are
    basic.FileAttributes = WritableAttributesWithoutReadOnly(attributes);
    ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof(basic));
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                      sizeof(disposition)) != 0;
}

struct ListedEntry {
  FilePath::StringType name;
  DWORD attributes;
};

// The entries of the directory open in |directory|, listed through its
// handle ("." and ".." left out). False when the listing broke off; what
// was listed until then is in |entries|.
bool ListOpenedDirectory(HANDLE directory, std::vector<ListedEntry>* entries) {
  // FILE_ID_BOTH_DIR_INFO holds 64-bit fields: the buffer is 8-byte aligned.
  std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
  const DWORD buffer_size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  FILE_INFO_BY_HANDLE_CLASS info_class = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(directory, info_class, &buffer[0],
                                        buffer_size)) {
      return ::GetLastError() == ERROR_NO_MORE_FILES;
    }
    info_class = FileIdBothDirectoryInfo;
    const char* record = reinterpret_cast<const char*>(&buffer[0]);
    for (;;) {
      const FILE_ID_BOTH_DIR_INFO* info =
          reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(record);
      ListedEntry entry;
      entry.name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
      entry.attributes = info->FileAttributes;
      if (entry.name != FilePath::kCurrentDirectory &&
          entry.name != FilePath::kParentDirectory) {
        entries->push_back(entry);
      }
      if (info->NextEntryOffset == 0) break;
      record += info->NextEntryOffset;
    }
  }
}

bool DeleteOpenedDirectoryContents(HANDLE directory, const FilePath& path,
                                   DWORD* first_error);

// Deletes the directory or link |path| through a handle that it keeps open
// until the end: a link is removed as a link; a directory is removed when
// empty, and first emptied when |recursive|. Decides by what the handle
// shows, not by what a listing showed earlier: the entry may have been
// swapped for a link since.
bool DeleteTreeEntry(const FilePath& path, bool recursive) {
  bool can_delete = false;
  win::ScopedHandle entry = OpenTreeEntry(path, &can_delete);
  if (!entry.IsValid()) return IsNotFoundError();
  DWORD attributes = 0;
  if (!GetOpenedAttributes(entry.Get(), &attributes)) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    return can_delete && RemoveOpenedEntry(entry.Get(), attributes);

  // The handle shows no link. The name, which cannot change any more while
  // the handle is open, must show none either: a system that opens what a
  // link points to although asked for the link itself (Wine does so for
  // Unix symbolic links) would otherwise lead the walk out of the tree.
  const DWORD name_attributes = ::GetFileAttributesW(path.value().c_str());
  const DWORD kKind = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (name_attributes == INVALID_FILE_ATTRIBUTES ||
      (name_attributes & kKind) != (attributes & kKind)) {
    LOG(WARNING) << path.value()
                 << " is a link that cannot be opened as one, or changed while "
                    "it was opened; it is left in place";
    ::SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }

  bool complete = true;
  DWORD contents_error = ERROR_SUCCESS;
  if (recursive && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    complete =
        DeleteOpenedDirectoryContents(entry.Get(), path, &contents_error);
  }
  if (!can_delete) {
    ::SetLastError(complete ? ERROR_SHARING_VIOLATION : contents_error);
    return false;
  }
  const bool removed = RemoveOpenedEntry(entry.Get(), attributes);
  if (complete) return removed;
  // What is still inside says why the directory stays.
  ::SetLastError(contents_error);
  return false;
}

// Deletes everything inside the directory |path|, open in |directory|.
// Goes on past entries that cannot be removed; false when any remained,
// with |*first_error| the last error of the first of them.
bool DeleteOpenedDirectoryContents(HANDLE directory, const FilePath& path,
                                   DWORD* first_error) {
  std::vector<ListedEntry> entries;
  bool complete = ListOpenedDirectory(directory, &entries);
  if (!complete) *first_error = ::GetLastError();
  for (const ListedEntry& listed : entries) {
    const FilePath entry = path.Append(listed.name);
    const bool removed =
        (listed.attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            ? DeleteTreeEntry(entry, true)
            : RemoveEntry(entry, listed.attributes);
    if (!removed && complete) *first_error = ::GetLastError();
    complete = removed && complete;
  }
  return complete;
}

}  // namespace

bool DeletePath(const FilePath& path, bool recursive) {
  if (!IsShortEnough(path)) return false;
  if (!IsDeletablePath(path, "DeletePath")) return false;

  // "C:\dir\" names the directory itself.
  FilePath target(path);
  target.StripTrailingSeparators();
  const DWORD attributes = ::GetFileAttributesW(target.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return IsNotFoundError();

  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return DeleteTreeEntry(target, recursive);
  if (RemoveEntry(target, attributes)) return true;
  if (recursive) return false;

  // The shell's delete of this one file, as a last resort.
  bool aborted = false;
  return ShellDeleteFile(target, &aborted) && !aborted;
}

bool ShellDeleteFile(const FilePath& path, bool* aborted) {
  *aborted = false;
  if (!IsShortEnough(path)) return false;
  // The shell wants a list of names ended by an empty one.
  wchar_t double_terminated[MAX_PATH + 1] = {};
  path.value().copy(double_terminated, path.value().length());
  SHFILEOPSTRUCTW operation = {};
  operation.hwnd = NULL;
  operation.wFunc = FO_DELETE;
  operation.pFrom = double_terminated;
  operation.pTo = NULL;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI |
                     FOF_FILESONLY | FOF_NORECURSION;
  const int result = ::SHFileOperationW(&operation);
  *aborted = operation.fAnyOperationsAborted != FALSE;
  return result == kShellDeleteOk || result == kShellDeleteNotFound ||
         result == kShellDeleteNoSource;
}

bool DeleteReparsePoint(const FilePath& path) {
  bool can_delete = false;
  win::ScopedHandle link = OpenTreeEntry(path, &can_delete);
  if (!link.IsValid()) return IsNotFoundError();

  // Whatever the handle shows is what the deletion below removes. Unless
  // it is the link (the system followed it after all, or the link was
  // replaced since it was listed), deleting could reach outside the tree.
  DWORD attributes = 0;
  if (!GetOpenedAttributes(link.Get(), &attributes) ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    LOG(WARNING) << path.value()
                 << " cannot be opened as a link; it is left in place";
    ::SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  return can_delete && RemoveOpenedEntry(link.Get(), attributes);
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
  if (!IsShortEnough(path)) return false;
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
