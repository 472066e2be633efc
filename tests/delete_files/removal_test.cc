// What DeleteFiles does with the files, directories, registry keys,
// shortcuts and data directories of an install: real files, a real registry
// and real processes holding files in the test prefix.
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "base/base_paths.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "OspreySetup/uninstall_record.h"
#include "tests/delete_files/delete_files_fixture.h"
#include "tests/support/scoped_current_directory.h"

namespace delete_files_test {
namespace {

using test_support::DirectoryExists;
using test_support::kLumoRegistryKey;
using test_support::PathExists;
using test_support::PendingRestartDeletions;
using test_support::ScopedCurrentDirectory;
using test_support::ScratchDir;
using test_support::ShellFolder;

const wchar_t kAutostartKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string FileEntry(const FilePath& path) {
  return ManifestEntry("File", path);
}
std::string DirEntry(const FilePath& path) {
  return ManifestEntry("Dir", path);
}

std::string Manifest(const std::string& sections) {
  return "<Uninstall><Version versionnum=\"1.0\"/>" + sections +
         "</Uninstall>";
}
std::string FilesManifest(const std::string& entries) {
  return Manifest("<Files>" + entries + "</Files>");
}

std::vector<std::string> Lines(std::vector<std::string> before,
                               const std::vector<std::string>& after = {}) {
  const std::vector<std::string> data = NoDataDirectoryLines();
  before.insert(before.end(), data.begin(), data.end());
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// The lines of a parked file that cannot be deleted.
std::vector<std::string> UndeletableLines(const FilePath& path,
                                          int delete_error) {
  const std::string text = Text(path.value());
  return {"WARNING DeleteFile( " + text + " ) failed with error : " +
              std::to_string(delete_error),
          "WARNING SHFileOperation( " + text + " ) failed with error : *",
          "WARNING delete file:" + text + " failed."};
}

// The task graph names the task "DeleteFiles".
TEST(DeleteFilesRegistrationTest, TheFactoryMakesItByName) {
  std::unique_ptr<task::TaskBase> made(
      task::CreateTaskByClassName("DeleteFiles"));
  EXPECT_TRUE(dynamic_cast<DeleteFiles*>(made.get()));
}

TEST_F(DeleteFilesTest, FileListedTwiceIsDeletedOnceWithoutAWord) {
  const FilePath file = install_dir().Append(L"bin\\a.dll");
  MakeFile(file);
  WriteManifest(FilesManifest(FileEntry(file) + FileEntry(file)));

  EXPECT_TRUE(LinesMatch(Lines({}), RunTask()));
  EXPECT_FALSE(PathExists(file));
  EXPECT_TRUE(PendingRestartDeletions().empty());
  // Published for the clean-up that follows, and empty.
  EXPECT_EQ(scratch(), ParkingDir().DirName());
  EXPECT_TRUE(ListTree(ParkingDir()).empty());
}

// Files that cannot simply be deleted. A running program can be moved but
// not deleted: it goes into the remove-file temporary directory, is deleted
// from there at the next restart, and its own name is free at once. A file
// open elsewhere without delete sharing can be neither moved nor deleted:
// it is deleted where it is at the next restart. As the shell's delete on
// Windows, the uninstaller takes read-only files.
TEST_F(DeleteFilesTest, FilesThatResistDeletionAreParkedOrLeftForRestart) {
  enum Hold { kRunning, kHeldOpen, kReadOnly };
  // Where the file is after the run, to be deleted from there at the next
  // restart; or gone.
  enum End { kParked, kInPlace, kGone };
  const struct {
    const wchar_t* name;
    const wchar_t* parked_name;
    Hold hold;
    End end;
    // The task's lines before those of the data directories.
    std::vector<std::string> (*log)(const FilePath& file,
                                    const FilePath& parked);
  } kCases[] = {
      {L"app.exe", L"~app_1.exe", kRunning, kParked,
       [](const FilePath&, const FilePath& parked) {
         return UndeletableLines(parked, ERROR_ACCESS_DENIED);
       }},
      {L"held.dat", L"~held_1.dat", kHeldOpen, kInPlace,
       [](const FilePath& file, const FilePath& parked) {
         std::vector<std::string> lines = {"WARNING rename " +
                                           Text(file.value()) + " to " +
                                           Text(parked.value()) + " failed."};
         for (const std::string& line :
              UndeletableLines(file, ERROR_SHARING_VIOLATION)) {
           lines.push_back(line);
         }
         return lines;
       }},
      {L"ro.dat", L"~ro_1.dat", kReadOnly, kGone,
       [](const FilePath&, const FilePath& parked) {
         return std::vector<std::string>{"WARNING DeleteFile( " +
                                         Text(parked.value()) +
                                         " ) failed with error : 5"};
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Text(c.name));
    test_support::ScopedRestartOperations restart_operations;
    const FilePath file = install_dir().Append(c.name);
    std::unique_ptr<Holder> holder;
    switch (c.hold) {
      case kRunning:
        ASSERT_TRUE(CopyHelper(L"hold_file.exe", file));
        holder.reset(new Holder(file, FilePath()));
        break;
      case kHeldOpen:
        MakeFile(file);
        holder.reset(new Holder(HelperPath(L"hold_file.exe"), file));
        break;
      case kReadOnly:
        MakeFile(file);
        ASSERT_TRUE(::SetFileAttributesW(file.value().c_str(),
                                         FILE_ATTRIBUTE_READONLY));
        break;
    }
    if (holder) ASSERT_TRUE(holder->ready());
    WriteManifest(FilesManifest(FileEntry(file)));

    const std::vector<std::string> log = RunTask();
    const FilePath parked = ParkingDir().Append(c.parked_name);
    EXPECT_TRUE(LinesMatch(Lines(c.log(file, parked)), log));
    EXPECT_EQ(c.end == kInPlace, PathExists(file));
    EXPECT_EQ(c.end == kParked, PathExists(parked));
    if (c.end == kGone) EXPECT_TRUE(ListTree(ParkingDir()).empty());
    std::vector<test_support::RestartOperation> at_restart;
    if (c.end != kGone) {
      at_restart.push_back(
          test_support::RestartDeletion(c.end == kParked ? parked : file));
    }
    EXPECT_EQ(at_restart, restart_operations.Added());
  }
}

// Directories are removed longest path first, so a directory and its
// subdirectory go whatever their order in the manifest; what is not empty
// stays; a "Dir" that is a file and a "File" that is a directory are only
// moved out of the way.
TEST_F(DeleteFilesTest, DirectoriesAreRemovedDeepestFirstWhenEmpty) {
  const FilePath inst = install_dir();
  for (const wchar_t* dir : {L"a\\b", L"c\\d", L"full"})
    MakeDir(inst.Append(dir));
  MakeFile(inst.Append(L"full\\unlisted.txt"));
  MakeFile(inst.Append(L"named.dat"));
  MakeFile(inst.Append(L"folder\\inside.txt"));
  WriteManifest(FilesManifest(
      FileEntry(inst.Append(L"folder")) + DirEntry(inst.Append(L"a")) +
      DirEntry(inst.Append(L"a\\b")) + DirEntry(inst.Append(L"c\\d")) +
      DirEntry(inst.Append(L"c")) + DirEntry(inst.Append(L"full")) +
      DirEntry(inst.Append(L"named.dat"))));

  const std::vector<std::string> log = RunTask();
  EXPECT_TRUE(LinesMatch(
      Lines({"WARNING exist dir to delete a file : " +
             Text(inst.Append(L"folder").value())},
            {"WARNING exist file to delete a dir : " +
             Text(inst.Append(L"named.dat").value())}),
      log));
  const std::vector<std::wstring> left = {L"full\\", L"full\\unlisted.txt"};
  EXPECT_EQ(left, ListTree(inst));
  const std::vector<std::wstring> parked = {
      L"~folder_1\\", L"~folder_1\\inside.txt", L"~named_1.dat"};
  EXPECT_EQ(parked, ListTree(ParkingDir()));
}

// Values go; then the key and each parent in turn while it is empty.
TEST_F(DeleteFilesTest, EmptiedKeysAreRemovedUpToTheFirstWithOtherContent) {
  const std::wstring test_key = kTestKey;
  ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, test_key + L"\\Walk\\B\\C",
                             L"v", L"1"));
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, test_key + L"\\Walk", L"other", L"1"));
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, test_key + L"\\Sub", L"v", L"1"));
  ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, test_key + L"\\Sub\\Child",
                             L"w", L"1"));
  WriteManifest(Manifest(
      "<Registry>"
      "<Key rootkey=\"HKCU\" "
      "subkey=\"Software\\LumoDeleteFilesTest\\Walk\\B\\C\">"
      "<Value name=\"v\"/></Key>"
      "<Key rootkey=\"HKCU\" subkey=\"Software\\LumoDeleteFilesTest\\Sub\">"
      "<Value name=\"v\"/></Key>"
      "</Registry>"));

  EXPECT_TRUE(LinesMatch({}, RunTask()));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, test_key + L"\\Walk\\B"));
  EXPECT_TRUE(
      RegValueExists(HKEY_CURRENT_USER, test_key + L"\\Walk", L"other"));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, test_key + L"\\Sub", L"v"));
  EXPECT_TRUE(
      RegValueExists(HKEY_CURRENT_USER, test_key + L"\\Sub\\Child", L"w"));
}

