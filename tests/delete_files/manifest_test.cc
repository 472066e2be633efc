// How DeleteFiles finds, loads and interprets "Uninstall.xml": one table of
// manifests, each run through the task on a prepared install, checking the
// log lines and what was or was not touched.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "OspreySetup/uninstall/uninstall_manifest.h"
#include "base/file_util.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "tests/delete_files/delete_files_fixture.h"
#include "tests/support/scoped_current_directory.h"

namespace delete_files_test {
namespace {

using test_support::kLumoRegistryKey;
using test_support::PathExists;

// The current user's Run key. The test puts a LumoNX value here, and the task deletes it once it
// gets past the manifest checks, so whether the value is still there is checked against
// ManifestCase::acts.
const wchar_t kAutostartKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Appends the data-directory lines after the given ones, for rows whose run reaches the
// data-directory pass. WithDataLines({}) is exactly NoDataDirectoryLines().
std::vector<std::string> WithDataLines(std::vector<std::string> lines) {
  const std::vector<std::string> data_lines = NoDataDirectoryLines();
  lines.insert(lines.end(), data_lines.begin(), data_lines.end());
  return lines;
}

// Registry values a manifest may name, below the test key of the current
// user: "<subkey>\<value>" ("<subkey>\" for the default value).
const char* const kTestValues[] = {
    "Lower\\v", "Short\\v", "Long\\", "Long\\keep",
};
// What TestValuesLeft returns when nothing was removed: kTestValues sorted and joined by blanks
// ("Long\" sorts before "Long\keep" as its prefix, and "Long" before "Lower").
const char kAllTestValues[] = "Long\\ Long\\keep Lower\\v Short\\v";

// How the install is prepared beyond writing the manifest text of the row.
enum Setup {
  PLAIN,
  // The manifest is open elsewhere, shared with nobody.
  LOCKED,
  // No primary manifest; the registry's version text is empty while a
  // manifest waits where an empty version would lead.
  EMPTY_REGISTRY_VERSION,
  // The current directory is the install directory.
  INSTALL_DIR_CURRENT,
};

// One row of the table: the manifest written, the extra setup, and everything the run is expected
// to log, remove, start and leave.
struct ManifestCase {
  // Printed by PrintTo and turned into the test name by INSTANTIATE_TEST_SUITE_P.
  const char* name;
  Setup setup;
  // The whole file; NULL writes none. "$INST$" is the install directory.
  const char* manifest;
  std::vector<std::string> log;
  // Whether the task got past the manifest checks (the autostart value
  // is gone).
  bool acts;
  // Whether keep.dat in the install directory was deleted.
  bool file_removed;
  // Programs started, each "<program> (<argument count>, hidden|shown):
  // <arguments joined by |>", and modules unregistered,
  // "<module>: unregistered"; sorted.
  std::vector<std::string> launches;
  // The test values left, sorted, joined by blanks.
  const char* values_left;
};

// Used only by EMPTY_REGISTRY_VERSION, after Expand has replaced $INST$.
const char kFiles[] = "<Files><File path=\"$INST$\\keep.dat\"/></Files>";

// Wraps a version element and a body in an XML declaration and the Uninstall root.
std::string Manifest(const std::string& version, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Uninstall>" + version +
         body + "</Uninstall>\n";
}

const std::string kVersion10 = "<Version versionnum=\"1.0\"/>";

// Entries vary the element name, the case of type, and whether type, path or argument is present.
// The "modules" row expects exactly three effects from them: rec.exe with the quiet argument,
// probe.dll unregistered, and lumo_df_rec.exe with one empty argument. It also expects four error
// lines.
const std::string kModules =
    "<Regsvr>"
    "<Other type=\"EXE\" path=\"$intallpath$\\rec.exe\" "
    "uninstall_arg=\"before first\"/>"
    "<Moudle type=\"exe\" path=\"$intallpath$\\rec.exe\" "
    "uninstall_arg=\"lower case\"/>"
    "<Moudle type=\"EXE\" path=\"$intallpath$\\rec.exe\" "
    "uninstall_arg=\"/uninstall --mode quiet\"/>"
    "<Moudle type=\"EXE\" path=\"$intallpath$\\LUMOGUARD.EXE\" "
    "uninstall_arg=\"guard\"/>"
    "<Other path=\"$intallpath$\\rec.exe\" uninstall_arg=\"no type\"/>"
    "<Moudle type=\"DLL\"/>"
    "<Moudle type=\"EXE\" uninstall_arg=\"no path\"/>"
    "<Moudle type=\"EXE\" path=\"$intallpath$\\rec.exe\"/>"
    "<Moudle type=\"DLL\" path=\"$intallpath$\\probe.dll\"/>"
    "<Moudle type=\"EXE\" path=\"$common$\\lumo_df_rec.exe\" "
    "uninstall_arg=\"\"/>"
    "</Regsvr>";

// Three spellings of the root are given. Lower's value survives in the "registry keys" row, so
// only "HKCU" and "HKEY_CURRENT_USER" act. "@" removes the default value, a Value without name
// logs "name == NULL", and a Key lacking rootkey or subkey logs its own error.
const std::string kKeys =
    "<Registry>"
    "<Key rootkey=\"hkcu\" subkey=\"Software\\LumoDeleteFilesTest\\Lower\">"
    "<Value name=\"v\"/></Key>"
    "<Key rootkey=\"HKCU\" subkey=\"Software\\LumoDeleteFilesTest\\Short\">"
    "<Value name=\"v\"/></Key>"
    "<Key rootkey=\"HKEY_CURRENT_USER\" "
    "subkey=\"Software\\LumoDeleteFilesTest\\Long\">"
    "<Value name=\"@\"/><Value/></Key>"
    "<Key subkey=\"Software\\LumoDeleteFilesTest\\Short\"/>"
    "<Key rootkey=\"HKCU\"/>"
    "<Key rootkey=\"HKCU\" subkey=\"Software\\LumoDeleteFilesTest\\Missing\">"
    "<Value/></Key>"
    "</Registry>";

// Rows that stop at the manifest checks leave everything; rows that act log the data-directory
// lines. "three-part version" logs an error yet still acts, and "padded version" acts without
// logging the version.
const ManifestCase kCases[] = {
    {"missing", PLAIN, NULL, {}, false, false, {}, kAllTestValues},
    {"unreadable", LOCKED, "<Uninstall/>", {"ERROR ErrorID = 3"}, false,
     false, {}, kAllTestValues},
    {"not XML", PLAIN, "this is <not xml", {"ERROR ErrorID = 7"}, false,
     false, {}, kAllTestValues},
    {"empty file", PLAIN, "", {"ERROR ErrorID = 13"}, false, false, {},
     kAllTestValues},
    {"no root", PLAIN, "<Install><Version versionnum=\"1.0\"/></Install>",
     {"ERROR uninstall_root == NULL"}, false, false, {}, kAllTestValues},
    {"no version element", PLAIN, "<Uninstall><Files/></Uninstall>",
     {"ERROR version_num_value == NULL"}, false, false, {}, kAllTestValues},
    {"no version attribute", PLAIN,
     "<Uninstall><Version num=\"1.0\"/><Files/></Uninstall>",
     {"ERROR version_num_value == NULL"}, false, false, {}, kAllTestValues},
    {"three-part version", PLAIN,
     "<Uninstall><Version versionnum=\"1.0.0\"/>"
     "<Files><File path=\"$INST$\\keep.dat\"/></Files></Uninstall>",
     WithDataLines({"ERROR version num invalid"}), true, true, {},
     kAllTestValues},
    {"version 2.5", PLAIN,
     "<Uninstall><Version versionnum=\"2.5\"/>"
     "<Files><File path=\"$INST$\\keep.dat\"/></Files></Uninstall>",
     WithDataLines({"INFO version num = 2.5"}), true, true, {},
     kAllTestValues},
    {"padded version", PLAIN,
     "<Uninstall><Version versionnum=\" 1 . 0 \"/>"
     "<Files><File path=\"$INST$\\keep.dat\"/></Files></Uninstall>",
     WithDataLines({}), true, true, {}, kAllTestValues},
    {"modules", PLAIN, NULL /* kModules, see ManifestText */,
     {"ERROR type == NULL", "ERROR path == NULL", "ERROR path == NULL",
      "ERROR arg == NULL"},
     true, false,
     {"lumo_df_rec.exe (1, hidden): ", "probe.dll: unregistered",
      "rec.exe (1, hidden): /uninstall --mode quiet"},
     kAllTestValues},
    {"registry keys", PLAIN, NULL /* kKeys */,
     {"ERROR name == NULL", "ERROR root_key == NULL", "ERROR sub_key == NULL",
      "ERROR open key:HKCU\\Software\\LumoDeleteFilesTest\\Missingfailed"},
     true, false, {}, "Long\\keep Lower\\v"},
    {"Dir outside Files", PLAIN,
     "<Uninstall><Version versionnum=\"1.0\"/>"
     "<Dir path=\"$INST$\\empty\"/><Files/></Uninstall>",
     WithDataLines({}), true, false, {}, kAllTestValues},
    {"relative paths", INSTALL_DIR_CURRENT,
     "<Uninstall><Version versionnum=\"1.0\"/><Files>"
     "<File path=\"keep.dat\"/><File path=\"\\keep.dat\"/>"
     "<File/><Dir path=\"empty\"/></Files></Uninstall>",
     // Directories are read in the directory pass, after the data
     // directories.
     {"ERROR path not absolute, skipped: keep.dat",
      "ERROR path not absolute, skipped: \\keep.dat",
      "ERROR path_name == NULL", "ERROR mini_app_path not exist",
      "ERROR versions not exist", "ERROR versions not exist",
      "ERROR versions not exist",
      "ERROR path not absolute, skipped: empty"},
     true, false, {}, kAllTestValues},
    {"empty registry version", EMPTY_REGISTRY_VERSION, NULL, {}, false, false,
     {}, kAllTestValues},
};

// Lets gtest print a failing parameter by its name only.
void PrintTo(const ManifestCase& test_case, std::ostream* out) {
  *out << test_case.name;
}

// The manifests too long for the table.
std::string ManifestText(const ManifestCase& test_case) {
  const std::string name = test_case.name;
  // These two rows hold NULL in the table; their text is chosen here by name.
  if (name == "modules") return Manifest(kVersion10, kModules);
  if (name == "registry keys") return Manifest(kVersion10, kKeys);
  return test_case.manifest ? test_case.manifest : "";
}

// Tells "empty file" (an empty, non-NULL text, so an empty file is written) apart from "missing"
// (NULL and not named above, so no file).
bool HasManifest(const ManifestCase& test_case) {
  return test_case.manifest || ManifestText(test_case) != "";
}

// Empty on failure, which the test turns into an assertion failure.
std::wstring CommonFilesDir() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(NULL, CSIDL_PROGRAM_FILES_COMMON, NULL, 0,
                                buffer))) {
    return std::wstring();
  }
  return buffer;
}

