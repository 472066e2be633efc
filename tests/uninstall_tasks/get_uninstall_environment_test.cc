// Environment discovery against the test prefix's registry (the 32-bit
// view the program reads) and real directories: one table of installs,
// each checked by its log lines and the setup-context values written.
#include "UninstallCustomAction/task/get_uninstall_environment.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "base/at_exit.h"
#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/scoped_current_directory.h"
#include "tests/uninstall_tasks/task_log.h"

namespace {

using test_support::kLumoRegistryKey;

// How a registry value is written: not at all, as a string, or as a DWORD.
enum ValueKind { ABSENT, STRING, DWORD_VALUE };

// One registry value of a case; text matters only for STRING.
struct RegValue {
  ValueKind kind;
  const wchar_t* text;  // for STRING; "<dir>" is the install directory
};

// Marks a value that is not written, so the task finds it missing.
const RegValue kAbsent = {ABSENT, L""};

RegValue Str(const wchar_t* text) { return {STRING, text}; }

// Where the manifest is. BACKUP_WITHOUT_SETUP_TEMP: no setup temporary
// directory is known, and the current directory holds what a backup below
// it would look like.
enum Manifest { IN_INSTALL_DIR, BACKUP_ONLY, NOWHERE, BACKUP_WITHOUT_SETUP_TEMP };

// The order here matches the order of each case's written list, which is compared by index.
const std::vector<std::string> kSuccessKeys = {
    "PreviousVersion", "UninstallReportVersion", "PreviousInstallType",
    "PreviousInstallPath"};

TEST(GetUninstallEnvironmentTest, DecidesFromTheRegistryAndTheManifest) {
  // Each case sets the key, the Install value, whether the directory exists, where the manifest
  // is, and the version values. It then gives the expected NeedUnistall value, the exact INFO
  // lines, and the values of kSuccessKeys.
  const struct {
    const char* name;
    bool key;
    RegValue install;
    bool dir_exists;
    Manifest manifest;
    RegValue version;
    RegValue rversion;
    const char* need;
    std::vector<std::string> logged;
    // The values of kSuccessKeys, when written ("<dir>": the directory).
    std::vector<std::string> written;
  } kCases[] = {
      {"no key", false, kAbsent, true, IN_INSTALL_DIR, kAbsent, kAbsent,
       "false", {"HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX open fail"}, {}},
      {"no Install value", true, kAbsent, true, IN_INSTALL_DIR,
       Str(L"3.2.0.1024"), kAbsent, "false",
       {"HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX read fail"}, {}},
      {"Install empty", true, Str(L""), true, IN_INSTALL_DIR,
       Str(L"3.2.0.1024"), kAbsent, "false", {"install path empty"}, {}},
      {"install directory deleted", true, Str(L"<dir>"), false, NOWHERE,
       Str(L"3.2.0.1024"), kAbsent, "false", {"install path not exists"}, {}},
      {"installed, no rversion", true, Str(L"<dir>"), true, IN_INSTALL_DIR,
       Str(L"3.2.0.1024"), kAbsent, "true", {},
       {"3.2.0.1024", "3.2.0.1024", "NewSetup", "<dir>"}},
      {"installed, rversion empty", true, Str(L"<dir>"), true, IN_INSTALL_DIR,
       Str(L"3.2.0.1024"), Str(L""), "true", {},
       {"3.2.0.1024", "", "NewSetup", "<dir>"}},
      {"installed, rversion given", true, Str(L"<dir>"), true, IN_INSTALL_DIR,
       Str(L"3.2.0.1024"), Str(L"3.2.0.1024-r7"), "true", {},
       {"3.2.0.1024", "3.2.0.1024-r7", "NewSetup", "<dir>"}},
      {"manifest only in the backup", true, Str(L"<dir>"), true, BACKUP_ONLY,
       Str(L"3.2.0.1024"), kAbsent, "true", {"Uninstall.xml path not exists"},
       {"3.2.0.1024", "3.2.0.1024", "NewSetup", "<dir>"}},
      {"no setup temporary directory", true, Str(L"<dir>"), true,
       BACKUP_WITHOUT_SETUP_TEMP, Str(L"3.2.0.1024"), kAbsent, "false",
       {"Uninstall.xml path not exists",
        "Uninstall.xml backup path not exists"},
       {}},
      {"no manifest anywhere", true, Str(L"<dir>"), true, NOWHERE,
       Str(L"3.2.0.1024"), kAbsent, "false",
       {"Uninstall.xml path not exists",
        "Uninstall.xml backup path not exists"},
       {}},
      {"version missing", true, Str(L"<dir>"), true, IN_INSTALL_DIR, kAbsent,
       kAbsent, "false",
       {"HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX version read fail"}, {}},
      {"version empty", true, Str(L"<dir>"), true, IN_INSTALL_DIR, Str(L""),
       kAbsent, "false", {"version empty"}, {}},
      {"version a DWORD", true, Str(L"<dir>"), true, IN_INSTALL_DIR,
       {DWORD_VALUE, L""}, kAbsent, "false",
       {"HKEY_LOCAL_MACHIN\\Software\\Kestrel\\LumoNX version read fail"}, {}},
  };

  // Held across every case; each case still deletes and rewrites the key itself.
  test_support::ScopedRegKeyReset registry(HKEY_LOCAL_MACHINE,
                                           kLumoRegistryKey);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir scratch;
    // The directory name has a space and non-ASCII characters, so the path must survive the
    // registry and the UTF-8 context intact.
    const base::FilePath install_dir = scratch.path().Append(L"Lumo 安装");
    const base::FilePath setup_temp = scratch.path().Append(L"STemp");
    if (c.dir_exists) ASSERT_TRUE(base::CreateDirectoryTree(install_dir));
    // A manifest is written only into an install directory that exists.
    if (c.manifest == IN_INSTALL_DIR && c.dir_exists) {
      ASSERT_TRUE(test_support::WriteStringToFile(
          install_dir.Append(L"Uninstall.xml"), "<Uninstall/>"));
    }
    if (c.manifest == BACKUP_ONLY || c.manifest == BACKUP_WITHOUT_SETUP_TEMP) {
      // For version "3.2.0.1024", the backup goes to STemp\Uninstall\3.2.0.1024\Uninstall.xml.
      // Without a setup temporary directory, the same tree goes under the current directory, so
      // that a lookup relative to it would find it. The case expects it not to be found.
      const base::FilePath backup =
          (c.manifest == BACKUP_ONLY ? setup_temp : scratch.path())
              .Append(L"Uninstall")
              .Append(c.version.text);
      ASSERT_TRUE(base::CreateDirectoryTree(backup));
      ASSERT_TRUE(test_support::WriteStringToFile(
          backup.Append(L"Uninstall.xml"), "<Uninstall/>"));
    }

    // Deleting the key first stops values from the previous case leaking into this one.
    ASSERT_TRUE(test_support::DeleteRegKey(HKEY_LOCAL_MACHINE,
                                           kLumoRegistryKey));
    const std::map<std::wstring, RegValue> values = {
        {L"Install", c.install},
        {L"version", c.version},
        {L"rversion", c.rversion}};
    if (c.key) {
      // The extra DWORD creates the key even when no value is written, so "no Install value" finds
      // a key that exists but has no Install.
      ASSERT_TRUE(test_support::WriteRegDword(HKEY_LOCAL_MACHINE,
                                              kLumoRegistryKey, L"unrelated",
                                              1));
    }
    for (const auto& value : values) {
      if (!c.key || value.second.kind == ABSENT) continue;
      // A DWORD where a string is expected must count as a failed read, just like a missing value.
      if (value.second.kind == DWORD_VALUE) {
        ASSERT_TRUE(test_support::WriteRegDword(
            HKEY_LOCAL_MACHINE, kLumoRegistryKey, value.first, 3));
        continue;
      }
      // "<dir>" stands for this case's own scratch directory, which differs from case to case.
      const std::wstring text = value.second.text == std::wstring(L"<dir>")
                                    ? install_dir.value()
                                    : value.second.text;
      ASSERT_TRUE(test_support::WriteRegString(
          HKEY_LOCAL_MACHINE, kLumoRegistryKey, value.first, text));
    }

    // A fresh setup context for each case.
    base::AtExitManager at_exit;
    // The case without a setup temporary directory simply leaves this context value unset.
    if (c.manifest != BACKUP_WITHOUT_SETUP_TEMP)
      setup::SetContextWString("SetupTempPath", setup_temp.value());
    test_support::ScopedCurrentDirectory current_directory(scratch.path());
    tasks_test::TaskLog log;
    uninstall::GetUninstallEnvironment task;
    task.Run(NULL);

    std::string need;
    // The value must be written in every case, as "true" or "false".
    EXPECT_TRUE(setup::GetContextString("NeedUnistall", &need));
    EXPECT_EQ(c.need, need);

    std::vector<std::string> logged;
    for (const auto& line : log.Lines()) {
      // Every message, failures included, is expected at INFO level.
      EXPECT_EQ("INFO", line.level) << line.text;
      logged.push_back(line.text);
    }
    EXPECT_EQ(c.logged, logged);

    for (size_t i = 0; i < kSuccessKeys.size(); ++i) {
      std::string value;
      const bool found = setup::GetContextString(kSuccessKeys[i], &value);
      // The four keys are written all together or not at all, so each key's presence must match
      // whether the case expects writes.
      EXPECT_EQ(!c.written.empty(), found) << kSuccessKeys[i];
      if (!found || c.written.empty()) continue;
      const std::string expected =
          c.written[i] == "<dir>" ? base::WideToUTF8(install_dir.value())
                                  : c.written[i];
      EXPECT_EQ(expected, value) << kSuccessKeys[i];
    }
  }
}

}  // namespace