// The autostart value stays only when the uninstall came from the setup
// program; the install marker always goes.
TEST_F(DeleteFilesTest, AutostartValueStaysOnlyForUninstallFromSetup) {
  const wchar_t kMarkerKey[] = L"SOFTWARE\\Kestrel\\Lumo";
  ScopedRegistryString autostart(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX");
  ScopedRegistryString marker(HKEY_LOCAL_MACHINE, kMarkerKey, L"Install");
  const struct {
    const char* uninstall_from;  // NULL: not stored
    bool autostart_stays;
  } kCases[] = {{NULL, false}, {"SetupExe", true}, {"setupexe", false}};
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.uninstall_from ? test_case.uninstall_from
                                          : "(absent)");
    if (test_case.uninstall_from)
      setup::SetContextString("UninstallFrom", test_case.uninstall_from);
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX",
                               L"lumo.exe"));
    ASSERT_TRUE(
        WriteRegString(HKEY_LOCAL_MACHINE, kMarkerKey, L"Install", L"1"));
    WriteManifest(Manifest(""));
    EXPECT_TRUE(LinesMatch({}, RunTask()));
    EXPECT_EQ(test_case.autostart_stays,
              RegValueExists(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX"));
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kMarkerKey, L"Install"));
  }
}

// Files are moved, and a move cannot leave its volume: with the install on
// D: and the temporary directory on C:, the parking place is made inside
// the install directory.
TEST_F(DeleteFilesTest, InstallOnAnotherDriveParksInsideTheInstall) {
  std::unique_ptr<ScratchDir> d_scratch;
  {
    ScopedTempVariables on_d(L"D:\\");
    d_scratch.reset(new ScratchDir);
  }
  ASSERT_EQ(L"D:\\", d_scratch->path().value().substr(0, 3));
  // The scratch path holds a doubled separator after a root.
  SetInstallDir(FilePath(L"D:\\")
                    .Append(d_scratch->path().BaseName())
                    .Append(L"Lumo"));
  const FilePath program = install_dir().Append(L"app.exe");
  ASSERT_TRUE(CopyHelper(L"hold_file.exe", program));
  const FilePath plain = install_dir().Append(L"plain.dat");
  MakeFile(plain);
  Holder running(program, FilePath());
  ASSERT_TRUE(running.ready());
  WriteManifest(FilesManifest(FileEntry(program) + FileEntry(plain)));

  const std::vector<std::string> log = RunTask();
  EXPECT_EQ(install_dir(), ParkingDir().DirName());
  EXPECT_EQ(0u, ParkingDir().BaseName().value().find(L"lumo_setup_"));
  const FilePath parked = ParkingDir().Append(L"~app_1.exe");
  EXPECT_TRUE(LinesMatch(Lines(UndeletableLines(parked, ERROR_ACCESS_DENIED)),
                         log));
  EXPECT_TRUE(PathExists(parked));
  EXPECT_FALSE(PathExists(program));
  EXPECT_FALSE(PathExists(plain));
  EXPECT_EQ(std::vector<std::wstring>{parked.value()},
            PendingRestartDeletions());
}