// What was started, as ManifestCase::launches has it, for every record in
// |dir| ("*.rec" files of record_launch, "*.unregistered" of
// unregister_probe).
void CollectLaunches(const FilePath& dir, std::vector<std::string>* launches) {
  WIN32_FIND_DATAW data;
  const HANDLE find =
      ::FindFirstFileW(dir.Append(L"*").value().c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = base::WideToUTF8(data.cFileName);
    // The program name runs up to the second dot. For a name like "rec.exe.7.rec" that gives
    // "rec.exe"; with a single dot, find returns npos and substr keeps the whole name.
    const size_t program_end = name.find('.', name.find('.') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0) {
      std::string text;
      test_support::ReadFileToString(dir.Append(data.cFileName), &text);
      const std::vector<std::string> lines = test_support::SplitLines(text);
      std::vector<std::string> head;
      // The first line is "<count> <show>". Any other shape sets count to -1, so no arguments are
      // joined and the entry reads "(-1, …)".
      if (!lines.empty()) base::SplitString(lines[0], ' ', &head);
      int count = -1;
      int show = -1;
      if (head.size() != 2 || !base::StringToInt(head[0], &count) ||
          !base::StringToInt(head[1], &show)) {
        count = -1;
      }
      std::string args;
      for (int i = 1; i <= count && i < static_cast<int>(lines.size()); ++i)
        args += (i > 1 ? "|" : "") + lines[i];
      launches->push_back(name.substr(0, program_end) + " (" +
                          base::IntToString(count) +
                          (show == SW_HIDE ? ", hidden" : ", shown") +
                          "): " + args);
    } else if (name.size() > 13 &&
               name.compare(name.size() - 13, 13, ".unregistered") == 0) {
      launches->push_back(name.substr(0, name.size() - 13) +
                          ": unregistered");
    }
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

std::string TestValuesLeft() {
  std::vector<std::string> left;
  for (const char* item : kTestValues) {
    const std::wstring text = base::UTF8ToWide(item);
    // Splits at the first backslash into subkey and value name. "Long\" gives an empty name, which
    // is the default value.
    const size_t separator = text.find(L'\\');
    if (RegValueExists(HKEY_CURRENT_USER,
                       std::wstring(L"Software\\LumoDeleteFilesTest\\") +
                           text.substr(0, separator),
                       text.substr(separator + 1))) {
      left.push_back(item);
    }
  }
  // Sorted so the result compares directly with the table's strings, whatever order kTestValues
  // has.
  std::sort(left.begin(), left.end());
  std::string joined;
  for (const std::string& item : left)
    joined += (joined.empty() ? "" : " ") + item;
  return joined;
}

class ManifestTest : public DeleteFilesTest,
                     public testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestTest, LogsAndTouchesWhatTheManifestSays) {
  const ManifestCase& test_case = GetParam();
  const FilePath inst = install_dir();
  MakeFile(inst.Append(L"keep.dat"));
  MakeDir(inst.Append(L"empty"));
  // Every program a manifest may start is a copy of record_launch, which leaves a record that
  // CollectLaunches reads back.
  ASSERT_TRUE(CopyHelper(L"record_launch.exe", inst.Append(L"rec.exe")));
  ASSERT_TRUE(CopyHelper(L"record_launch.exe", inst.Append(L"LUMOGUARD.EXE")));
  ASSERT_TRUE(CopyHelper(L"unregister_probe.dll", inst.Append(L"probe.dll")));
  // lumo_df_rec.exe lies outside the install directory, so the loop at the end of the test deletes
  // it and its records.
  const FilePath common(CommonFilesDir());
  ASSERT_FALSE(common.empty());
  const FilePath common_program = common.Append(L"lumo_df_rec.exe");
  ASSERT_TRUE(CopyHelper(L"record_launch.exe", common_program));

  const std::wstring test_key = std::wstring(kTestKey) + L"\\";
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, test_key + L"Lower", L"v", L"1"));
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, test_key + L"Short", L"v", L"1"));
  ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, test_key + L"Long", L"", L"1"));
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, test_key + L"Long", L"keep", L"1"));
  ScopedRegistryString autostart(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX");
  // Written after its guard is set up. Its presence after the run is compared with
  // ManifestCase::acts.
  ASSERT_TRUE(
      WriteRegString(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX", L"lumo.exe"));
  // Guards the version value, which only EMPTY_REGISTRY_VERSION overwrites.
  ScopedRegistryString version(HKEY_LOCAL_MACHINE, kLumoRegistryKey,
                               L"version");

  if (HasManifest(test_case)) WriteManifest(ManifestText(test_case));
  base::win::ScopedHandle lock;
  // Share mode 0 makes the task's own open of the manifest fail, which the "unreadable" row
  // expects as ErrorID 3.
  if (test_case.setup == LOCKED) {
    lock.Set(::CreateFileW(inst.Append(L"Uninstall.xml").value().c_str(),
                           GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL));
    ASSERT_TRUE(lock.IsValid());
  }
  // A manifest is placed where the empty version would lead. The row expects no log and no action,
  // so the task must not use it.
  if (test_case.setup == EMPTY_REGISTRY_VERSION) {
    ASSERT_TRUE(
        WriteRegString(HKEY_LOCAL_MACHINE, kLumoRegistryKey, L"version", L""));
    // Where an empty version text would lead.
    MakeFile(scratch().Append(L"STemp\\Uninstall\\Uninstall.xml"),
             Manifest(kVersion10, Expand(kFiles)));
  }
  std::unique_ptr<test_support::ScopedCurrentDirectory> in_install;
  if (test_case.setup == INSTALL_DIR_CURRENT)
    in_install.reset(new test_support::ScopedCurrentDirectory(inst));

  const std::vector<std::string> log = RunTask();
  // The current directory and the lock are released before the checks. Waiting for child processes
  // lets every started program finish writing its record before the records are collected.
  in_install.reset();
  lock.Close();
  EXPECT_TRUE(WaitForChildProcesses(60 * 1000));

  EXPECT_TRUE(LinesMatch(test_case.log, log));
  EXPECT_EQ(!test_case.acts,
            RegValueExists(HKEY_CURRENT_USER, kAutostartKey, L"LumoNX"));
  EXPECT_EQ(!test_case.file_removed, PathExists(inst.Append(L"keep.dat")));
  // Only "Files" lists directories.
  EXPECT_TRUE(PathExists(inst.Append(L"empty")));

  std::vector<std::string> launches;
  CollectLaunches(inst, &launches);
  CollectLaunches(common, &launches);
  std::sort(launches.begin(), launches.end());
  EXPECT_EQ(test_case.launches, launches);
  EXPECT_EQ(test_case.values_left, TestValuesLeft());
  // Emptied keys go, up to the first one that holds something else.
  EXPECT_EQ(
      std::string(test_case.values_left).find("Short") == std::string::npos,
      !RegKeyExists(HKEY_CURRENT_USER, test_key + L"Short"));
  // The test key itself always stays, even in rows that empty some of its subkeys.
  EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, kTestKey));

  // Removes the copied program and every record it wrote beside it in the common files directory.
  for (const wchar_t* pattern : {L"lumo_df_rec.exe*"}) {
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileW(common.Append(pattern).value().c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) continue;
    do {
      ::DeleteFileW(common.Append(data.cFileName).value().c_str());
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, ManifestTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<ManifestCase>& info) {
      std::string name;
      // gtest test names allow only letters, digits and underscores, so "not XML" becomes
      // "not_XML".
      for (const char* c = info.param.name; *c; ++c)
        name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// Every occurrence of a macro is expanded, left to right; the text put in is
// not searched again for the same macro. The argument is taken verbatim.
TEST_F(DeleteFilesTest, ModulePathMacrosAreExpandedEverywhere) {
  WriteManifest(Manifest(
      kVersion10,
      "<Regsvr><Moudle type=\"DLL\" "
      "path=\"$intallpath$\\a\\$intallpath$\\$common$.dll\"/>"
      "<Moudle type=\"EXE\" path=\"$common$$intallpath$\" "
      "uninstall_arg=\"$intallpath$\"/></Regsvr>"));
  uninstall::UninstallManifest manifest;
  ASSERT_TRUE(manifest.Load(install_dir().Append(L"Uninstall.xml")));
  std::vector<std::wstring> seen;
  // The install path itself contains the macro, so any rescanning of replaced text would show up.
  // "$intallpath$\a\$intallpath$\$common$.dll" becomes "<$intallpath$>\a\<$intallpath$>\C.dll".
  // The argument "$intallpath$" comes back unchanged, and a DLL without uninstall_arg gives an
  // empty argument.
  manifest.ReadModules(
      L"<$intallpath$>", L"C",
      [&seen](const uninstall::UninstallManifest::Module& module) {
        seen.push_back(module.path + L"|" + module.argument);
      });
  const std::vector<std::wstring> expected = {
      L"<$intallpath$>\\a\\<$intallpath$>\\C.dll|",
      L"C<$intallpath$>|$intallpath$",
  };
  EXPECT_EQ(expected, seen);
}

}  // namespace
}  // namespace delete_files_test
