#include "OspreySetup/setup_util.h"

#include <windows.h>
#include <shlobj.h>

#include <stdlib.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "tests/support/directory_acl.h"
#include "tests/support/files.h"
#include "tests/support/import_slot.h"
#include "tests/support/log_lines.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/support/scoped_environment.h"

// The import slot through which the program asks for shell folders.
extern "C" void* lumo_test_imp_sh_get_folder_path
    asm("__imp__SHGetFolderPathW@20");

namespace setup {
namespace {

using base::FilePath;
using test_support::DirectoryExists;
using test_support::PathExists;
using test_support::ReadFileToString;
using test_support::ScopedCurrentDirectory;
using test_support::ScopedTempVariables;
using test_support::ScratchDir;
using test_support::WriteStringToFile;

FilePath AppData() {
  FilePath app_data;
  EXPECT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &app_data));
  return app_data;
}

FilePath TempDir() {
  FilePath temp;
  EXPECT_TRUE(base::GetTempDir(&temp));
  return temp;
}

// "lumo_setup_<n>" with n a decimal number below 32767.
bool IsNumberedName(const FilePath& path, const std::wstring& prefix) {
  const std::wstring name = path.BaseName().value();
  if (name.compare(0, prefix.length(), prefix) != 0) return false;
  int number = -1;
  return base::StringToInt(base::WideToASCII(name.substr(prefix.length())),
                           &number) &&
         number >= 0 && number < 32767;
}

std::wstring ContextWString(const char* key) {
  std::wstring value;
  GetContextWString(key, &value);
  return value;
}

bool ContextHasWString(const char* key) {
  std::wstring value;
  return GetContextWString(key, &value);
}

// InitSetupPaths works on the real application-data folder of the test
// prefix. A "Kestrel" folder found there is moved aside for the test and put
// back afterwards; whatever the test makes is removed.
class InitSetupPathsTest : public testing::Test {
 protected:
  void SetUp() override {
    exit_manager_.reset(new base::AtExitManager);
    kestrel_ = AppData().Append(L"Kestrel");
    saved_ = AppData().Append(L"Kestrel.lumo_test_saved");
    ASSERT_FALSE(PathExists(saved_)) << saved_.value();
    if (PathExists(kestrel_)) {
      ASSERT_TRUE(::MoveFileW(kestrel_.value().c_str(),
                              saved_.value().c_str()));
      moved_aside_ = true;
    }
  }
  void TearDown() override {
    base::DeletePath(kestrel_, true);
    if (moved_aside_)
      ::MoveFileW(saved_.value().c_str(), kestrel_.value().c_str());
    exit_manager_.reset();
  }

  // The setup context and the path service made during a test go with it.
  std::unique_ptr<base::AtExitManager> exit_manager_;
  FilePath kestrel_;
  FilePath saved_;
  bool moved_aside_ = false;
};

TEST_F(InitSetupPathsTest, CreatesAndPublishesTheDirectories) {
  InitSetupPaths();

  const FilePath app_data = AppData();
  FilePath system_dir;
  ASSERT_TRUE(base::PathService::Get(base::DIR_SYSTEM, &system_dir));
  EXPECT_EQ(app_data.value(), ContextWString("AppdataPath"));
  EXPECT_EQ(app_data.Append(L"Kestrel\\Logs").value(),
            ContextWString("LogPath"));
  EXPECT_EQ(app_data.Append(L"Kestrel\\Lumo\\STemp").value(),
            ContextWString("SetupTempPath"));
  EXPECT_EQ(system_dir.value(), ContextWString("SystemPath"));
  int32_t created = 0;
  EXPECT_FALSE(SetupContext::GetInstance()->GetInt("HasCreateWindowsTemp",
                                                   &created));

  EXPECT_TRUE(DirectoryExists(app_data.Append(L"Kestrel\\Logs")));
  EXPECT_TRUE(DirectoryExists(app_data.Append(L"Kestrel\\Lumo\\STemp")));

  // A second run finds everything in place and keeps what is inside.
  const FilePath kept = app_data.Append(L"Kestrel\\Lumo\\STemp\\kept.txt");
  ASSERT_TRUE(WriteStringToFile(kept, "x"));
  InitSetupPaths();
  EXPECT_TRUE(PathExists(kept));
}

