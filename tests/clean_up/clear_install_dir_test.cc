/*
 * Tests the ClearInstallDir uninstall task. The task is made by class name through the task
 * factory and runs against the real roaming, local and common application data folders, plus a
 * scratch install directory that the setup context value PreviousInstallPath points to. Each test
 * creates leftovers, runs the task while capturing its log, and checks which files, folders and
 * registry values are gone, which INFO lines were logged, and which deletions or renames
 * ScopedRestartOperations saw scheduled for the next restart. SetUp refuses to run if a shared
 * folder already exists, and TearDown deletes those folders and the registry keys again. A
 * subclass sets InstallPath and copies the system msimg32.dll to reach the library steps.
 */
#include "OspreySetup/uninstall/clear_install_dir.h"

#include <windows.h>
#include <shlobj.h>
#include <string.h>
#include <wctype.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/clean_up/clean_up_test_util.h"
#include "tests/support/files.h"
#include "tests/support/log_lines.h"
#include "tests/support/registry.h"
#include "tests/support/restart_operations.h"

namespace clean_up_test {
namespace {

using base::FilePath;
using test_support::DirectoryExists;
using test_support::kLumoRegistryKey;
using test_support::PathExists;
using test_support::RegKeyExists;
using test_support::RegKeyIsEmpty;
using test_support::RegValueExists;
using test_support::RestartDeletion;
using test_support::RestartOperation;
using test_support::ScopedRestartOperations;
using test_support::ScratchDir;
using test_support::WriteRegString;

typedef std::vector<std::string> Lines;

const wchar_t kKestrelKey[] = L"Software\\Kestrel";

// The folders ClearInstallDir works in besides the install directory are
// real folders of the test prefix: the tests make what they need there and
// remove it again.
class ClearInstallDirTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &app_data_));
    ASSERT_TRUE(
        base::PathService::Get(base::DIR_LOCAL_APP_DATA, &local_app_data_));
    // SHGetFolderPathW writes into this zeroed MAX_PATH buffer and must return S_OK.
    wchar_t buffer[MAX_PATH] = {0};
    ASSERT_EQ(S_OK, ::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES_COMMON, NULL,
                                       0, buffer));
    common_files_ = FilePath(buffer);

    lumo_data_ = app_data_.Append(L"Kestrel\\Lumo");
    plugins_ = local_app_data_.Append(L"Corvid\\Browser\\Application\\plugins");
    // Abort instead of deleting folders this test did not make, because TearDown deletes every
    // shared folder recursively.
    for (const FilePath& path : SharedFolders())
      ASSERT_FALSE(PathExists(path)) << "left from an earlier run: "
                                     << path.value();

    install_dir_ = scratch_.path().Append(L"Lumo");
    ASSERT_TRUE(::CreateDirectoryW(install_dir_.value().c_str(), NULL));
    // The task takes the install directory from this context value, so it is set before every
    // test.
    setup::SetContextWString("PreviousInstallPath", install_dir_.value());
  }

  void TearDown() override {
    // Recursive deletion, whether or not the test created anything inside.
    for (const FilePath& path : SharedFolders()) base::DeletePath(path, true);
    // Their parents only when nothing else is left in them.
    ::RemoveDirectoryW(lumo_data_.value().c_str());
    ::RemoveDirectoryW(app_data_.Append(L"Kestrel").value().c_str());
    ::RemoveDirectoryW(common_files_.Append(L"Kestrel").value().c_str());
    // RegDeleteKeyW removes the parent key only once it has no subkeys left.
    test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kLumoRegistryKey);
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKestrelKey);
  }

  // The folders that must be absent before a test and are deleted after it.
  std::vector<FilePath> SharedFolders() const {
    return {lumo_data_.Append(L"AUTemp"),
            lumo_data_.Append(L"PluginCommon"),
            lumo_data_.Append(L"LumoCloud"),
            lumo_data_.Append(L"Settings"),
            local_app_data_.Append(L"Corvid"),
            common_files_.Append(L"Kestrel\\Npbridge"),
            common_files_.Append(L"Kestrel\\npcallkit")};
  }

  FilePath Install(const wchar_t* relative) const {
    return install_dir_.Append(relative);
  }

  FilePath NpaxhostInBrowser() const { return plugins_.Append(L"npaxhost.dll"); }
  FilePath NpbridgeInBrowser() const { return plugins_.Append(L"npbridge.dll"); }
  FilePath NpbridgeInCommon() const {
    return common_files_.Append(L"Kestrel\\Npbridge\\npbridge.dll");
  }
  FilePath Npcallkit() const {
    return common_files_.Append(L"Kestrel\\npcallkit\\npcallkit.dll");
  }

  // Runs the task, made by the factory as the graph makes it, and returns
  // what it logged.
  Lines RunTask() {
    // Captures what the task logs during this run; the log is read back once the task has run.
    test_support::ScopedLogFile log(
        scratch_.path().Append(L"clear_install_dir.log"));
    std::unique_ptr<task::TaskBase> task(
        task::CreateTaskByClassName("ClearInstallDir"));
    // EXPECT instead of ASSERT so the function can still return its Lines; without a task the log
    // is simply read as it stands.
    EXPECT_TRUE(task);
    if (task) task->Run(NULL);
    return LogLines(log.Read());
  }

  base::AtExitManager exit_manager_;
  ScratchDir scratch_;
  // Collects the restart operations added while the fixture lives.
  ScopedRestartOperations pending_;
  FilePath app_data_;
  FilePath local_app_data_;
  FilePath common_files_;
  FilePath lumo_data_;
  FilePath plugins_;
  FilePath install_dir_;
};

