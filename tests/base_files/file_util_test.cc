#include "base/file_util.h"

#include <windows.h>

#include <stdlib.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/strings/string_util.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"

namespace base {
namespace {

using test_support::DirectoryExists;
using test_support::PathExists;
using test_support::ReadFileToString;
using test_support::ScratchDir;
using test_support::WriteStringToFile;

// Changes the current directory for one test.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const FilePath& path) {
    wchar_t buffer[MAX_PATH];
    ::GetCurrentDirectoryW(MAX_PATH, buffer);
    saved_ = buffer;
    EXPECT_TRUE(::SetCurrentDirectoryW(path.value().c_str()));
  }
  ~ScopedCurrentDirectory() { ::SetCurrentDirectoryW(saved_.c_str()); }

 private:
  std::wstring saved_;
};

class FileUtilTest : public testing::Test {
 protected:
  FilePath Make(const wchar_t* relative, bool directory) {
    const FilePath path = scratch_.path().Append(relative);
    if (directory) {
      EXPECT_TRUE(::CreateDirectoryW(path.value().c_str(), NULL))
          << path.value();
    } else {
      EXPECT_TRUE(WriteStringToFile(path, "data")) << path.value();
    }
    return path;
  }

  ScratchDir scratch_;
};

TEST_F(FileUtilTest, DeletePath) {
  enum Kind { NOTHING, FILE, EMPTY_DIR, FULL_DIR };
  const struct {
    const char* what;
    Kind kind;
    bool recursive;
    bool result;
    bool gone;
  } kCases[] = {
      {"file", FILE, false, true, true},
      {"file, recursive", FILE, true, true, true},
      {"empty directory", EMPTY_DIR, false, true, true},
      {"empty directory, recursive", EMPTY_DIR, true, true, true},
      {"directory with contents", FULL_DIR, false, false, false},
      {"directory with contents, recursive", FULL_DIR, true, true, true},
      {"missing path", NOTHING, false, true, true},
      {"missing path, recursive", NOTHING, true, true, true},
  };
  int index = 0;
  for (const auto& c : kCases) {
    const FilePath target =
        scratch_.path().Append(L"target" + IntToWString(++index));
    FilePath inner;
    switch (c.kind) {
      case NOTHING:
        break;
      case FILE:
        ASSERT_TRUE(WriteStringToFile(target, "x"));
        break;
      case EMPTY_DIR:
        ASSERT_TRUE(::CreateDirectoryW(target.value().c_str(), NULL));
        break;
      case FULL_DIR:
        ASSERT_TRUE(CreateDirectoryTree(target.Append(L"sub\\deeper")));
        inner = target.Append(L"sub\\deeper\\file.txt");
        ASSERT_TRUE(WriteStringToFile(inner, "x"));
        ASSERT_TRUE(WriteStringToFile(target.Append(L"top.txt"), "x"));
        break;
    }
    EXPECT_EQ(c.result, DeletePath(target, c.recursive)) << c.what;
    EXPECT_EQ(c.gone, !PathExists(target)) << c.what;
    if (!c.gone && !inner.empty()) {
      EXPECT_TRUE(PathExists(inner)) << c.what << ": contents lost";
    }
  }
}

TEST_F(FileUtilTest, DeletePathWithWildcardTakesOnlyMatchingFiles) {
  Make(L"one.tmp", false);
  Make(L"two.tmp", false);
  Make(L"keep.txt", false);
  Make(L"dir.tmp", true);
  Make(L"dir.tmp\\inner.tmp", false);

  EXPECT_TRUE(DeletePath(scratch_.path().Append(L"*.tmp"), false));
  EXPECT_FALSE(PathExists(scratch_.path().Append(L"one.tmp")));
  EXPECT_FALSE(PathExists(scratch_.path().Append(L"two.tmp")));
  EXPECT_TRUE(PathExists(scratch_.path().Append(L"keep.txt")));
  // Files only, no recursion: the directory and what it holds stay.
  EXPECT_TRUE(DirectoryExists(scratch_.path().Append(L"dir.tmp")));
  EXPECT_TRUE(PathExists(scratch_.path().Append(L"dir.tmp\\inner.tmp")));
}