TEST_F(InitSetupPathsTest, FilesInThePlaceOfTheDirectoriesAreReplaced) {
  ASSERT_TRUE(base::CreateDirectoryTree(kestrel_.Append(L"Lumo")));
  const FilePath stemp = kestrel_.Append(L"Lumo\\STemp");
  const FilePath logs = kestrel_.Append(L"Logs");
  ASSERT_TRUE(WriteStringToFile(stemp, "in the way"));
  ASSERT_TRUE(WriteStringToFile(logs, "in the way"));

  InitSetupPaths();

  EXPECT_TRUE(DirectoryExists(stemp));
  EXPECT_TRUE(DirectoryExists(logs));
  EXPECT_EQ(stemp.value(), ContextWString("SetupTempPath"));
}

TEST_F(InitSetupPathsTest, FallsBackToTheSystemTemporaryDirectory) {
  // "Kestrel\Lumo" is a file, so "STemp" cannot be made below it.
  ASSERT_TRUE(::CreateDirectoryW(kestrel_.value().c_str(), NULL));
  ASSERT_TRUE(WriteStringToFile(kestrel_.Append(L"Lumo"), "blocker"));

  InitSetupPaths();

  const FilePath fallback(ContextWString("SetupTempPath"));
  EXPECT_TRUE(DirectoryExists(fallback)) << fallback.value();
  EXPECT_EQ(TempDir(), fallback.DirName());
  EXPECT_TRUE(IsNumberedName(fallback, L"lumo_setup_temp"))
      << fallback.value();
  int32_t created = 0;
  EXPECT_TRUE(SetupContext::GetInstance()->GetInt("HasCreateWindowsTemp",
                                                  &created));
  EXPECT_EQ(1, created);
  EXPECT_TRUE(ContextHasWString("SystemPath"));
  // The blocker is a file the user may care about: it stays.
  EXPECT_TRUE(PathExists(kestrel_.Append(L"Lumo")));
  EXPECT_FALSE(DirectoryExists(kestrel_.Append(L"Lumo")));

  base::DeletePath(fallback, true);
}

TEST_F(InitSetupPathsTest, NoTemporaryDirectoryAtAllIsLoggedInGbk) {
  ASSERT_TRUE(::CreateDirectoryW(kestrel_.value().c_str(), NULL));
  ASSERT_TRUE(WriteStringToFile(kestrel_.Append(L"Lumo"), "blocker"));
  ScratchDir scratch;
  const FilePath log_file = scratch.path().Append(L"setup_paths.log");
  logging::InitLogging(log_file.value().c_str(),
                       logging::APPEND_TO_OLD_LOG_FILE);
  {
    // The fallback is made in a temporary directory that does not exist.
    ScopedTempVariables temp(scratch.path().Append(L"missing").value());
    InitSetupPaths();
  }

  EXPECT_TRUE(ContextHasWString("AppdataPath"));
  EXPECT_TRUE(ContextHasWString("LogPath"));
  EXPECT_FALSE(ContextHasWString("SetupTempPath"));
  EXPECT_FALSE(ContextHasWString("SystemPath"));
  int32_t created = 0;
  EXPECT_FALSE(SetupContext::GetInstance()->GetInt("HasCreateWindowsTemp",
                                                   &created));

  // Release the log file before reading it back.
  test_support::ResetLogFile();
  std::string log;
  ASSERT_TRUE(ReadFileToString(log_file, &log));
  const std::string gbk =
      base::WideToCodePage(L"创建windows的临时目录失败", 936);
  // In GBK, "创" is 0xB4 0xB4.
  ASSERT_EQ("\xB4\xB4", gbk.substr(0, 2));
  const size_t at = log.find(gbk);
  ASSERT_NE(std::string::npos, at) << log;
  const size_t line_start = log.rfind('\n', at) + 1;  // npos + 1 == 0
  EXPECT_NE(std::string::npos,
            log.substr(line_start, at - line_start).find(":ERROR:"))
      << log.substr(line_start);
}

// Makes the lookup of the roaming application-data folder fail while it
// lives; other folders are found as usual.
class NoAppDataFolder {
 public:
  NoAppDataFolder()
      : slot_(&lumo_test_imp_sh_get_folder_path, &Hook, &real_) {}