TEST_F(DeleteFilesTest, NothingIsTouchedUnlessTheInstallIsANewSetup) {
  ScopedRegistryString autostart(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX");
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX", L"lumo.exe"));
  const FilePath file = install_dir().Append(L"a.dat");
  MakeFile(file);
  WriteManifest(FilesManifest(FileEntry(file)));
  for (const char* install_type : {"Repair", "newsetup", ""}) {
    setup::SetContextString("PreviousInstallType", install_type);
    EXPECT_TRUE(LinesMatch({}, RunTask()));
  }
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(PathExists(install_dir().Append(L"Uninstall.xml")));
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX"));
  EXPECT_TRUE(ParkingDir().empty());
}

// An install directory that is not absolute would be found from the
// current directory: there the task finds nothing to act on.
TEST_F(DeleteFilesTest, NothingIsTouchedForARelativeInstallDirectory) {
  ScopedRegistryString autostart(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX");
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX", L"lumo.exe"));
  const FilePath file = install_dir().Append(L"a.dat");
  MakeFile(file);
  WriteManifest(FilesManifest(FileEntry(file)));
  ScopedCurrentDirectory in_scratch(scratch());
  for (const wchar_t* install_path : {L"Lumo", L"", L"\\Lumo"}) {
    setup::SetContextWString("PreviousInstallPath", install_path);
    EXPECT_TRUE(LinesMatch({"ERROR install path not absolute: " +
                            Text(install_path)},
                           RunTask()));
  }
  EXPECT_TRUE(PathExists(file));
  EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX"));
}

// Without "Files" the task ends once the parking directory is made: no
// data directory, manifest or directory is touched.
TEST_F(DeleteFilesTest, ManifestWithoutFilesEndsAfterTheParkingDirectory) {
  ScopedRegistryString autostart(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX");
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX", L"lumo.exe"));
  const FilePath versions = install_dir().Append(L"versions");
  MakeFile(versions.Append(L"1.0\\app.dll"));
  WriteManifest(Manifest("<Dir path=\"" + Text(versions.value()) + "\"/>"));

  EXPECT_TRUE(LinesMatch({}, RunTask()));
  EXPECT_FALSE(RegValueExists(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX"));
  EXPECT_TRUE(DirectoryExists(ParkingDir()));
  EXPECT_TRUE(PathExists(versions.Append(L"1.0\\app.dll")));
  EXPECT_TRUE(PathExists(install_dir().Append(L"Uninstall.xml")));
}

TEST_F(DeleteFilesTest, DataDirectoriesShortcutsAndPrimaryManifestGo) {
  const FilePath mini_app = ShellFolder(CSIDL_PERSONAL).Append(
      L"Kestrel Files\\Lumo\\global\\nx_data\\MiniApp");
  FilePath app_data;
  ASSERT_TRUE(base::PathService::Get(base::DIR_APP_DATA, &app_data));
  const FilePath app_versions = app_data.Append(L"Lumo\\versions");
  const FilePath resources_versions =
      install_dir().Append(L"resources\\app\\versions");
  const FilePath install_versions = install_dir().Append(L"versions");
  const FilePath desktop_link =
      ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY).Append(L"Lumo.lnk");
  const FilePath quick_launch_link = app_data.Append(
      L"Microsoft\\Internet Explorer\\Quick Launch\\Lumo.lnk");
  ScopedNewPath mini_app_guard(mini_app);
  ScopedNewPath app_versions_guard(app_versions);
  ScopedNewPath desktop_guard(desktop_link);
  ScopedNewPath quick_launch_guard(quick_launch_link);
  for (const FilePath& dir : {mini_app, app_versions, resources_versions,
                              install_versions}) {
    MakeFile(dir.Append(L"1.0\\data.bin"));
  }
  MakeFile(desktop_link);
  MakeFile(quick_launch_link);
  const FilePath manifest = install_dir().Append(L"Uninstall.xml");
  WriteManifest(FilesManifest(""));

  const std::vector<std::string> log = RunTask();
  EXPECT_TRUE(LinesMatch(
      {"INFO mini_app_path = " + Text(mini_app.value()),
       "INFO versions_path = " + Text(app_versions.value()),
       "ERROR versions not exist",
       "INFO versions_path = " + Text(resources_versions.value()),
       "ERROR versions not exist",
       "INFO versions_path = " + Text(install_versions.value()),
       "ERROR versions not exist"},
      log));
  for (const FilePath& gone : {mini_app, app_versions, resources_versions,
                               install_versions, desktop_link,
                               quick_launch_link, manifest}) {
    EXPECT_FALSE(PathExists(gone)) << gone.value();
  }
  std::wstring stored;
  setup::GetContextWString("AppdataPath", &stored);
  EXPECT_EQ(app_data.value(), stored);
}

// Without a manifest in the install directory the copy kept for the
// installed version is used, and kept.
TEST_F(DeleteFilesTest, BackupManifestIsUsedAndKept) {
  ScopedRegistryString version(HKEY_LOCAL_MACHINE, kLumoRegistryKey,
                               L"version");
  ASSERT_TRUE(
      WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"version", L"9.9"));
  const FilePath file = install_dir().Append(L"a.dat");
  MakeFile(file);
  const FilePath backup =
      scratch().Append(L"STemp\\Uninstall\\9.9\\Uninstall.xml");
  MakeFile(backup, FilesManifest(FileEntry(file)));

  EXPECT_TRUE(LinesMatch(Lines({}), RunTask()));
  EXPECT_FALSE(PathExists(file));
  EXPECT_TRUE(PathExists(backup));
}

// Entries the removal refuses to act on are named in the record of the run
// as left for that reason: a relative path would be taken from the current
// directory.
TEST_F(DeleteFilesTest, RelativeEntriesAreRecordedAsRefused) {
  setup::UninstallRecord::GetInstance()->Clear();
  WriteManifest(FilesManifest("<File path=\"keep.dat\"/><Dir path=\"sub\"/>"));
  RunTask();
  std::vector<std::wstring> refused;
  for (const setup::UninstallRecord::Item& item :
       setup::UninstallRecord::GetInstance()->GetSnapshot().items) {
    if (item.action == setup::UninstallRecord::ACTION_LEFT &&
        item.reason == setup::UninstallRecord::REASON_UNSAFE) {
      refused.push_back(base::IntToWString(item.type) + L" " + item.path);
    }
  }
  const std::vector<std::wstring> expected = {
      base::IntToWString(setup::UninstallRecord::ITEM_FILE) + L" keep.dat",
      base::IntToWString(setup::UninstallRecord::ITEM_DIRECTORY) + L" sub"};
  EXPECT_EQ(expected, refused);
}

// Without a setup temporary directory there is no backup to look for: the
// path would be relative to the current directory, where anything may lie.
TEST_F(DeleteFilesTest, NoBackupWithoutASetupTemporaryDirectory) {
  ScopedRegistryString version(HKEY_LOCAL_MACHINE, kLumoRegistryKey,
                               L"version");
  ASSERT_TRUE(
      WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"version", L"9.9"));
  const FilePath file = install_dir().Append(L"a.dat");
  MakeFile(file);
  MakeFile(scratch().Append(L"Uninstall\\9.9\\Uninstall.xml"),
           FilesManifest(FileEntry(file)));
  setup::SetContextWString("SetupTempPath", L"");
  test_support::ScopedCurrentDirectory current_directory(scratch());

  // No manifest: the task ends before it does or logs anything.
  EXPECT_TRUE(RunTask().empty());
  EXPECT_TRUE(PathExists(file));
}

}  // namespace
}  // namespace delete_files_test
