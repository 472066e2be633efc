/*
 * Tests PathService lookups against the system calls each key is expected to match: shell folder
 * paths, the Windows and system directories, the executable's location and the temporary
 * directory. It also checks that answers are cached except for DIR_CURRENT, that unknown keys fail
 * without touching the output, and that Override replaces a key's answer. Concurrent first lookups
 * must agree, which is why that test must run before anything fills the cache.
 */
#include "base/path_service.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "base/base_paths.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/win/windows_version.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/scoped_environment.h"

namespace base {
namespace {

using test_support::ScratchDir;

// Reference value taken from the shell's current folder path; a failure is recorded, and the
// returned path is then empty.
FilePath FolderPath(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  EXPECT_EQ(S_OK, ::SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT,
                                     buffer));
  return FilePath(buffer);
}

// Wraps the calls that fill a caller's buffer, such as GetWindowsDirectoryW, passing MAX_PATH as
// the buffer length.
FilePath FromCall(UINT(WINAPI* get)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH];
  get(buffer, MAX_PATH);
  return FilePath(buffer);
}

// First in this file, so that the threads find nothing cached yet.
TEST(PathServiceTest, ConcurrentCallersAgree) {
  struct Worker {
    static DWORD WINAPI Run(void* param) {
      // Each thread writes only its own row of results, so the threads share nothing but
      // PathService itself.
      FilePath* results = static_cast<FilePath*>(param);
      PathService::Get(DIR_LOCAL_APP_DATA, &results[0]);
      PathService::Get(DIR_EXE_GRANDPARENT, &results[1]);
      return 0;
    }
  };
  const int kThreads = 8;
  FilePath results[kThreads][2];
  win::ScopedHandle threads[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i].Set(::CreateThread(NULL, 0, &Worker::Run, results[i], 0, NULL));
    ASSERT_TRUE(threads[i].IsValid());
  }
  for (int i = 0; i < kThreads; ++i)
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(threads[i].Get(), 60000));
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(FolderPath(CSIDL_LOCAL_APPDATA), results[i][0]);
    // Three DirName calls from the executable's path; for example, C:\a\b\c\test.exe gives C:\a.
    EXPECT_EQ(FilePath(test_support::ExePath()).DirName().DirName().DirName(),
              results[i][1]);
  }
}

TEST(PathServiceTest, KeysAnswerFromTheirSources) {
  FilePath temp;
  ASSERT_TRUE(GetTempDir(&temp));
  const FilePath exe(test_support::ExePath());
  // LocalLow is expected beside the roaming folder: ...\AppData\Roaming becomes
  // ...\AppData\LocalLow.
  const FilePath app_data = FolderPath(CSIDL_APPDATA);
  // Under WOW64 the x86 Program Files folder is a separate folder; otherwise both Program Files
  // keys expect the same one.
  const bool wow64 =
      win::OSInfo::GetInstance()->wow64_status() == win::WOW64_ENABLED;

  const struct {
    int key;
    FilePath expected;
  } kCases[] = {
      {FILE_EXE, exe},
      // Everything is linked into the executable.
      {FILE_MODULE, exe},
      {DIR_EXE, exe.DirName()},
      {DIR_MODULE, exe.DirName()},
      {DIR_EXE_GRANDPARENT, exe.DirName().DirName().DirName()},
      {DIR_TEMP, temp},
      {DIR_WINDOWS, FromCall(&::GetWindowsDirectoryW)},
      {DIR_SYSTEM, FromCall(&::GetSystemDirectoryW)},
      {DIR_PROGRAM_FILES, FolderPath(CSIDL_PROGRAM_FILES)},
      {DIR_PROGRAM_FILES_X86,
       FolderPath(wow64 ? CSIDL_PROGRAM_FILESX86 : CSIDL_PROGRAM_FILES)},
      {DIR_COMMON_PROGRAMS, FolderPath(CSIDL_COMMON_PROGRAMS)},
      {DIR_PROGRAMS, FolderPath(CSIDL_PROGRAMS)},
      {DIR_APP_DATA, app_data},
      {DIR_PROFILE, FolderPath(CSIDL_PROFILE)},
      {DIR_LOCAL_APP_DATA_LOW, app_data.DirName().Append(L"LocalLow")},
      {DIR_LOCAL_APP_DATA, FolderPath(CSIDL_LOCAL_APPDATA)},
  };
  ASSERT_GE(win::GetVersion(), win::VERSION_VISTA)
      << "LocalLow exists from Vista on";
  for (const auto& c : kCases) {
    FilePath path;
    EXPECT_TRUE(PathService::Get(c.key, &path)) << "key " << c.key;
    EXPECT_EQ(c.expected, path) << "key " << c.key;
    // Stops two empty paths from comparing equal and passing.
    EXPECT_FALSE(c.expected.empty()) << "key " << c.key;
  }
}