 private:
  typedef HRESULT(WINAPI* GetFolderPathFunction)(HWND, int, HANDLE, DWORD,
                                                  LPWSTR);
  static HRESULT WINAPI Hook(HWND window, int folder, HANDLE token,
                             DWORD flags, LPWSTR path) {
    if ((folder & ~CSIDL_FLAG_MASK) == CSIDL_APPDATA) return E_FAIL;
    return real_(window, folder, token, flags, path);
  }

  test_support::ScopedImportSlot slot_;
  static inline GetFolderPathFunction real_ = NULL;
};


TEST_F(InitSetupPathsTest, UnknownAppDataFolderLeavesTheCurrentDirectoryAlone) {
  // A fresh path service, which has not looked the folder up yet.
  exit_manager_.reset();
  exit_manager_.reset(new base::AtExitManager);
  ScratchDir current;
  ScratchDir logs;
  const FilePath earlier_log = logs.path().Append(L"earlier.log");
  logging::InitLogging(earlier_log.value().c_str(),
                       logging::APPEND_TO_OLD_LOG_FILE);
  {
    ScopedCurrentDirectory in_scratch(current.path());
    NoAppDataFolder no_app_data;
    InitSetupPaths();
    InitUninstallLog();
    LOG(INFO) << "after the log set-up";
  }

  // Nothing was made or deleted relative to the current directory: no
  // "Kestrel" folders, no log file there.
  EXPECT_TRUE(base::IsDirectoryEmpty(current.path()));
  EXPECT_FALSE(ContextHasWString("AppdataPath"));
  EXPECT_FALSE(ContextHasWString("LogPath"));
  // The setup temporary directory is the fallback in the system temporary
  // directory.
  const FilePath fallback(ContextWString("SetupTempPath"));
  EXPECT_TRUE(fallback.IsAbsolute()) << fallback.value();
  EXPECT_EQ(TempDir(), fallback.DirName());
  EXPECT_TRUE(IsNumberedName(fallback, L"lumo_setup_temp")) << fallback.value();
  EXPECT_TRUE(DirectoryExists(fallback));
  int32_t created = 0;
  EXPECT_TRUE(SetupContext::GetInstance()->GetInt("HasCreateWindowsTemp",
                                                  &created));
  EXPECT_EQ(1, created);
  EXPECT_TRUE(ContextHasWString("SystemPath"));

  // The log stayed where it was.
  test_support::ResetLogFile();
  std::string log;
  ASSERT_TRUE(ReadFileToString(earlier_log, &log));
  EXPECT_NE(std::string::npos, log.find("] after the log set-up")) << log;
  base::DeletePath(fallback, true);
}

TEST(InitUninstallLogTest, AppendsToTheLogWithAllHeaderFields) {
  base::AtExitManager exit_manager;
  ScratchDir scratch;
  SetContextWString("LogPath", scratch.path().value());
  const FilePath log_file = scratch.path().Append(L"lumo_uninstall.log");
  ASSERT_TRUE(WriteStringToFile(log_file, "an older run\n"));

  InitUninstallLog();
  LOG(INFO) << "uninstall log marker";
  const int line = __LINE__ - 1;

  // Point logging elsewhere so the file can be read and deleted.
  test_support::ResetLogFile();
  std::string log;
  ASSERT_TRUE(ReadFileToString(log_file, &log));
  EXPECT_EQ(0u, log.find("an older run\n")) << "the old log was not kept";

  const size_t marker = log.find("] uninstall log marker\n");
  ASSERT_NE(std::string::npos, marker) << log;
  const size_t start = log.rfind('[', marker);
  ASSERT_NE(std::string::npos, start);
  const std::string header = log.substr(start + 1, marker - start - 1);
  // pid:tid:MMDD/hhmmss:tick:INFO:file(line)
  std::vector<std::string> fields;
  base::SplitString(header, ':', &fields);
  ASSERT_EQ(6u, fields.size()) << header;
  EXPECT_EQ(base::IntToString(::GetCurrentProcessId()), fields[0]);
  EXPECT_EQ(base::IntToString(::GetCurrentThreadId()), fields[1]);
  EXPECT_EQ(11u, fields[2].size()) << fields[2];
  EXPECT_EQ('/', fields[2][4]) << fields[2];
  int64_t tick = 0;
  EXPECT_TRUE(base::StringToInt64(fields[3], &tick)) << fields[3];
  EXPECT_EQ("INFO", fields[4]);
  EXPECT_EQ("setup_util_test.cc(" + base::IntToString(line) + ")", fields[5]);
}

