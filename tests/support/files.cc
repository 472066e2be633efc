/*
 * Provides file helpers for the tests. ScratchDir makes a uniquely named directory under the
 * system temporary directory and deletes it, with its contents, when it goes. DeleteTree clears
 * read-only flags and does not descend through reparse points. The remaining helpers read, write
 * and probe single files, look up shell folders and split text into lines.
 */
#include "tests/support/files.h"

#include <windows.h>
#include <shlobj.h>

#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace test_support {

namespace {

// The system temporary directory without its trailing separator, or empty.
std::wstring TempDirectory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  // GetTempPathW returns the size it would need when the buffer is too small, so a length above
  // MAX_PATH means the path did not fit.
  if (length == 0 || length > MAX_PATH) return std::wstring();
  std::wstring path(buffer, length);
  // Trailing separators go, but a drive root stays as it is. For example, "C:\Temp\" becomes
  // "C:\Temp", while "C:\" keeps its size of 3.
  while (path.size() > 3 && path[path.size() - 1] == L'\\')
    path.erase(path.size() - 1);
  return path;
}

// Deletes |name| and, for a directory, everything below it, read-only
// entries too.
void DeleteTreeAt(const std::wstring& name) {
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  // The read-only flag is cleared first, because deleting a read-only entry fails.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(name.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    ::DeleteFileW(name.c_str());
    return;
  }

  // A junction or directory link goes by itself; what it points at stays.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((name + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring entry = data.cFileName;
        // Skipping "." and ".." keeps the recursion from reaching the directory itself or its
        // parent.
        if (entry == L"." || entry == L"..") continue;
        DeleteTreeAt(name + L"\\" + entry);
      } while (::FindNextFileW(find, &data));
      ::FindClose(find);
    }
  }
  ::RemoveDirectoryW(name.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
  const std::wstring temp = TempDirectory();
  if (temp.empty()) {
    ADD_FAILURE() << "no temporary directory: " << ::GetLastError();
    return;
  }
  // A name left behind by an earlier process with the same id is skipped.
  static LONG counter = 0;
  // The counter is shared by every ScratchDir in the process and is incremented atomically. Only
  // ERROR_ALREADY_EXISTS leads to another try: if "lumo_test_1234_1" exists, "_2" is tried next.
  // Any other error leaves path_ empty.
  for (;;) {
    const std::wstring path =
        temp + L"\\lumo_test_" + std::to_wstring(::GetCurrentProcessId()) +
        L"_" + std::to_wstring(::InterlockedIncrement(&counter));
    if (::CreateDirectoryW(path.c_str(), NULL)) {
      path_ = base::FilePath(path);
      return;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create " << path << ": " << error;
      return;
    }
  }
}

ScratchDir::~ScratchDir() {
  // An empty path_ means the constructor failed, so there is nothing to delete.
  if (!path_.empty()) DeleteTree(path_);
}

bool DeleteTree(const base::FilePath& path) {
  if (path.empty()) return true;
  DeleteTreeAt(path.value());
  // DeleteTreeAt reports nothing, so success is judged by whether the path is gone. An empty path
  // counts as done.
  return !PathExists(path);
}

bool ReadFileToString(const base::FilePath& path, std::string* contents) {
  // The share flags allow reading a file that another handle holds open for writing or deletion.
  base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  if (!file.IsValid()) return false;
  contents->clear();
  char buffer[4096];
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(file.Get(), buffer, sizeof(buffer), &read, NULL))
      return false;
    // A successful read of zero bytes means the end of the file.
    if (read == 0) return true;
    contents->append(buffer, read);
  }
}

std::string ReadFileBytes(const base::FilePath& path) {
  std::string contents;
  // A failed read gives the same empty result as an empty file.
  if (!ReadFileToString(path, &contents)) contents.clear();
  return contents;
}

bool WriteStringToFile(const base::FilePath& path,
                       const std::string& contents) {
  // CREATE_ALWAYS truncates an existing file. No sharing is allowed while the file is written.
  base::win::ScopedHandle file(::CreateFileW(path.value().c_str(),
                                             GENERIC_WRITE, 0, NULL,
                                             CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, NULL));
  if (!file.IsValid()) return false;
  DWORD written = 0;
  return ::WriteFile(file.Get(), contents.data(),
                     static_cast<DWORD>(contents.size()), &written, NULL) &&
         written == contents.size();
}

base::FilePath ShellFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {0};
  // TRUE creates the folder if it is missing. Failure gives an empty path.
  if (!::SHGetSpecialFolderPathW(NULL, buffer, csidl, TRUE))
    return base::FilePath();
  return base::FilePath(buffer);
}

bool PathExists(const base::FilePath& path) {
  return ::GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const base::FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" gives {"a", "b"}, while "a\n\nb" gives {"a", "",
  // "b"}. Empty text gives no lines, and any '\r' stays in its line.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace test_support
