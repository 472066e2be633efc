// DeletePathLogged, and the parking names that DeleteFiles keeps in memory
// measured against the ones found on the disk.
#include <windows.h>

#include <string>
#include <vector>

#include "OspreySetup/setup_util.h"
#include "OspreySetup/uninstall/parking_names.h"
#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "tests/delete_files/delete_files_fixture.h"
#include "tests/support/directory_link.h"
#include "tests/support/log_lines.h"

namespace delete_files_test {
namespace {

using test_support::PathExists;
using test_support::ScratchDir;
using uninstall::DeletePathLogged;
using uninstall::ParkingNames;

// Runs DeletePathLogged with the log going to a file of its own; returns
// its messages.
std::vector<std::string> DeleteLogged(const FilePath& log,
                                      const FilePath& path, bool recursive,
                                      bool* result) {
  test_support::ScopedLogFile log_file(log);
  *result = DeletePathLogged(path, recursive);
  return LogMessages(log_file.Read());
}

void MakeEntry(const FilePath& path, const std::string& what) {
  if (what == "file" || what == "read-only file") {
    ASSERT_TRUE(test_support::WriteStringToFile(path, "x"));
    if (what == "read-only file")
      ASSERT_TRUE(::SetFileAttributesW(path.value().c_str(),
                                       FILE_ATTRIBUTE_READONLY));
  } else if (what == "empty directory") {
    ASSERT_TRUE(base::CreateDirectoryTree(path));
  } else if (what == "tree") {
    ASSERT_TRUE(base::CreateDirectoryTree(path.Append(L"a\\b")));
    ASSERT_TRUE(test_support::WriteStringToFile(path.Append(L"a\\b\\f"), "x"));
    ASSERT_TRUE(test_support::WriteStringToFile(path.Append(L"g"), "x"));
  }
}

TEST(DeletePathLoggedTest, DeletesAndLogsWhatFails) {
  const struct {
    const char* what;  // what the path is: see MakeEntry; "" for nothing
    bool recursive;
    bool result;
    bool gone;
    // "$P$" stands for the path.
    std::vector<std::string> log;
  } kCases[] = {
      {"file", false, true, true, {}},
      // The shell's delete takes it once the attribute is gone.
      {"read-only file", false, true, true,
       {"WARNING DeleteFile( $P$ ) failed with error : 5"}},
      {"empty directory", false, true, true, {}},
      {"tree", false, false, false, {}},
      // Nothing to delete counts as done.
      {"", false, true, true,
       {"WARNING DeleteFile( $P$ ) failed with error : 2"}},
      {"tree", true, true, true, {}},
      {"", true, true, true, {}},
  };
  ScratchDir scratch;
  int index = 0;
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(std::string(test_case.what) +
                 (test_case.recursive ? ", recursive" : ""));
    const FilePath path =
        scratch.path().Append(L"entry" + std::to_wstring(++index));
    MakeEntry(path, test_case.what);
    bool result = false;
    const std::vector<std::string> log = DeleteLogged(
        scratch.path().Append(L"log.txt"), path, test_case.recursive, &result);
    std::vector<std::string> expected;
    for (std::string line : test_case.log) {
      line.replace(line.find("$P$"), 3, Text(path.value()));
      expected.push_back(line);
    }
    EXPECT_EQ(test_case.result, result);
    EXPECT_EQ(test_case.gone, !PathExists(path));
    EXPECT_TRUE(LinesMatch(expected, log));
  }
}

TEST(DeletePathLoggedTest, RefusesPathsOfMaxPathOrMore) {
  ScratchDir scratch;
  std::wstring long_name = scratch.path().value() + L"\\";
  long_name.append(MAX_PATH - long_name.length(), L'a');
  bool result = true;
  for (bool recursive : {false, true}) {
    EXPECT_TRUE(LinesMatch({}, DeleteLogged(scratch.path().Append(L"log.txt"),
                                            FilePath(long_name), recursive,
                                            &result)));
    EXPECT_FALSE(result);
  }
}

// A link inside a tree is removed as a link, never entered: the directory
// it points at, outside the tree, keeps everything in it. Wine has no way
// to make a link itself; a Unix symbolic link, which it shows as a
// directory with a reparse point, stands in for one. Wine cannot remove
// such a link either: it and the directories above it stay, and the
// result says so.
TEST(DeletePathLoggedTest, TreeDeleteLeavesWhatALinkPointsAt) {
  ScratchDir scratch;
  const FilePath outside = scratch.path().Append(L"outside");
  const FilePath tree = scratch.path().Append(L"tree");
  MakeEntry(outside, "tree");
  MakeEntry(tree, "tree");
  const FilePath link = tree.Append(L"a\\link");
  test_support::DirectoryLink link_to_outside(link, outside);
  if (!link_to_outside.made())
    GTEST_SKIP() << "no way to make a symbolic link here";
  EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY |
                               FILE_ATTRIBUTE_REPARSE_POINT),
            ::GetFileAttributesW(link.value().c_str()));
  ASSERT_TRUE(PathExists(link.Append(L"g")));

  bool result = false;
  DeleteLogged(scratch.path().Append(L"log.txt"), tree, true, &result);
  const std::vector<std::wstring> kept = {L"a\\", L"a\\b\\", L"a\\b\\f",
                                          L"g"};
  EXPECT_EQ(kept, ListTree(outside));
  EXPECT_EQ(result, !PathExists(tree));
  if (PathExists(tree)) {
    const std::vector<std::wstring> left = {L"a\\", L"a\\link\\"};
    EXPECT_EQ(left, ListTree(tree));
  }
}