TEST_F(ClearInstallDirTest, RemovesEveryLeftoverItNames) {
  const std::vector<FilePath> leftovers = {
      lumo_data_.Append(L"AUTemp\\update\\patch.bin"),
      lumo_data_.Append(L"PluginCommon\\common.dat"),
      lumo_data_.Append(L"LumoCloud\\cloud.db"),
      Install(L"Bin\\LumoCloud.dll"),
      Install(L"Plugin\\Com.Kestrel.NetDisk\\netdisk.dll"),
      NpaxhostInBrowser(),
      NpbridgeInBrowser(),
      NpbridgeInCommon(),
      Npcallkit(),
      Install(L"Bin\\KSSSO\\sso.dll"),
      Install(L"Plugin\\Com.Kestrel.Talk\\talk.dll"),
      Install(L"Plugin\\Com.Kestrel.AudioVideo\\codec\\h264.dll"),
  };
  // MakeFile also creates each intermediate folder, so the task sees full trees.
  for (const FilePath& path : leftovers) ASSERT_TRUE(MakeFile(path));
  // Two values under the key: the task must delete oversion and leave channel.
  ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"oversion",
                             L"3.1.0"));
  ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"channel",
                             L"3.1.0"));

  const Lines log = RunTask();

  for (const FilePath& path : leftovers)
    EXPECT_FALSE(PathExists(path)) << path.value();
  const std::vector<FilePath> removed_folders = {
      lumo_data_.Append(L"AUTemp"),
      lumo_data_.Append(L"PluginCommon"),
      lumo_data_.Append(L"LumoCloud"),
      Install(L"Plugin\\Com.Kestrel.NetDisk"),
      Npcallkit().DirName(),
      Install(L"Bin\\KSSSO"),
      Install(L"Plugin\\Com.Kestrel.Talk"),
      Install(L"Plugin\\Com.Kestrel.AudioVideo"),
      // Empty once their contents are gone.
      Install(L"Bin"),
      Install(L"Plugin"),
  };
  for (const FilePath& path : removed_folders)
    EXPECT_FALSE(PathExists(path)) << path.value();
  // Only the file goes from the common Npbridge folder, and the install
  // directory itself is the file removal's to delete.
  EXPECT_TRUE(DirectoryExists(NpbridgeInCommon().DirName()));
  EXPECT_TRUE(DirectoryExists(install_dir_));

  EXPECT_FALSE(
      RegValueExists(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"oversion"));
  // channel is not one of the values the task removes.
  EXPECT_TRUE(RegValueExists(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"channel"));

  // One line per plugin file found; npbridge.dll appears twice because it exists in both the
  // browser plugins folder and the common folder.
  const Lines expected = {"INFO: npaxhost.dll file Exists",
                          "INFO: npbridge.dll file Exists",
                          "INFO: npbridge.dll file Exists",
                          "INFO: npcallkit.dll file Exists"};
  EXPECT_EQ(expected, log);
  // No file was held open, so nothing had to wait for a restart.
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ClearInstallDirTest, KeepsWhatItDoesNotName) {
  const std::vector<FilePath> kept = {
      // "Bin" and "Plugin" hold more than the task removes.
      Install(L"Bin\\Lumo.exe"),
      Install(L"Plugin\\Com.Kestrel.Mail\\mail.dll"),
      // A sibling whose name begins with the install directory's name.
      scratch_.path().Append(L"LumoBackup\\Bin\\KSSSO\\sso.dll"),
      scratch_.path().Append(L"LumoBackup\\Plugin\\Com.Kestrel.Talk\\t.dll"),
      // Neighbours of the folders the task removes.
      lumo_data_.Append(L"Settings\\setup.dat"),
      plugins_.Append(L"npother.dll"),
      Npcallkit().DirName().Append(L"readme.txt"),
  };
  for (const FilePath& path : kept) ASSERT_TRUE(MakeFile(path));
  // Files the task does remove, placed next to the kept ones so that it has work to do there.
  ASSERT_TRUE(MakeFile(Install(L"Bin\\KSSSO\\sso.dll")));
  ASSERT_TRUE(MakeFile(Install(L"Plugin\\Com.Kestrel.Talk\\talk.dll")));
  ASSERT_TRUE(MakeFile(Npcallkit()));

  RunTask();

  for (const FilePath& path : kept) EXPECT_TRUE(PathExists(path)) << path.value();
  // The named folders go even though their parents keep other entries.
  EXPECT_FALSE(PathExists(Install(L"Bin\\KSSSO")));
  EXPECT_FALSE(PathExists(Install(L"Plugin\\Com.Kestrel.Talk")));
  // Only the library goes; its folder stays because it still holds readme.txt.
  EXPECT_FALSE(PathExists(Npcallkit()));
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ClearInstallDirTest, PluginFilesInUseAreDeletedAtRestart) {
  // Each case gives the file, the name the task logs for it, and whether the restart deletion is
  // scheduled on its folder instead of the file.
  const struct {
    FilePath path;
    const char* name;
    bool folder_goes_too;
  } kCases[] = {
      {NpaxhostInBrowser(), "npaxhost.dll", false},
      {NpbridgeInBrowser(), "npbridge.dll", false},
      {NpbridgeInCommon(), "npbridge.dll", false},
      {Npcallkit(), "npcallkit.dll", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path.value());
    ASSERT_TRUE(MakeFile(c.path));
    // A scope per case, so each case sees only the operations it caused.
    ScopedRestartOperations pending;
    Lines log;
    {
      // The handle is held during the run and closed at the brace, before the checks.
      base::win::ScopedHandle holder = HoldOpen(c.path);
      ASSERT_TRUE(holder.IsValid());
      log = RunTask();
    }
    EXPECT_TRUE(PathExists(c.path));
    const std::string name = c.name;
    const Lines expected_log = {
        "INFO: " + name + " file Exists",
        "INFO: delete " + name + " file failed, delete after reboot"};
    EXPECT_EQ(expected_log, log);
    // The file is deleted at the restart; for npcallkit its folder is what
    // is scheduled (it goes only if it is empty by then).
    const std::vector<RestartOperation> expected = {
        c.folder_goes_too ? RestartDeletion(c.path.DirName())
                          : RestartDeletion(c.path)};
    EXPECT_EQ(expected, pending.Added());
    // Removed by hand so the next case and TearDown start without it.
    EXPECT_TRUE(base::DeletePath(c.path, false));
  }
}