TEST_F(FileUtilTest, LongPathsAreRefused) {
  const FilePath victim = Make(L"victim.txt", false);
  // The same file, named through enough "." components to reach 260
  // characters.
  FilePath::StringType padded = scratch_.path().value();
  while (padded.length() + std::wstring(L"\\victim.txt").length() < MAX_PATH)
    padded += L"\\.";
  const FilePath long_name(padded + L"\\victim.txt");
  ASSERT_GE(long_name.value().length(), static_cast<size_t>(MAX_PATH));
  ASSERT_TRUE(PathExists(long_name)) << "the long name must reach the file";

  EXPECT_FALSE(DeletePath(long_name, false));
  EXPECT_FALSE(DeletePath(long_name, true));
  EXPECT_FALSE(DeleteAfterReboot(long_name));
  EXPECT_TRUE(PathExists(victim));
}

// The delayed deletions Windows performs at the next start: pairs of
// source and target in one REG_MULTI_SZ value, an empty target meaning
// "delete".
const wchar_t kSessionManagerKey[] =
    L"System\\CurrentControlSet\\Control\\Session Manager";
const wchar_t kPendingRenames[] = L"PendingFileRenameOperations";

std::vector<std::wstring> ReadPendingRenames() {
  std::vector<std::wstring> entries;
  HKEY key = NULL;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return entries;
  }
  DWORD size = 0;
  DWORD type = 0;
  std::vector<wchar_t> data;
  if (::RegQueryValueExW(key, kPendingRenames, NULL, &type, NULL, &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    data.resize(size / sizeof(wchar_t) + 2, 0);
    ::RegQueryValueExW(key, kPendingRenames, NULL, &type,
                       reinterpret_cast<BYTE*>(&data[0]), &size);
  }
  ::RegCloseKey(key);
  // Strings one after the other; targets may be empty, so split by count.
  size_t length = size / sizeof(wchar_t);
  size_t pos = 0;
  while (pos < length) {
    std::wstring entry(&data[pos]);
    entries.push_back(entry);
    pos += entry.length() + 1;
  }
  // The list ends with an extra empty string.
  if (!entries.empty() && entries.size() % 2 == 1 && entries.back().empty())
    entries.pop_back();
  return entries;
}

void WritePendingRenames(const std::vector<std::wstring>& entries) {
  HKEY key = NULL;
  ASSERT_EQ(ERROR_SUCCESS,
            ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0,
                            KEY_SET_VALUE, &key));
  if (entries.empty()) {
    ::RegDeleteValueW(key, kPendingRenames);
  } else {
    std::wstring data;
    for (const std::wstring& entry : entries) {
      data += entry;
      data.push_back(L'\0');
    }
    data.push_back(L'\0');
    ::RegSetValueExW(key, kPendingRenames, 0, REG_MULTI_SZ,
                     reinterpret_cast<const BYTE*>(data.data()),
                     static_cast<DWORD>(data.size() * sizeof(wchar_t)));
  }
  ::RegCloseKey(key);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  return text.length() >= tail.length() &&
         ::CompareStringOrdinal(text.c_str() + text.length() - tail.length(),
                                static_cast<int>(tail.length()), tail.c_str(),
                                static_cast<int>(tail.length()),
                                TRUE) == CSTR_EQUAL;
}