TEST(PathServiceTest, UnknownKeysLeaveThePathAlone) {
  // Keys the service is expected not to know; each Get must fail and leave the preset value in
  // place.
  for (int key : {0, -3, 8, 99, 100, 112, 1000}) {
    FilePath path(L"untouched");
    EXPECT_FALSE(PathService::Get(key, &path)) << "key " << key;
    EXPECT_EQ(L"untouched", path.value()) << "key " << key;
  }
}

// The current directory is read on every call; every other key keeps the
// answer it gave first.
TEST(PathServiceTest, OnlyTheCurrentDirectoryIsReadAgain) {
  ScratchDir first;
  ScratchDir second;
  // Restored at the end, before the scratch directories are destroyed, so neither one is the
  // current directory when it is removed.
  wchar_t saved_directory[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved_directory);

  FilePath temp_before;
  // Read before the environment changes, so this is the cached answer that the later lookup must
  // repeat.
  ASSERT_TRUE(PathService::Get(DIR_TEMP, &temp_before));

  FilePath current;
  ASSERT_TRUE(::SetCurrentDirectoryW(first.path().value().c_str()));
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_EQ(first.path(), current);
  ASSERT_TRUE(::SetCurrentDirectoryW(second.path().value().c_str()));
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_EQ(second.path(), current);

  // Point the temporary directory elsewhere: the system now answers
  // differently, the path service does not.
  test_support::ScopedTempVariables temp(second.path().value());
  FilePath system_temp;
  // Confirms that the system does see the new temporary directory, so an unchanged DIR_TEMP below
  // must come from the cache.
  ASSERT_TRUE(GetTempDir(&system_temp));
  EXPECT_EQ(second.path(), system_temp);
  FilePath temp_after;
  ASSERT_TRUE(PathService::Get(DIR_TEMP, &temp_after));
  EXPECT_EQ(temp_before, temp_after);

  ::SetCurrentDirectoryW(saved_directory);
}

TEST(PathServiceTest, CurrentDirectoryHasNoTrailingSeparatorExceptAtRoot) {
  wchar_t saved_directory[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved_directory);
  FilePath windows;
  ASSERT_TRUE(PathService::Get(DIR_WINDOWS, &windows));
  // Parent of the Windows directory; for example, C:\Windows gives C:\, which is three characters
  // long.
  const FilePath root = windows.DirName();

  ASSERT_TRUE(::SetCurrentDirectoryW(root.value().c_str()));
  FilePath current;
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_EQ(root, current);
  EXPECT_EQ(3u, current.value().length()) << current.value();

  // Even when the directory is set with a trailing backslash, the answer must be the Windows path
  // without it.
  ASSERT_TRUE(::SetCurrentDirectoryW((windows.value() + L"\\").c_str()));
  ASSERT_TRUE(PathService::Get(DIR_CURRENT, &current));
  EXPECT_EQ(windows, current);
  ::SetCurrentDirectoryW(saved_directory);
}

TEST(PathServiceTest, OverrideAnswersInsteadOfTheProvider) {
  // The replacement need not exist; Override stores it, and Get then returns it in place of the
  // provider's answer.
  const FilePath replacement(L"C:\\lumo\\internet cache");
  EXPECT_TRUE(PathService::Override(DIR_INTERNET_CACHE, replacement));
  FilePath path;
  ASSERT_TRUE(PathService::Get(DIR_INTERNET_CACHE, &path));
  EXPECT_EQ(replacement, path);
  // The current directory cannot be fixed.
  EXPECT_FALSE(PathService::Override(DIR_CURRENT, replacement));
}

}  // namespace
}  // namespace base