// "InstallPath" is never stored by the program; the tests set it to reach
// the steps that use it.
class ClearInstallDirSystemLibraryTest : public ClearInstallDirTest {
 protected:
  // The base SetUp runs first because it creates the install directory this builds on.
  void SetUp() override {
    ClearInstallDirTest::SetUp();
    setup::SetContextWString("InstallPath", install_dir_.value());
    msimg32_ = Install(L"Bin\\msimg32.dll");
    wchar_t system_dir[MAX_PATH] = {0};
    ASSERT_NE(0u, ::GetSystemDirectoryW(system_dir, MAX_PATH));
    ASSERT_TRUE(base::CreateDirectoryTree(msimg32_.DirName()));
    // A real copy of the system library, so it can be mapped as an image further on.
    ASSERT_TRUE(::CopyFileW(
        FilePath(system_dir).Append(L"msimg32.dll").value().c_str(),
        msimg32_.value().c_str(), FALSE));
  }

  // The names in "Bin" other than |except|.
  std::vector<std::wstring> BinEntries() {
    std::vector<std::wstring> names;
    base::FileEnumerator entries(
        Install(L"Bin"), false,
        base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
    // FileEnumerator returns an empty path once no entries remain.
    for (FilePath entry = entries.Next(); !entry.empty();
         entry = entries.Next()) {
      names.push_back(entry.BaseName().value());
    }
    return names;
  }

  FilePath msimg32_;
};

TEST_F(ClearInstallDirSystemLibraryTest, UnusedCopyIsDeleted) {
  ASSERT_TRUE(MakeFile(Install(L"pubno")));
  // The same directory written differently: step 4 is skipped, so the
  // cloud folder and library stay.
  std::wstring same = install_dir_.value();
  // Example: C:\t\d becomes "c:/t/d/" once the trailing slash is added, which names the same
  // folder in a different spelling.
  same[0] = static_cast<wchar_t>(towlower(same[0]));
  for (wchar_t& c : same)
    if (c == L'\\') c = L'/';
  setup::SetContextWString("InstallPath", same + L"/");
  ASSERT_TRUE(MakeFile(lumo_data_.Append(L"LumoCloud\\cloud.db")));
  ASSERT_TRUE(MakeFile(Install(L"Bin\\LumoCloud.dll")));

  const Lines log = RunTask();

  EXPECT_FALSE(PathExists(msimg32_));
  EXPECT_FALSE(PathExists(Install(L"pubno")));
  EXPECT_TRUE(PathExists(lumo_data_.Append(L"LumoCloud\\cloud.db")));
  EXPECT_TRUE(PathExists(Install(L"Bin\\LumoCloud.dll")));
  // Only the library's line, because the steps skipped here log nothing.
  EXPECT_EQ(Lines{"INFO: msimg32.dll Exists"}, log);
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ClearInstallDirSystemLibraryTest, LoadedCopyIsMovedAsideAndDeletedAtRestart) {
  // A library mapped as an image, as the loader maps it, cannot be deleted
  // but can be renamed.
  base::win::ScopedHandle image;
  {
    // FILE_SHARE_DELETE lets the task's rename succeed while this handle is open; the image
    // mapping is what makes deletion fail.
    base::win::ScopedHandle file(::CreateFileW(
        msimg32_.value().c_str(), GENERIC_READ | GENERIC_EXECUTE,
        FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, NULL));
    ASSERT_TRUE(file.IsValid());
    image.Set(::CreateFileMappingW(file.Get(), NULL, PAGE_READONLY | SEC_IMAGE,
                                   0, 0, NULL));
    // The file handle closes at the brace; the mapping alone keeps the image in place.
    ASSERT_TRUE(image.IsValid());
  }
  // The tick count in the new name must fall between these two readings.
  const DWORD ticks_before = ::GetTickCount();
  const Lines log = RunTask();
  const DWORD ticks_after = ::GetTickCount();
  image.Close();

  EXPECT_FALSE(PathExists(msimg32_));
  // "msimg32" + tick count + ".dll", still in "Bin", which therefore stays.
  const std::vector<std::wstring> names = BinEntries();
  ASSERT_EQ(1u, names.size());
  const std::wstring& moved_name = names[0];
  // 11 is 7 for "msimg32" plus 4 for ".dll", so a longer name holds at least one digit.
  ASSERT_GT(moved_name.size(), 11u);
  EXPECT_EQ(L"msimg32", moved_name.substr(0, 7));
  EXPECT_EQ(L".dll", moved_name.substr(moved_name.size() - 4));
  int64_t ticks = -1;
  // Example: "msimg32123456.dll" yields 123456, which must lie within the bracket read around the
  // run.
  EXPECT_TRUE(base::StringToInt64(
      base::WideToASCII(moved_name.substr(7, moved_name.size() - 11)), &ticks))
      << moved_name;
  EXPECT_GE(ticks, static_cast<int64_t>(ticks_before));
  EXPECT_LE(ticks, static_cast<int64_t>(ticks_after));

  const Lines expected_log = {"INFO: msimg32.dll Exists",
                              "INFO: delete msimg32.dll failed"};
  EXPECT_EQ(expected_log, log);
  // The renamed copy stays where it is.
  EXPECT_TRUE(pending_.Added().empty());
}

TEST_F(ClearInstallDirSystemLibraryTest, CopyThatCannotBeMovedIsMovedAtRestart) {
  Lines log;
  {
    // Read-only sharing makes the rename fail as well as the deletion.
    base::win::ScopedHandle holder = HoldOpen(msimg32_);
    ASSERT_TRUE(holder.IsValid());
    log = RunTask();
  }
  EXPECT_TRUE(PathExists(msimg32_));
  EXPECT_EQ(std::vector<std::wstring>{L"msimg32.dll"}, BinEntries());

  // Three lines: the Exists line, the failed deletion and the failed move.
  ASSERT_EQ(3u, log.size());
  EXPECT_EQ("INFO: msimg32.dll Exists", log[0]);
  EXPECT_EQ("INFO: delete msimg32.dll failed", log[1]);
  const std::string prefix =
      "INFO: move msimg32.dll to " +
      base::WideToUTF8(Install(L"Bin\\msimg32").value());
  ASSERT_EQ(prefix, log[2].substr(0, prefix.size())) << log[2];
  ASSERT_EQ(" failed", log[2].substr(log[2].size() - 7)) << log[2];
  // Takes the target path between the fixed prefix and " failed"; for example, "INFO: move
  // msimg32.dll to X failed" yields X.
  const FilePath moved(base::UTF8ToWide(
      log[2].substr(strlen("INFO: move msimg32.dll to "),
                    log[2].size() - 7 - strlen("INFO: move msimg32.dll to "))));
  EXPECT_EQ(L".dll", moved.Extension());

  // Renamed at the restart.
  const std::vector<RestartOperation> expected = {
      RestartOperation(msimg32_.value(), moved.value())};
  // Exactly one restart operation: renaming the library to the target that just failed.
  EXPECT_EQ(expected, pending_.Added());
}

TEST_F(ClearInstallDirTest, RelativeBasesLeaveTheCurrentDirectoryAlone) {
  // What the fixed names would reach if they were joined to an empty or
  // relative install directory.
  const FilePath current = scratch_.path().Append(L"current");
  const std::vector<FilePath> bystanders = {
      current.Append(L"pubno"),
      current.Append(L"Bin\\msimg32.dll"),
      current.Append(L"Bin\\LumoCloud.dll"),
      current.Append(L"Bin\\KSSSO\\sso.dll"),
      current.Append(L"Plugin\\Com.Kestrel.NetDisk\\netdisk.dll"),
      current.Append(L"Plugin\\Com.Kestrel.Talk\\talk.dll"),
      current.Append(L"Lumo\\Bin\\KSSSO\\sso.dll"),
      current.Append(L"Lumo\\Bin\\LumoCloud.dll"),
  };
  for (const FilePath& path : bystanders) ASSERT_TRUE(MakeFile(path));
  ASSERT_TRUE(MakeFile(lumo_data_.Append(L"AUTemp\\patch.bin")));

  wchar_t saved_current[MAX_PATH] = {0};
  ASSERT_NE(0u, ::GetCurrentDirectoryW(MAX_PATH, saved_current));
  // Relative bases resolve inside the scratch "current" folder while this is in effect.
  ASSERT_TRUE(::SetCurrentDirectoryW(current.value().c_str()));
  // An empty base, a relative one, and the same relative one with a trailing backslash.
  const wchar_t* kInstallDirs[] = {L"", L"Lumo", L"Lumo\\"};
  Lines log;
  for (const wchar_t* install_dir : kInstallDirs) {
    // "InstallPath" stays empty, as in the program.
    setup::SetContextWString("PreviousInstallPath", install_dir);
    // Only the last run's log is kept for the check below.
    log = RunTask();
  }
  ::SetCurrentDirectoryW(saved_current);

  for (const FilePath& path : bystanders)
    EXPECT_TRUE(PathExists(path)) << path.value();
  EXPECT_TRUE(log.empty());
  // The steps with bases of their own still ran.
  EXPECT_FALSE(PathExists(lumo_data_.Append(L"AUTemp")));
}

TEST_F(ClearInstallDirTest, CreatesTheLumoNxKeyWhenMissing) {
  // The key is removed first, so the task must create it and leave it without values.
  test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kLumoRegistryKey);
  ASSERT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kLumoRegistryKey));

  RunTask();

  EXPECT_TRUE(RegKeyIsEmpty(HKEY_LOCAL_MACHINE, kLumoRegistryKey));
}

}  // namespace
}  // namespace clean_up_test