TEST_F(FileUtilTest, FileInUseIsNotDeletedButScheduledForRestart) {
  const FilePath busy = Make(L"busy.dll", false);
  win::ScopedHandle holder(::CreateFileW(busy.value().c_str(), GENERIC_READ,
                                         FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, NULL));
  ASSERT_TRUE(holder.IsValid());

  EXPECT_FALSE(DeletePath(busy, false));
  EXPECT_FALSE(DeletePath(busy, true));
  EXPECT_TRUE(PathExists(busy));

  const std::vector<std::wstring> before = ReadPendingRenames();
  ASSERT_TRUE(DeleteAfterReboot(busy));
  std::vector<std::wstring> after = ReadPendingRenames();

  // Our file appears as a source with an empty target; nothing else
  // changed.
  bool found = false;
  std::vector<std::wstring> others;
  for (size_t i = 0; i + 1 < after.size(); i += 2) {
    if (EndsWithNoCase(after[i], busy.value())) {
      EXPECT_TRUE(after[i + 1].empty()) << "target: " << after[i + 1];
      found = true;
    } else {
      others.push_back(after[i]);
      others.push_back(after[i + 1]);
    }
  }
  EXPECT_TRUE(found) << "no pending deletion for " << busy.value();
  EXPECT_EQ(before, others);
  // The file is still there until the restart.
  EXPECT_TRUE(PathExists(busy));

  // Leave the prefix as it was: no deletion waits for the next start.
  WritePendingRenames(before);
}

TEST_F(FileUtilTest, CreateDirectoryTree) {
  const FilePath deep = scratch_.path().Append(L"one\\two\\three");
  EXPECT_TRUE(CreateDirectoryTree(deep));
  EXPECT_TRUE(DirectoryExists(scratch_.path().Append(L"one")));
  EXPECT_TRUE(DirectoryExists(scratch_.path().Append(L"one\\two")));
  EXPECT_TRUE(DirectoryExists(deep));
  // An existing directory is fine.
  EXPECT_TRUE(CreateDirectoryTree(deep));

  // A file in the way, at the level itself or above it.
  const FilePath blocker = Make(L"blocker", false);
  EXPECT_FALSE(CreateDirectoryTree(blocker));
  EXPECT_FALSE(CreateDirectoryTree(blocker.Append(L"a\\b")));
  EXPECT_FALSE(PathExists(blocker.Append(L"a")));
  std::string text;
  ASSERT_TRUE(ReadFileToString(blocker, &text));
  EXPECT_EQ("data", text);

  // Forward slashes are separators too.
  EXPECT_TRUE(CreateDirectoryTree(
      FilePath(scratch_.path().value() + L"/x/y")));
  EXPECT_TRUE(DirectoryExists(scratch_.path().Append(L"x\\y")));
}

TEST_F(FileUtilTest, CreateProtectedDirectory) {
  const FilePath fresh = scratch_.path().Append(L"one\\two\\mine");
  ASSERT_TRUE(CreateProtectedDirectory(fresh));
  EXPECT_TRUE(DirectoryExists(fresh));

  // A directory that exists already, or a file in its place, is not taken.
  EXPECT_FALSE(CreateProtectedDirectory(fresh));
  EXPECT_FALSE(CreateProtectedDirectory(Make(L"file", false)));
}

TEST_F(FileUtilTest, GetTempDirHasNoTrailingSeparator) {
  FilePath temp;
  ASSERT_TRUE(GetTempDir(&temp));
  wchar_t buffer[MAX_PATH];
  ASSERT_GT(::GetTempPathW(MAX_PATH, buffer), 0u);
  FilePath expected(buffer);
  expected.StripTrailingSeparators();
  EXPECT_EQ(expected, temp);
  ASSERT_FALSE(temp.value().empty());
  EXPECT_NE(L'\\', temp.value().back());
  EXPECT_TRUE(DirectoryExists(temp));
}