// A parking name chosen from memory is the one the disk probes find.
TEST(ParkingNamesTest, ChoosesTheNameTheDiskProbesChoose) {
  const struct {
    std::vector<const wchar_t*> taken;  // in the parking directory; a
                                        // trailing "\" makes a directory
    const wchar_t* source;              // a trailing "\" makes a directory
    const wchar_t* target;
  } kCases[] = {
      {{}, L"a.dat", L"~a_1.dat"},
      {{L"~a_1.dat", L"~a_2.dat"}, L"a.dat", L"~a_3.dat"},
      {{L"~A_1.DAT"}, L"a.dat", L"~a_2.dat"},
      {{L"~a_1.dat\\"}, L"a.dat", L"~a_2.dat"},
      // Numbers are assumed to have no gaps.
      {{L"~a_2.dat"}, L"a.dat", L"~a_3.dat"},
      {{L"~a_1.dat", L"~a_2.dat", L"~a_4.dat"}, L"a.dat", L"~a_5.dat"},
      {{L"~a_1.dat", L"~a_2.dat", L"~a_3.dat", L"~a_5.dat"}, L"a.dat",
       L"~a_4.dat"},
      {{L"~a_1"}, L"a", L"~a_2"},
      {{}, L"a.tar.gz", L"~a_1.tar.gz"},
      {{L"~data.v1_1\\"}, L"data.v1\\", L"~data.v1_2"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.target);
    ScratchDir scratch;
    const FilePath parking = scratch.path().Append(L"park");
    ASSERT_TRUE(base::CreateDirectoryTree(parking));
    for (const wchar_t* name : test_case.taken) MakeEntry(
        parking.Append(name), name[wcslen(name) - 1] == L'\\'
                                  ? "empty directory"
                                  : "file");
    std::wstring source_name = test_case.source;
    const bool source_is_dir = source_name[source_name.length() - 1] == L'\\';
    if (source_is_dir) source_name.erase(source_name.length() - 1);
    const FilePath source = scratch.path().Append(L"src").Append(source_name);
    ASSERT_TRUE(base::CreateDirectoryTree(source.DirName()));
    MakeEntry(source, source_is_dir ? "empty directory" : "file");

    FilePath on_disk;
    bool on_disk_is_dir = false;
    ASSERT_TRUE(
        setup::MakeRemoveTarget(source, parking, &on_disk, &on_disk_is_dir));
    ParkingNames names;
    FilePath in_memory;
    bool is_dir = !on_disk_is_dir;
    ASSERT_TRUE(names.MakeRemoveTarget(source, parking, &in_memory, &is_dir));
    EXPECT_EQ(parking.Append(test_case.target), in_memory);
    EXPECT_EQ(on_disk, in_memory);
    EXPECT_EQ(on_disk_is_dir, is_dir);
  }
}

