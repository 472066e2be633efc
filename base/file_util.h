#ifndef BASE_FILE_UTIL_H_
#define BASE_FILE_UTIL_H_

#include <stdint.h>

#include <stack>
#include <string>

#include <windows.h>

#include "base/file_path.h"
#include "base/win/scoped_handle.h"

namespace base {

class CommandLine;

// Paths of MAX_PATH (260) characters or more are refused by the operations
// that hand them to fixed-size buffers or calls.

// Deletes a file or a directory. Only absolute paths ("C:\..." or
// "\\...") are taken; a relative or empty path, a path with a wildcard
// ("*", "?") and a root ("C:\", "\\server\share") are refused with a
// WARNING line that names the path, and false. Also true when there was
// nothing to delete.
//
// Not recursive: a directory is removed only when empty, a file directly,
// a read-only one too (falling back to the shell's delete of that one
// file); a link is removed as a link.
//
// Recursive: the tree is walked depth-first and every entry is removed,
// read-only ones included. The walk never leaves the tree: a link inside it
// (junction, symbolic link, mount point: any reparse point) is removed as a
// link and never entered, and when |path| itself is a link only the link
// goes. Each directory, |path| included, is opened once, checked through
// that handle to be a directory and not a link, listed and finally removed
// through it; the handle does not share deletion, so while the directory is
// emptied no other program can rename or replace it or any directory above
// it in the tree (say, swap it for a junction to a folder elsewhere).
// Entries that cannot be removed are passed over and the rest is deleted;
// the result is then false. A directory that another program holds open
// without sharing deletion is emptied and left.
//
// On false the last error says why: ERROR_BAD_PATHNAME for a path refused
// above (also one of MAX_PATH characters or more) and for an entry of the
// tree that is a link which cannot be opened as one, or that changed while
// it was opened (left in place with a WARNING line); for a tree that stays,
// the error of the first entry inside it that could not be removed (so a
// file in use says ERROR_SHARING_VIOLATION, not the directory's
// ERROR_DIR_NOT_EMPTY); ERROR_SHARING_VIOLATION for a directory held open
// by another program.
//
// This is the one recursive delete of the program: every deletion of a tree
// goes through it.
bool DeletePath(const FilePath& path, bool recursive);

// The shell's delete of the one file |path| (SHFileOperationW, FO_DELETE,
// no recursion, no window, no question). True when the shell's result says
// the file is gone or was not there; |aborted| receives whether the shell
// reports an aborted operation (the file then stays, whatever the result).
// Takes the path as given: callers check it first; paths of MAX_PATH
// characters or more are refused.
bool ShellDeleteFile(const FilePath& path, bool* aborted);

// Removes the link |path| (a reparse point: junction, symbolic link, mount
// point) itself, never what it points to. The link is opened as a link and
// removed through that handle only when the handle shows a reparse point;
// anything else is left alone and gives false (last error
// ERROR_BAD_PATHNAME). A read-only link is removed too. True when |path|
// does not exist.
bool DeleteReparsePoint(const FilePath& path);

// Clears FILE_ATTRIBUTE_READONLY of the file or directory |path| when it is
// set, so that it can be deleted (DeletePath does this itself). True when
// the attribute is clear afterwards. Not for links: DeleteReparsePoint
// clears a link's own attribute.
bool ClearReadOnlyAttribute(const FilePath& path);

// Schedules |path| for deletion at the next restart of the system. Refuses
// the same paths as DeletePath, with the same last error.
bool DeleteAfterReboot(const FilePath& path);

// Replaces the file |path| with |contents| so that a reader sees either
// what was there or the whole new file, never a part: the contents go to a
// new file beside it ("<name>.<process id>-<n>.tmp", never one that exists
// already), are flushed to the disk and then renamed over |path|. When a
// step fails the temporary file is deleted, |path| is left as it was and
// the last error tells why. Only absolute paths are taken.
bool WriteFileAtomically(const FilePath& path, const std::string& contents);

// Creates |path| and every missing directory above it. True when |path| is
// a directory afterwards; false when it, or a level above it, is a file.
bool CreateDirectoryTree(const FilePath& path);

// Creates the directory |path| for this program's own use. Missing levels
// above it are made as CreateDirectoryTree makes them; |path| itself must be
// new: false when it exists already, whoever made it (a directory that
// appeared meanwhile may have been planted). Its access list is its own,
// not inherited: full control for Administrators and SYSTEM, read and
// execute for everyone else, so that no program of the user can put files
// or links into it while the elevated program works there.
bool CreateProtectedDirectory(const FilePath& path);

// The access list CreateProtectedDirectory gives, in the security
// descriptor string format.
extern const wchar_t kProtectedDirectorySddl[];

// The system temporary directory, without trailing separators.
bool GetTempDir(FilePath* path);

// Times are in microseconds since 1601-01-01 UTC (the FILETIME epoch).
struct FileInfo {
  int64_t size;
  bool is_directory;
  int64_t last_modified;
  int64_t last_accessed;
  int64_t creation_time;
};
bool GetFileInfo(const FilePath& path, FileInfo* info);

// Makes |path| absolute, in place, against the current directory.
bool AbsolutePath(FilePath* path);

// True when |child| lies strictly inside |parent|: both are made absolute,
// |parent| must be a prefix of |child| without regard to case, followed in
// |child| by "\". Trailing separators are ignored. A relative or empty
// |parent| and a drive root ("C:\") contain nothing; a relative |child| is
// taken from the current directory.
bool ContainsPath(const FilePath& parent, const FilePath& child);

// True when |path| holds neither files nor directories (also true when it
// cannot be listed at all).
bool IsDirectoryEmpty(const FilePath& path);

// Lists a directory, optionally with everything below it. Directories are
// visited depth-first in the order they are found; the pattern applies to
// the starting directory only. A directory that is a link (it carries
// FILE_ATTRIBUTE_REPARSE_POINT: junction, symbolic link, mount point) is
// listed but never entered, so the listing stays inside the tree.
class FileEnumerator {
 public:
  enum FileType {
    FILES = 1,
    DIRECTORIES = 2,
    INCLUDE_DOT_DOT = 4,
  };