TEST_F(FileUtilTest, GetFileInfo) {
  const FilePath file = scratch_.path().Append(L"five.bin");
  ASSERT_TRUE(WriteStringToFile(file, "12345"));
  FILETIME now_file_time;
  ::GetSystemTimeAsFileTime(&now_file_time);
  ULARGE_INTEGER now;
  now.LowPart = now_file_time.dwLowDateTime;
  now.HighPart = now_file_time.dwHighDateTime;
  const int64_t now_us = static_cast<int64_t>(now.QuadPart / 10);
  const int64_t hour_us = 3600LL * 1000 * 1000;

  FileInfo info = {};
  ASSERT_TRUE(GetFileInfo(file, &info));
  EXPECT_EQ(5, info.size);
  EXPECT_FALSE(info.is_directory);
  // Microseconds since 1601, so close to the current time.
  EXPECT_LT(std::abs(info.last_modified - now_us), hour_us);
  EXPECT_LT(std::abs(info.creation_time - now_us), hour_us);
  EXPECT_LT(std::abs(info.last_accessed - now_us), hour_us);

  ASSERT_TRUE(GetFileInfo(scratch_.path(), &info));
  EXPECT_TRUE(info.is_directory);

  FileInfo untouched = {};
  untouched.size = 77;
  EXPECT_FALSE(GetFileInfo(scratch_.path().Append(L"missing"), &untouched));
  EXPECT_EQ(77, untouched.size);
}

TEST_F(FileUtilTest, AbsolutePath) {
  ScopedCurrentDirectory in_scratch(scratch_.path());
  FilePath path(L"a\\..\\b\\c.txt");
  ASSERT_TRUE(AbsolutePath(&path));
  EXPECT_EQ(scratch_.path().Append(L"b\\c.txt"), path);

  FilePath absolute(L"C:\\x\\.\\y");
  ASSERT_TRUE(AbsolutePath(&absolute));
  EXPECT_EQ(L"C:\\x\\y", absolute.value());
}

TEST_F(FileUtilTest, ContainsPath) {
  const struct {
    const wchar_t* parent;
    const wchar_t* child;
    bool contains;
  } kCases[] = {
      {L"C:\\A", L"c:\\a\\b", true},
      {L"C:\\a", L"C:\\ab", false},
      {L"C:\\a", L"C:\\a", false},
      {L"C:\\a", L"C:\\a\\", false},
      {L"C:\\a\\b", L"C:\\a", false},
      {L"C:\\a", L"C:\\a\\b\\c\\d.exe", true},
      {L"C:\\a\\", L"C:\\a\\b", true},
      {L"C:/a", L"C:\\a/b", true},
      {L"C:\\a\\..\\b", L"C:\\b\\x", true},
      {L"C:\\Program Files\\Lumo", L"C:\\PROGRAM FILES\\LUMO\\Bin\\x.exe",
       true},
      {L"D:\\a", L"C:\\a\\b", false},
      // A root contains nothing: it is never the install directory.
      {L"C:\\", L"C:\\a", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.contains, ContainsPath(FilePath(c.parent), FilePath(c.child)))
        << c.parent << " / " << c.child;
  }

  // Relative paths are taken from the current directory.
  ScopedCurrentDirectory in_scratch(scratch_.path());
  EXPECT_TRUE(ContainsPath(scratch_.path(), FilePath(L"sub\\file")));
  EXPECT_TRUE(ContainsPath(FilePath(L"."), FilePath(L"sub")));
  EXPECT_FALSE(ContainsPath(FilePath(L"sub"), scratch_.path()));
}

TEST_F(FileUtilTest, IsDirectoryEmpty) {
  const FilePath empty = Make(L"empty", true);
  const FilePath with_file = Make(L"with_file", true);
  Make(L"with_file\\f.txt", false);
  const FilePath with_dir = Make(L"with_dir", true);
  Make(L"with_dir\\sub", true);

  EXPECT_TRUE(IsDirectoryEmpty(empty));
  EXPECT_FALSE(IsDirectoryEmpty(with_file));
  EXPECT_FALSE(IsDirectoryEmpty(with_dir));
  EXPECT_FALSE(IsDirectoryEmpty(scratch_.path()));
}

class FileEnumeratorTest : public FileUtilTest {
 protected:
  void SetUp() override {
    Make(L"a.txt", false);
    Make(L"b.lnk", false);
    Make(L"sub", true);
    Make(L"sub\\c.txt", false);
    Make(L"sub\\c.lnk", false);
    Make(L"sub\\deeper", true);
    Make(L"sub\\deeper\\d.lnk", false);
    Make(L"links.lnk", true);
    Make(L"links.lnk\\e.txt", false);
  }