// The probe of CreateUninstallTempDir, replaced to act like another process
// that takes a name between the probe and the creation.
std::vector<FilePath> g_probed;
int g_names_to_steal = 0;

bool StealingProbe(const FilePath& path) {
  g_probed.push_back(path);
  if (g_names_to_steal > 0) {
    --g_names_to_steal;
    // Someone else's directory, with something of theirs inside.
    ::CreateDirectoryW(path.value().c_str(), NULL);
    WriteStringToFile(path.Append(L"planted.exe"), "not ours");
  }
  return false;  // "not there" at the time of the probe
}

class CreateUninstallTempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    g_probed.clear();
    g_names_to_steal = 0;
  }
  void TearDown() override {
    for (const FilePath& path : g_probed) base::DeletePath(path, true);
  }
};

TEST_F(CreateUninstallTempDirTest, CreatesANewNumberedProtectedDirectory) {
  test_support::CreateDirectoryRecorder recorder;
  FilePath path;
  ASSERT_TRUE(CreateUninstallTempDir(&path));
  g_probed.push_back(path);  // for the clean-up
  EXPECT_EQ(TempDir(), path.DirName());
  EXPECT_TRUE(IsNumberedName(path, L"lumo_setup_")) << path.value();
  EXPECT_TRUE(DirectoryExists(path));
  EXPECT_TRUE(base::IsDirectoryEmpty(path));

  // The elevated copy runs from here: the directory gets the protected
  // access list, not the temporary directory's.
  const test_support::Dacl expected =
      test_support::DaclFromString(base::kProtectedDirectorySddl);
  bool has_dacl = false;
  test_support::Dacl given;
  ASSERT_TRUE(recorder.CallFor(path, &has_dacl, &given));
  ASSERT_TRUE(has_dacl);
  EXPECT_EQ(expected, given);
  if (test_support::PlatformStoresDirectoryDacls(TempDir())) {
    test_support::Dacl stored;
    ASSERT_TRUE(test_support::StoredDacl(path, &stored));
    EXPECT_EQ(expected, stored);
  }
}

TEST_F(CreateUninstallTempDirTest, NeverReturnsADirectoryItDidNotMake) {
  g_names_to_steal = 3;
  FilePath path;
  ASSERT_TRUE(internal::CreateUninstallTempDirWithProbe(&StealingProbe, &path));
  // The first three names were taken after the probe; the fourth is ours.
  ASSERT_EQ(4u, g_probed.size());
  EXPECT_EQ(g_probed[3], path);
  EXPECT_TRUE(base::IsDirectoryEmpty(path));
  for (size_t i = 0; i < 3; ++i) {
    if (g_probed[i] == path) continue;  // the generator repeated a number
    EXPECT_TRUE(PathExists(g_probed[i].Append(L"planted.exe")));
  }
}

TEST_F(CreateUninstallTempDirTest, GivesUpAfterFiftyNames) {
  g_names_to_steal = 1000;
  FilePath path(L"untouched");
  EXPECT_FALSE(
      internal::CreateUninstallTempDirWithProbe(&StealingProbe, &path));
  EXPECT_EQ(50u, g_probed.size());
  EXPECT_EQ(L"untouched", path.value());
  for (const FilePath& probed : g_probed)
    EXPECT_TRUE(IsNumberedName(probed, L"lumo_setup_")) << probed.value();
}

