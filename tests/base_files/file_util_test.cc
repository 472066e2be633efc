#include "base/file_util.h"

#include <windows.h>

#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/file_path.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/directory_acl.h"
#include "tests/support/directory_link.h"
#include "tests/support/files.h"
#include "tests/support/import_slot.h"
#include "tests/support/log_lines.h"
#include "tests/support/restart_operations.h"
#include "tests/support/scoped_current_directory.h"

// The import slots through which the deletion lists directories.
extern "C" void* imp_find_first_file asm("__imp__FindFirstFileW@8");
extern "C" void* imp_get_info_by_handle
    asm("__imp__GetFileInformationByHandleEx@16");

namespace base {
namespace {

using test_support::DirectoryExists;
using test_support::DirectoryLink;
using test_support::PathExists;
using test_support::ReadFileToString;
using test_support::ScopedCurrentDirectory;
using test_support::ScopedLogFile;
using test_support::ScratchDir;
using test_support::WriteStringToFile;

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

TEST_F(FileUtilTest, ReadOnlyEntriesAreDeleted) {
  const DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
  const DWORD kHiddenSystem =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const FilePath file = Make(L"file.txt", false);
  const FilePath hidden = Make(L"hidden.txt", false);
  const FilePath empty_dir = Make(L"empty", true);
  const FilePath tree = Make(L"tree", true);
  const FilePath tree_file = Make(L"tree\\inner.txt", false);
  const FilePath tree_dir = Make(L"tree\\sub", true);
  const FilePath tree_deep = Make(L"tree\\sub\\deep.txt", false);

  const struct {
    FilePath path;
    bool recursive;
    std::vector<FilePath> read_only;  // made read-only first
    DWORD attributes;
  } kCases[] = {
      {file, false, {file}, kReadOnly},
      {hidden, false, {hidden}, kHiddenSystem},
      {empty_dir, false, {empty_dir}, kReadOnly},
      // Files deep inside, and the directories holding them, read-only.
      {tree, true, {tree_deep, tree_dir, tree_file, tree}, kReadOnly},
  };
  for (const auto& c : kCases) {
    for (const FilePath& path : c.read_only) {
      const DWORD directory = ::GetFileAttributesW(path.value().c_str()) &
                              FILE_ATTRIBUTE_DIRECTORY;
      ASSERT_TRUE(::SetFileAttributesW(path.value().c_str(),
                                       c.attributes | directory));
      // Wine keeps the flag on files only.
      if (!directory) {
        ASSERT_TRUE(::GetFileAttributesW(path.value().c_str()) &
                    FILE_ATTRIBUTE_READONLY)
            << path.value();
      }
    }
    EXPECT_TRUE(DeletePath(c.path, c.recursive)) << c.path.value();
    EXPECT_FALSE(PathExists(c.path)) << c.path.value();
  }
}

TEST_F(FileUtilTest, ClearReadOnlyAttribute) {
  const FilePath file = Make(L"file.txt", false);
  ASSERT_TRUE(::SetFileAttributesW(
      file.value().c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(ClearReadOnlyAttribute(file));
  // Only the read-only flag goes.
  const DWORD attributes = ::GetFileAttributesW(file.value().c_str());
  EXPECT_FALSE(attributes & FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(ClearReadOnlyAttribute(file));
  EXPECT_FALSE(ClearReadOnlyAttribute(scratch_.path().Append(L"missing")));
}

// What an elevated program must never delete: whatever a relative path or
// a wildcard happens to name from the current directory, and whole roots.
TEST_F(FileUtilTest, RelativeWildcardAndRootPathsAreRefused) {
  Make(L"one.tmp", false);
  Make(L"keep.txt", false);
  Make(L"sub", true);
  Make(L"sub\\inner.txt", false);
  const std::wstring scratch = scratch_.path().value();
  const std::wstring drive_relative = scratch.substr(0, 2) + L"sub";
  const std::wstring root_relative = scratch.substr(2) + L"\\sub";
  const std::wstring kRefused[] = {
      L"",
      L"*",
      L"sub",
      L".",
      L".\\sub",
      L"sub\\inner.txt",
      drive_relative,                 // "C:sub"
      root_relative,                  // "\users\...\sub"
      scratch + L"\\*",
      scratch + L"\\*.tmp",
      scratch + L"\\su?",
      scratch + L"\\sub\\*",
      L"C:\\",
      L"D:\\",
      scratch.substr(0, 3) + L"users\\..",
      L"\\\\server\\share",
  };
  test_support::ScopedRestartOperations restart_operations;
  ScopedCurrentDirectory in_scratch(scratch_.path());
  ScopedLogFile log_file(scratch_.path().Append(L"refusals.log"));

  for (const std::wstring& path : kRefused) {
    EXPECT_FALSE(DeletePath(FilePath(path), true)) << path;
    EXPECT_FALSE(DeletePath(FilePath(path), false)) << path;
    EXPECT_FALSE(DeleteAfterReboot(FilePath(path))) << path;
  }

  // Nothing was deleted or scheduled.
  EXPECT_TRUE(PathExists(scratch_.path().Append(L"one.tmp")));
  EXPECT_TRUE(PathExists(scratch_.path().Append(L"keep.txt")));
  EXPECT_TRUE(PathExists(scratch_.path().Append(L"sub\\inner.txt")));
  EXPECT_TRUE(restart_operations.Added().empty());

  // One WARNING line per refusal, naming the path.
  const std::vector<std::string> lines = test_support::SplitLines(
      log_file.Read());
  for (const std::wstring& path : kRefused) {
    const std::string quoted = "\"" + WideToUTF8(path) + "\"";
    for (const char* operation : {"DeletePath", "DeleteAfterReboot"}) {
      int count = 0;
      for (const std::string& line : lines) {
        if (line.find(":WARNING:") != std::string::npos &&
            line.find(operation) != std::string::npos &&
            line.find(quoted) != std::string::npos) {
          ++count;
        }
      }
      EXPECT_EQ(std::string(operation) == "DeletePath" ? 2 : 1, count)
          << operation << " " << quoted;
    }
  }
}

// Trees holding links. The tree deleted or listed is scratch\tree; the links
// lead to scratch\outside, which holds files of its own.
class LinkedTreeTest : public FileUtilTest {
 protected:
  void SetUp() override {
    BuildTree();
    outside_ = Make(L"outside", true);
    outside_file_ = Make(L"outside\\precious.txt", false);
    Make(L"outside\\nested", true);
    outside_nested_file_ = Make(L"outside\\nested\\precious2.txt", false);
    empty_outside_ = Make(L"empty_outside", true);
  }

  void BuildTree() {
    tree_ = Make(L"tree", true);
    Make(L"tree\\a.txt", false);
    Make(L"tree\\sub", true);
    Make(L"tree\\sub\\b.txt", false);
  }

  // Makes |link| (relative to the scratch directory) lead to |target|.
  FilePath Link(const wchar_t* link, const FilePath& target) {
    const FilePath path = scratch_.path().Append(link);
    links_.emplace_back(new DirectoryLink(path, target));
    EXPECT_TRUE(links_.back()->made()) << "cannot make the link " << link;
    return path;
  }

  // What lies outside the tree is untouched.
  void ExpectOutsideIntact(const std::string& what) {
    EXPECT_TRUE(DirectoryExists(outside_)) << what;
    EXPECT_TRUE(PathExists(outside_file_)) << what;
    EXPECT_TRUE(PathExists(outside_nested_file_)) << what;
    EXPECT_TRUE(DirectoryExists(empty_outside_)) << what;
  }

  FilePath tree_;
  FilePath outside_;
  FilePath outside_file_;
  FilePath outside_nested_file_;
  FilePath empty_outside_;
  // Destroyed before the scratch directory.
  std::vector<std::unique_ptr<DirectoryLink>> links_;
};

TEST_F(LinkedTreeTest, PlatformReportsDirectoryLinksAsReparsePoints) {
  const FilePath link = Link(L"tree\\link", outside_);
  const DWORD attributes = ::GetFileAttributesW(link.value().c_str());
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY |
                               FILE_ATTRIBUTE_REPARSE_POINT),
            attributes & (FILE_ATTRIBUTE_DIRECTORY |
                          FILE_ATTRIBUTE_REPARSE_POINT));
}

TEST_F(LinkedTreeTest, DeletionNeverLeavesTheTree) {
  const struct {
    const char* what;
    std::vector<const wchar_t*> links_in_tree;  // each leads to outside_
    bool link_to_empty;  // tree\sub\empty_link leads to empty_outside_
    bool loops;          // tree\self and tree\sub\up lead to tree itself
  } kCases[] = {
      {"a link at the top of the tree", {L"tree\\link"}, false, false},
      {"a link deep in the tree", {L"tree\\sub\\deeper_link"}, false, false},
      {"a link to an empty directory", {}, true, false},
      {"links back into the tree", {}, false, true},
      {"all of them", {L"tree\\link", L"tree\\sub\\link2"}, true, true},
  };
  for (const auto& c : kCases) {
    if (!PathExists(tree_)) BuildTree();
    for (const wchar_t* link : c.links_in_tree) Link(link, outside_);
    if (c.link_to_empty) Link(L"tree\\sub\\empty_link", empty_outside_);
    if (c.loops) {
      Link(L"tree\\self", tree_);
      Link(L"tree\\sub\\up", tree_);
    }

    const bool result = DeletePath(tree_, true);

    ExpectOutsideIntact(c.what);
    // Everything but the links is gone. Where the platform cannot remove
    // a link as a link (Wine), the links stay and the result says so.
    EXPECT_FALSE(PathExists(tree_.Append(L"a.txt"))) << c.what;
    EXPECT_FALSE(PathExists(tree_.Append(L"sub\\b.txt"))) << c.what;
    EXPECT_EQ(result, !PathExists(tree_)) << c.what;
    if (PathExists(tree_)) {
      FileEnumerator left(tree_, true, FileEnumerator::FILES |
                                           FileEnumerator::DIRECTORIES);
      for (FilePath path = left.Next(); !path.empty(); path = left.Next()) {
        WIN32_FIND_DATAW info;
        ASSERT_TRUE(left.GetFindInfo(&info));
        if (path == tree_.Append(L"sub")) continue;  // holds a link
        EXPECT_TRUE(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            << c.what << ": " << path.value() << " was left";
      }
    }
    // Without its links, what is left of the tree goes for the next case.
    links_.clear();
    EXPECT_TRUE(DeletePath(tree_, true)) << c.what;
  }
}

TEST_F(LinkedTreeTest, ALinkGivenToDeleteLosesOnlyItself) {
  const FilePath link = Link(L"link", outside_);
  const FilePath empty_link = Link(L"empty_link", empty_outside_);
  for (const FilePath& path : {link, empty_link}) {
    for (bool recursive : {true, false}) {
      const bool result = DeletePath(path, recursive);
      ExpectOutsideIntact(WideToUTF8(path.value()));
      EXPECT_EQ(result, !PathExists(path)) << path.value();
    }
    const bool result = DeleteReparsePoint(path);
    ExpectOutsideIntact(WideToUTF8(path.value()));
    EXPECT_EQ(result, !PathExists(path)) << path.value();
  }
  // A plain directory or file is not a link: DeleteReparsePoint leaves it.
  EXPECT_FALSE(DeleteReparsePoint(outside_));
  EXPECT_FALSE(DeleteReparsePoint(outside_file_));
  ExpectOutsideIntact("plain entries");
  EXPECT_TRUE(DeleteReparsePoint(scratch_.path().Append(L"missing")));
}

TEST_F(LinkedTreeTest, EnumerationListsLinksWithoutEnteringThem) {
  Link(L"tree\\link", outside_);
  Link(L"tree\\sub\\self", tree_);
  Link(L"tree\\self2", tree_);
  std::multiset<std::wstring> found;
  const std::wstring prefix = tree_.value() + L"\\";
  FileEnumerator enumerator(
      tree_, true, FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  for (FilePath path = enumerator.Next(); !path.empty();
       path = enumerator.Next()) {
    found.insert(path.value().substr(prefix.length()));
    ASSERT_LT(found.size(), 100u) << "the enumeration does not end";
  }
  const std::multiset<std::wstring> expected = {
      L"a.txt", L"sub", L"sub\\b.txt", L"sub\\self", L"link", L"self2"};
  EXPECT_EQ(expected, found);
}

// Another program of the user may change a tree while the elevated program
// deletes it. These tests do that from inside the deletion, right after it
// has listed a directory, whichever way it lists them (through a find
// handle or through the directory's own handle).
class TreeChangedDuringDeletionTest : public LinkedTreeTest {
 protected:
  typedef HANDLE(WINAPI* FindFirstFileFunction)(LPCWSTR, LPWIN32_FIND_DATAW);
  typedef BOOL(WINAPI* GetInfoByHandleFunction)(HANDLE,
                                                FILE_INFO_BY_HANDLE_CLASS,
                                                LPVOID, DWORD);

  void TearDown() override { change_ = nullptr; }

  // Runs |change| once, right after the deletion below has listed its
  // |listing|-th directory (1: the tree itself).
  bool DeleteTreeChangingIt(int listing, std::function<void()> change) {
    listings_ = 0;
    change_listing_ = listing;
    change_ = std::move(change);
    changed_ = false;
    bool result;
    {
      test_support::ScopedImportSlot find_hook(&imp_find_first_file,
                                               &FindFirstFileHook,
                                               &real_find_first_file_);
      test_support::ScopedImportSlot info_hook(
          &imp_get_info_by_handle, &GetInfoByHandleHook, &real_get_info_);
      result = DeletePath(tree_, true);
    }
    EXPECT_TRUE(changed_) << "the deletion listed fewer directories";
    return result;
  }

 private:
  static void Listed() {
    if (changed_ || ++listings_ != change_listing_) return;
    changed_ = true;  // before: the change may list directories itself
    change_();
  }

  static HANDLE WINAPI FindFirstFileHook(LPCWSTR pattern,
                                         LPWIN32_FIND_DATAW data) {
    const HANDLE find = real_find_first_file_(pattern, data);
    const std::wstring text(pattern);
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\\*") == 0)
      Listed();
    return find;
  }

  static BOOL WINAPI GetInfoByHandleHook(HANDLE file,
                                         FILE_INFO_BY_HANDLE_CLASS info_class,
                                         LPVOID buffer, DWORD size) {
    const BOOL result = real_get_info_(file, info_class, buffer, size);
    if (info_class == FileIdBothDirectoryRestartInfo ||
        info_class == FileFullDirectoryRestartInfo) {
      Listed();
    }
    return result;
  }

  static inline FindFirstFileFunction real_find_first_file_ = NULL;
  static inline GetInfoByHandleFunction real_get_info_ = NULL;
  static inline int listings_ = 0;
  static inline int change_listing_ = 0;
  static inline bool changed_ = false;
  static inline std::function<void()> change_;
};

// The worst moment: the tree has been listed, and an entry listed as a
// directory or a file is swapped for a link to a folder outside before the
// deletion comes to it. Whatever the deletion does with that entry, it must
// not reach the folder outside. (Wine opens what a Unix link points to even
// when asked for the link itself, so there the deletion sees the swap only
// through the entry's name; on Windows the handle shows the link.)
TEST_F(TreeChangedDuringDeletionTest, AnEntrySwappedForALinkIsNotFollowed) {
  const struct {
    const char* what;
    const wchar_t* entry;  // in the scratch directory
    bool to_empty;  // the link leads to empty_outside_, else to outside_
  } kCases[] = {
      {"a directory swapped for a link to a folder with files",
       L"tree\\sub", false},
      {"a directory swapped for a link to an empty folder", L"tree\\sub",
       true},
      {"a file swapped for a link", L"tree\\a.txt", false},
  };
  int index = 0;
  for (const auto& c : kCases) {
    if (!PathExists(tree_)) BuildTree();
    const FilePath entry = scratch_.path().Append(c.entry);
    const FilePath moved =
        scratch_.path().Append(L"moved" + IntToWString(++index));
    const FilePath target = c.to_empty ? empty_outside_ : outside_;
    bool swapped = false;
    const bool result = DeleteTreeChangingIt(1, [&] {
      swapped = ::MoveFileW(entry.value().c_str(), moved.value().c_str());
      if (swapped) Link(c.entry, target);
    });

    EXPECT_TRUE(swapped) << c.what;
    ExpectOutsideIntact(c.what);
    EXPECT_EQ(result, !PathExists(tree_)) << c.what;
    links_.clear();
    EXPECT_TRUE(DeletePath(tree_, true)) << c.what;
    EXPECT_TRUE(DeletePath(moved, true)) << c.what;
  }
}

// While a directory is being emptied, neither it nor a directory above it
// in the tree can be renamed, so no name on the way to what is deleted
// can be made to lead elsewhere.
TEST_F(TreeChangedDuringDeletionTest, DirectoriesBeingEmptiedCannotBeMoved) {
  const FilePath sub = tree_.Append(L"sub");
  std::vector<DWORD> errors;
  const bool result = DeleteTreeChangingIt(2, [&] {  // listing tree\sub
    for (const FilePath& directory : {sub, tree_}) {
      const FilePath moved = scratch_.path().Append(L"moved");
      if (::MoveFileW(directory.value().c_str(), moved.value().c_str())) {
        errors.push_back(0);
        ::MoveFileW(moved.value().c_str(), directory.value().c_str());
      } else {
        errors.push_back(::GetLastError());
      }
    }
  });
  const std::vector<DWORD> kRefused = {ERROR_SHARING_VIOLATION,
                                       ERROR_SHARING_VIOLATION};
  EXPECT_EQ(kRefused, errors);
  EXPECT_TRUE(result);
  EXPECT_FALSE(PathExists(tree_));
  ExpectOutsideIntact("renames");
}

// A directory that another program holds open without sharing deletion
// (as a process holds its current directory) is emptied and left, as
// before: the rest of the tree goes.
TEST_F(FileUtilTest, ADirectoryHeldOpenIsEmptiedAndLeft) {
  const FilePath tree = Make(L"tree", true);
  const FilePath held = Make(L"tree\\held", true);
  Make(L"tree\\held\\inside.txt", false);
  Make(L"tree\\held\\deeper", true);
  Make(L"tree\\held\\deeper\\deep.txt", false);
  Make(L"tree\\other", true);
  Make(L"tree\\other\\other.txt", false);
  win::ScopedHandle holder(::CreateFileW(
      held.value().c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS, NULL));
  ASSERT_TRUE(holder.IsValid());

  EXPECT_FALSE(DeletePath(tree, true));
  EXPECT_TRUE(DirectoryExists(held));
  EXPECT_TRUE(IsDirectoryEmpty(held));
  EXPECT_FALSE(PathExists(tree.Append(L"other")));

  holder.Close();
  EXPECT_TRUE(DeletePath(tree, true));
  EXPECT_FALSE(PathExists(tree));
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

TEST_F(FileUtilTest, FileInUseIsNotDeletedButScheduledForRestart) {
  const FilePath busy = Make(L"busy.dll", false);
  win::ScopedHandle holder(::CreateFileW(busy.value().c_str(), GENERIC_READ,
                                         FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, NULL));
  ASSERT_TRUE(holder.IsValid());

  EXPECT_FALSE(DeletePath(busy, false));
  EXPECT_FALSE(DeletePath(busy, true));
  EXPECT_TRUE(PathExists(busy));

  test_support::ScopedRestartOperations restart_operations;
  ASSERT_TRUE(DeleteAfterReboot(busy));
  // Our file, and nothing else, waits for the restart to be deleted; it is
  // still there until then.
  EXPECT_EQ(std::vector<test_support::RestartOperation>{
                test_support::RestartDeletion(busy)},
            restart_operations.Added());
  EXPECT_TRUE(PathExists(busy));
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
  test_support::CreateDirectoryRecorder recorder;
  const FilePath fresh = scratch_.path().Append(L"one\\two\\mine");
  ASSERT_TRUE(CreateProtectedDirectory(fresh));
  EXPECT_TRUE(DirectoryExists(fresh));

  // The directory is made with an access list of its own, not inherited:
  // full control for Administrators and SYSTEM, read and execute for
  // everyone else, passed on to what is made inside.
  const test_support::Dacl expected =
      test_support::DaclFromString(kProtectedDirectorySddl);
  EXPECT_TRUE(expected.is_protected);
  EXPECT_EQ(L"(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;WD)",
            expected.entries);
  bool has_dacl = false;
  test_support::Dacl given;
  ASSERT_TRUE(recorder.CallFor(fresh, &has_dacl, &given));
  ASSERT_TRUE(has_dacl);
  EXPECT_EQ(expected, given);
  if (test_support::PlatformStoresDirectoryDacls(scratch_.path())) {
    test_support::Dacl stored;
    ASSERT_TRUE(test_support::StoredDacl(fresh, &stored));
    EXPECT_EQ(expected, stored);
  }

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

  // A relative child is taken from the current directory; an empty or
  // relative parent contains nothing, wherever the current directory is.
  ScopedCurrentDirectory in_scratch(scratch_.path());
  EXPECT_TRUE(ContainsPath(scratch_.path(), FilePath(L"sub\\file")));
  const FilePath system_file(scratch_.path().Append(L"sub\\x.exe"));
  for (const wchar_t* parent : {L"", L".", L"sub\\..", L"\\", L"C:"}) {
    EXPECT_FALSE(ContainsPath(FilePath(parent), FilePath(L"sub")))
        << "\"" << parent << "\"";
    EXPECT_FALSE(ContainsPath(FilePath(parent), system_file))
        << "\"" << parent << "\"";
  }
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