// Where the source's root differs from the parking directory's, as
// written, the source is parked beside itself; a missing source has no
// parking name.
TEST(ParkingNamesTest, ParksBesideTheSourceOnAnotherRoot) {
  ScratchDir scratch;
  const FilePath source = scratch.path().Append(L"a.dat");
  MakeEntry(source, "file");
  MakeEntry(scratch.path().Append(L"~a_1.dat"), "file");
  std::wstring lower_case_drive = scratch.path().value();
  lower_case_drive[0] = towlower(lower_case_drive[0]);
  ParkingNames names;
  FilePath target;
  bool is_dir = true;
  for (const FilePath& parking :
       {FilePath(L"D:\\park"), FilePath(lower_case_drive).Append(L"park"),
        FilePath()}) {
    SCOPED_TRACE(parking.value());
    ASSERT_TRUE(names.MakeRemoveTarget(source, parking, &target, &is_dir));
    EXPECT_EQ(scratch.path().Append(L"~a_2.dat"), target);
    EXPECT_FALSE(is_dir);
  }
  EXPECT_FALSE(names.MakeRemoveTarget(scratch.path().Append(L"missing.dat"),
                                      FilePath(), &target, &is_dir));
}

// The names in memory follow what the caller reports: a name moved in is
// taken, a name deleted is free again unless it lingers, and a directory
// removed is listed anew.
TEST(ParkingNamesTest, FollowsTheChangesItIsTold) {
  ScratchDir scratch;
  const FilePath parking = scratch.path().Append(L"park");
  ASSERT_TRUE(base::CreateDirectoryTree(parking));
  const FilePath source = scratch.path().Append(L"a.dat");
  ParkingNames names;
  auto next_target = [&]() {
    MakeEntry(source, "file");
    FilePath target;
    bool is_dir = false;
    EXPECT_TRUE(names.MakeRemoveTarget(source, parking, &target, &is_dir));
    FilePath on_disk;
    EXPECT_TRUE(setup::MakeRemoveTarget(source, parking, &on_disk, &is_dir));
    EXPECT_EQ(on_disk, target);
    return target.BaseName().value();
  };
  auto park = [&](const FilePath& target) {
    EXPECT_TRUE(::MoveFileW(source.value().c_str(), target.value().c_str()));
    names.Removed(source);
    names.Added(target);
  };

  EXPECT_EQ(L"~a_1.dat", next_target());
  park(parking.Append(L"~a_1.dat"));
  EXPECT_EQ(L"~a_2.dat", next_target());
  park(parking.Append(L"~a_2.dat"));
  EXPECT_EQ(L"~a_3.dat", next_target());

  // Deleted and gone: free again.
  const FilePath second = parking.Append(L"~a_2.dat");
  ASSERT_TRUE(::DeleteFileW(second.value().c_str()));
  names.Removed(second);
  EXPECT_EQ(L"~a_2.dat", next_target());
  park(second);

  // Deleted while another handle keeps it: the name stays until it is
  // closed, here as on the disk.
  const FilePath first = parking.Append(L"~a_1.dat");
  {
    base::win::ScopedHandle open(::CreateFileW(
        first.value().c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
        OPEN_EXISTING, 0, NULL));
    ASSERT_TRUE(open.IsValid());
    ASSERT_TRUE(::DeleteFileW(first.value().c_str()));
    names.Removed(first);
    next_target();
  }

  // A directory deleted and made again is listed again.
  const FilePath sub = parking.Append(L"sub");
  ASSERT_TRUE(base::CreateDirectoryTree(sub));
  FilePath target;
  bool is_dir = false;
  ASSERT_TRUE(names.MakeRemoveTarget(source, sub, &target, &is_dir));
  EXPECT_EQ(L"~a_1.dat", target.BaseName().value());
  ASSERT_TRUE(::RemoveDirectoryW(sub.value().c_str()));
  names.Removed(sub);
  ASSERT_TRUE(base::CreateDirectoryTree(sub));
  MakeEntry(sub.Append(L"~a_1.dat"), "file");
  ASSERT_TRUE(names.MakeRemoveTarget(source, sub, &target, &is_dir));
  EXPECT_EQ(L"~a_2.dat", target.BaseName().value());
}

}  // namespace
}  // namespace delete_files_test