TEST_F(CreateUninstallTempDirTest, NamesThatExistAreNeverUsed) {
  // Seeding the generator as the function does gives the names it will
  // try; all of them exist already.
  const FilePath temp = TempDir();
  for (int round = 0; round < 5; ++round) {
    const time_t now = time(NULL);
    srand(static_cast<unsigned int>(now));
    for (int i = 0; i < 50; ++i) {
      const FilePath name = temp.Append(
          L"lumo_setup_" + base::IntToWString(rand() % 32767));
      if (::CreateDirectoryW(name.value().c_str(), NULL))
        g_probed.push_back(name);  // ours to clean up
    }
    FilePath path(L"untouched");
    const bool created = CreateUninstallTempDir(&path);
    if (created) g_probed.push_back(path);
    if (time(NULL) != now) continue;  // seeded with another second: again
    EXPECT_FALSE(created) << path.value();
    EXPECT_EQ(L"untouched", path.value());
    return;
  }
  FAIL() << "the clock moved on during every round";
}

TEST(CreateWindowsTempDirTest, CreatesTheLongFormOfANewDirectory) {
  ScratchDir scratch;
  const FilePath long_parent = scratch.path().Append(L"a long folder name");
  ASSERT_TRUE(base::CreateDirectoryTree(long_parent));
  wchar_t short_parent[MAX_PATH] = {};
  ASSERT_GT(::GetShortPathNameW(long_parent.value().c_str(), short_parent,
                                MAX_PATH),
            0u);
  ASSERT_NE(long_parent.value(), std::wstring(short_parent))
      << "no short names on this volume";

  // The temporary path given in its short form comes back in its long form.
  ScopedTempVariables temp(std::wstring(short_parent) + L"\\");
  FilePath path;
  ASSERT_TRUE(CreateWindowsTempDir(L"lumo_test_prefix", &path));
  EXPECT_TRUE(DirectoryExists(path));
  EXPECT_EQ(long_parent, path.DirName());
  EXPECT_TRUE(IsNumberedName(path, L"lumo_test_prefix")) << path.value();
}

TEST(CreateWindowsTempDirTest, FailsWhenTheTemporaryPathIsMissing) {
  ScratchDir scratch;
  ScopedTempVariables temp(scratch.path().Append(L"missing\\").value());
  FilePath path(L"untouched");
  EXPECT_FALSE(CreateWindowsTempDir(L"lumo_setup_temp", &path));
  EXPECT_EQ(L"untouched", path.value());
}

// D: is a second drive of the test prefix (tests/wine/prefix.sh).
bool HaveDriveD() {
  return DirectoryExists(FilePath(L"D:\\"));
}

TEST(GetRemoveFileTempDirTest, StaysOnTheInstallDirectorysRoot) {
  ASSERT_TRUE(HaveDriveD()) << "the test prefix has no D: drive; recreate it";
  const FilePath temp = TempDir();
  ASSERT_EQ(L'C', temp.value()[0]) << temp.value();
  std::wstring lower_case_install = L"c:\\Program Files\\Lumo";

  const struct {
    const wchar_t* install_dir;
    FilePath expected_parent;
  } kCases[] = {
      // Another drive: park inside the install directory itself.
      {L"D:\\Lumo", FilePath(L"D:\\Lumo")},
      {L"D:\\", FilePath(L"D:\\")},
      // The temporary directory's drive, whatever the letter's case.
      {L"C:\\Program Files\\Lumo", temp},
      {lower_case_install.c_str(), temp},
  };
  for (const auto& c : kCases) {
    FilePath path;
    ASSERT_TRUE(GetRemoveFileTempDir(FilePath(c.install_dir), &path))
        << c.install_dir;
    EXPECT_EQ(c.expected_parent, path.DirName()) << c.install_dir;
    EXPECT_TRUE(IsNumberedName(path, L"lumo_setup_")) << path.value();
    EXPECT_FALSE(PathProbe(path)) << "not created: " << path.value();
  }
}

TEST(GetRemoveFileTempDirTest, NeedsARootedInstallDirectory) {
  FilePath path(L"untouched");
  EXPECT_FALSE(GetRemoveFileTempDir(FilePath(L"relative\\Lumo"), &path));
  EXPECT_FALSE(GetRemoveFileTempDir(FilePath(L""), &path));
  EXPECT_EQ(L"untouched", path.value());
}

class MakeRemoveTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    source_dir_ = scratch_.path().Append(L"install");
    park_dir_ = scratch_.path().Append(L"park");
    ASSERT_TRUE(base::CreateDirectoryTree(source_dir_));
    ASSERT_TRUE(base::CreateDirectoryTree(park_dir_));
  }

  ScratchDir scratch_;
  FilePath source_dir_;
  FilePath park_dir_;
};