  // |file_type| is a combination of FileType flags.
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type);
  // |pattern| is a FindFirstFileW wildcard such as "*.lnk"; empty means "*".
  FileEnumerator(const FilePath& root_path, bool recursive, int file_type,
                 const FilePath::StringType& pattern);
  ~FileEnumerator();

  // The next entry (root joined with its name), or an empty path at the end.
  FilePath Next();

  // The find data of the entry last returned by Next(); false when there
  // is none.
  bool GetFindInfo(WIN32_FIND_DATAW* info) const;

 private:
  WIN32_FIND_DATAW find_data_;
  HANDLE find_handle_;
  FilePath root_path_;
  bool recursive_;
  int file_type_;
  FilePath::StringType pattern_;
  bool has_find_data_;
  std::stack<FilePath> pending_paths_;

  FileEnumerator(const FileEnumerator&) = delete;
  FileEnumerator& operator=(const FileEnumerator&) = delete;
};

struct LaunchOptions {
  LaunchOptions()
      : wait(false),
        start_hidden(false),
        inherit_handles(false),
        as_user(NULL),
        empty_desktop_name(false),
        job_handle(NULL) {}

  // Wait, without time limit, until the process has ended.
  bool wait;
  // Show state SW_HIDE instead of SW_SHOW.
  bool start_hidden;
  // The child inherits this process's inheritable handles.
  bool inherit_handles;
  // Run as the user of this token, with the user's own environment.
  HANDLE as_user;
  // Start on the desktop named "" instead of the caller's.
  bool empty_desktop_name;
  // Place the process in this job before it runs its first instruction.
  HANDLE job_handle;
};

// Starts a process. When |process_handle| is given it receives the
// process handle; otherwise the handle is closed.
bool LaunchProcess(const std::wstring& command_line,
                   const LaunchOptions& options,
                   win::ScopedHandle* process_handle);
bool LaunchProcess(const CommandLine& command_line,
                   const LaunchOptions& options,
                   win::ScopedHandle* process_handle);

}  // namespace base

#endif  // BASE_FILE_UTIL_H_