  // Everything |enumerator| yields, relative to the scratch directory.
  std::multiset<std::wstring> Collect(FileEnumerator* enumerator) {
    std::multiset<std::wstring> found;
    const std::wstring prefix = scratch_.path().value() + L"\\";
    for (FilePath path = enumerator->Next(); !path.empty();
         path = enumerator->Next()) {
      std::wstring text = path.value();
      if (text.compare(0, prefix.length(), prefix) == 0)
        text.erase(0, prefix.length());
      found.insert(text);
      if (found.size() > 100) break;  // a loop; the comparison will show it
    }
    return found;
  }
};

TEST_F(FileEnumeratorTest, Listings) {
  const int kFiles = FileEnumerator::FILES;
  const int kDirs = FileEnumerator::DIRECTORIES;
  const int kDotDot = FileEnumerator::INCLUDE_DOT_DOT;
  const struct {
    bool recursive;
    int types;
    const wchar_t* pattern;
    std::multiset<std::wstring> expected;
  } kCases[] = {
      {false, kFiles, L"", {L"a.txt", L"b.lnk"}},
      {false, kDirs, L"", {L"sub", L"links.lnk"}},
      {false, kFiles | kDirs | kDotDot, L"",
       {L"..", L"a.txt", L"b.lnk", L"sub", L"links.lnk"}},
      {true, kFiles, L"",
       {L"a.txt", L"b.lnk", L"sub\\c.txt", L"sub\\c.lnk",
        L"sub\\deeper\\d.lnk", L"links.lnk\\e.txt"}},
      {true, kDirs, L"", {L"sub", L"sub\\deeper", L"links.lnk"}},
      // ".." is listed for every directory but never walked into.
      {true, kDirs | kDotDot, L"",
       {L"..", L"sub", L"sub\\..", L"sub\\deeper", L"sub\\deeper\\..",
        L"links.lnk", L"links.lnk\\.."}},
      // The pattern applies to the starting directory only: a matching
      // directory is then listed completely, others are not entered.
      {false, kFiles, L"*.lnk", {L"b.lnk"}},
      {true, kFiles | kDirs, L"*.lnk",
       {L"b.lnk", L"links.lnk", L"links.lnk\\e.txt"}},
      {true, kFiles, L"*.none", {}},
      {true, 0, L"", {}},
  };
  for (const auto& c : kCases) {
    FileEnumerator enumerator(scratch_.path(), c.recursive, c.types,
                              c.pattern);
    EXPECT_EQ(c.expected, Collect(&enumerator))
        << "recursive " << c.recursive << ", types " << c.types
        << ", pattern \"" << c.pattern << "\"";
    // The end stays the end.
    EXPECT_TRUE(enumerator.Next().empty());
  }
}

TEST_F(FileEnumeratorTest, FindInfoDescribesTheLastEntry) {
  FileEnumerator enumerator(scratch_.path(), false,
                            FileEnumerator::DIRECTORIES, L"sub");
  WIN32_FIND_DATAW info;
  EXPECT_FALSE(enumerator.GetFindInfo(&info));
  EXPECT_EQ(scratch_.path().Append(L"sub"), enumerator.Next());
  ASSERT_TRUE(enumerator.GetFindInfo(&info));
  EXPECT_STREQ(L"sub", info.cFileName);
  EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(enumerator.Next().empty());
  EXPECT_FALSE(enumerator.GetFindInfo(&info));
}

TEST_F(FileEnumeratorTest, MissingRootYieldsNothing) {
  FileEnumerator enumerator(scratch_.path().Append(L"missing"), true,
                            FileEnumerator::FILES |
                                FileEnumerator::DIRECTORIES);
  EXPECT_TRUE(enumerator.Next().empty());
}

}  // namespace
}  // namespace base