TEST_F(MakeRemoveTargetTest, FirstFreeNumberInTheParkingDirectory) {
  const struct {
    const wchar_t* source;   // created in source_dir_ (a trailing "\" makes
                             // it a directory)
    std::vector<const wchar_t*> taken;  // already in park_dir_
    const wchar_t* expected;  // in park_dir_
    bool is_dir;
  } kCases[] = {
      {L"a.dat", {L"~a_1.dat", L"~a_2.dat"}, L"~a_3.dat", false},
      {L"b.dat", {}, L"~b_1.dat", false},
      {L"data\\", {}, L"~data_1", true},
      {L"data.old\\", {L"~data.old_1"}, L"~data.old_2", true},
      {L"archive.tar.gz", {}, L"~archive_1.tar.gz", false},
      {L"noext", {L"~noext_1"}, L"~noext_2", false},
      // Another stem's numbers do not count.
      {L"c.dll", {L"~c_1.dat"}, L"~c_1.dll", false},
  };
  for (const auto& c : kCases) {
    std::wstring name(c.source);
    const bool make_dir = name.back() == L'\\';
    if (make_dir) name.pop_back();
    const FilePath source = source_dir_.Append(name);
    if (make_dir) {
      ASSERT_TRUE(base::CreateDirectoryTree(source));
    } else {
      ASSERT_TRUE(WriteStringToFile(source, "x"));
    }
    for (const wchar_t* taken : c.taken)
      ASSERT_TRUE(WriteStringToFile(park_dir_.Append(taken), "x"));

    FilePath target;
    bool is_dir = !c.is_dir;
    ASSERT_TRUE(MakeRemoveTarget(source, park_dir_, &target, &is_dir))
        << c.source;
    EXPECT_EQ(park_dir_.Append(c.expected), target) << c.source;
    EXPECT_EQ(c.is_dir, is_dir) << c.source;
  }
}

TEST_F(MakeRemoveTargetTest, ManyTakenNumbers) {
  const FilePath source = source_dir_.Append(L"busy.dll");
  ASSERT_TRUE(WriteStringToFile(source, "x"));
  for (int n = 1; n <= 37; ++n) {
    ASSERT_TRUE(WriteStringToFile(
        park_dir_.Append(L"~busy_" + base::IntToWString(n) + L".dll"), "x"));
  }
  FilePath target;
  bool is_dir = true;
  ASSERT_TRUE(MakeRemoveTarget(source, park_dir_, &target, &is_dir));
  EXPECT_EQ(park_dir_.Append(L"~busy_38.dll"), target);
  EXPECT_FALSE(is_dir);
}

TEST_F(MakeRemoveTargetTest, ParksBesideTheSourceUnlessTheRootIsTheSame) {
  ASSERT_TRUE(HaveDriveD()) << "the test prefix has no D: drive; recreate it";
  ScratchDir scratch_on_c;
  const FilePath d_dir(L"D:\\lumo_park_test_" +
                       base::IntToWString(::GetCurrentProcessId()));
  ASSERT_TRUE(base::CreateDirectoryTree(d_dir));
  const FilePath on_d = d_dir.Append(L"a.dat");
  ASSERT_TRUE(WriteStringToFile(on_d, "x"));
  const FilePath on_c = source_dir_.Append(L"a.dat");
  ASSERT_TRUE(WriteStringToFile(on_c, "x"));
  // The same folder on C:, named with a lower-case drive letter.
  std::wstring lower_park = park_dir_.value();
  lower_park[0] = L'c';

  const struct {
    const char* what;
    FilePath source;
    FilePath temp_dir;
    FilePath expected;
  } kCases[] = {
      {"same root", on_c, park_dir_, park_dir_.Append(L"~a_1.dat")},
      {"trailing separator on the parking directory", on_c,
       FilePath(park_dir_.value() + L"\\"), park_dir_.Append(L"~a_1.dat")},
      {"another drive", on_d, park_dir_, d_dir.Append(L"~a_1.dat")},
      {"drive letters differing in case", on_c, FilePath(lower_park),
       source_dir_.Append(L"~a_1.dat")},
      {"no parking directory", on_c, FilePath(), source_dir_.Append(L"~a_1.dat")},
  };
  for (const auto& c : kCases) {
    FilePath target;
    bool is_dir = true;
    ASSERT_TRUE(MakeRemoveTarget(c.source, c.temp_dir, &target, &is_dir))
        << c.what;
    EXPECT_EQ(c.expected.value(), target.value()) << c.what;
  }
  base::DeletePath(d_dir, true);
}

TEST_F(MakeRemoveTargetTest, MissingSourceFails) {
  FilePath target(L"untouched");
  bool is_dir = true;
  EXPECT_FALSE(MakeRemoveTarget(source_dir_.Append(L"missing.dat"), park_dir_,
                                &target, &is_dir));
  EXPECT_EQ(L"untouched", target.value());
  EXPECT_TRUE(is_dir);
}

// The bisection asks about the same number of names whatever is in use (30
// halvings of [1, 2^30] and the confirmation, each a disk probe for
// MakeRemoveTarget), the chosen name last; with every number in use there
// is no name.
TEST(ChooseParkingNumberTest, AsksAbout31NamesAndTakesTheFirstFree) {
  ParkingName name;
  name.dir = FilePath(L"C:\\park");
  name.prefix = L"~a_";
  name.extension = L".dat";
  const struct {
    int64_t in_use;  // 1 to |in_use| are taken
    const wchar_t* expected;  // NULL: none is free
  } kCases[] = {
      {0, L"~a_1.dat"},
      {37, L"~a_38.dat"},
      {(1 << 30) - 1, L"~a_1073741824.dat"},
      {1 << 30, NULL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in_use);
    std::vector<std::wstring> asked;
    auto taken = [&](const std::wstring& candidate) {
      asked.push_back(candidate);
      return _wtoi64(candidate.c_str() + name.prefix.length()) <= c.in_use;
    };
    FilePath target(L"untouched");
    EXPECT_EQ(c.expected != NULL, ChooseParkingNumber(name, taken, &target));
    EXPECT_EQ(c.expected ? name.dir.Append(c.expected) : FilePath(L"untouched"),
              target);
    EXPECT_EQ(31u, asked.size());
    EXPECT_EQ(name.WithNumber(c.in_use < (1 << 30) ? c.in_use + 1 : 1 << 30),
              asked.back());
  }
}

TEST(ReplaceAllTest, Replacements) {
  const struct {
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* replacement;
    const wchar_t* result;
    int count;
  } kCases[] = {
      {L"[ProductName] is running. Close [ProductName] first.",
       L"[ProductName]", L"Lumo", L"Lumo is running. Close Lumo first.", 2},
      {L"no product here", L"[ProductName]", L"Lumo", L"no product here", 0},
      // The replacement is never searched again.
      {L"[P][P]", L"[P]", L"[[P]]", L"[[P]][[P]]", 2},
      {L"aaaa", L"aa", L"a", L"aa", 2},
      {L"abc", L"b", L"", L"ac", 1},
      {L"", L"x", L"y", L"", 0},
      // An empty pattern matches nothing (and must not loop).
      {L"abc", L"", L"x", L"abc", 0},
      {L"abc", L"", L"", L"abc", 0},
  };
  for (const auto& c : kCases) {
    std::wstring text(c.text);
    EXPECT_EQ(c.count, ReplaceAll(&text, c.pattern, c.replacement))
        << c.text << " / " << c.pattern;
    EXPECT_EQ(c.result, text) << c.text << " / " << c.pattern;
  }
}

TEST(PathProbeTest, FindsFilesAndDirectories) {
  ScratchDir scratch;
  const FilePath file = scratch.path().Append(L"file.txt");
  ASSERT_TRUE(WriteStringToFile(file, "x"));
  EXPECT_TRUE(PathProbe(file));
  EXPECT_TRUE(PathProbe(scratch.path()));
  EXPECT_TRUE(PathProbe(scratch.path().Append(L"*.txt")));
  EXPECT_FALSE(PathProbe(scratch.path().Append(L"missing")));
  EXPECT_FALSE(PathProbe(scratch.path().Append(L"*.none")));
}

}  // namespace
}  // namespace setup
