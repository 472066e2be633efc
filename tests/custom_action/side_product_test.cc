#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "UninstallCustomAction/task/uninstall_glimmer.h"
#include "UninstallCustomAction/task/uninstall_minifetch.h"
#include "base/file_path.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/custom_action/test_support.h"
#include "tests/support/files.h"
#include "tests/support/import_slot.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"

namespace custom_action_test {
namespace {

using test_support::ScratchDir;

const wchar_t kProbeProgram[] = L"side_product_probe.exe";
const wchar_t kMiniFetchName[] = L"minifetch.exe";
const wchar_t kGlimmerUninstallerName[] = L"uninst.exe";

// The mini-downloader's registration for the machine, in the 32-bit view:
// Wine's HKEY_CLASSES_ROOT shows the machine's classes only (not the
// user's), and there the 32-bit CLSIDFromProgID finds it.
const wchar_t kProgIdKey[] = L"Software\\Classes\\LumoMiniFetch.Downloader.1";
const wchar_t kTestClsid[] = L"{6F1C5A2E-3B7D-4C8E-9A10-2B3C4D5E6F70}";
const wchar_t kTestClassKey[] =
    L"Software\\Classes\\CLSID\\{6F1C5A2E-3B7D-4C8E-9A10-2B3C4D5E6F70}";

const wchar_t kGlimmerKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Glimmer.exe";

// How long a started probe may take to write its record.
const DWORD kRecordWaitMs = 30000;

void RemoveRegistrations() {
  test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kProgIdKey);
  test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kTestClassKey);
  test_support::DeleteRegKey(HKEY_LOCAL_MACHINE, kGlimmerKey);
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& from,
                        const std::wstring& to) {
  for (size_t at = text.find(from); at != std::wstring::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(command_line.c_str(), &count);
  for (int i = 0; argv && i < count; ++i) arguments.push_back(argv[i]);
  ::LocalFree(argv);
  return arguments;
}

// What a started probe wrote.
struct ProbeRecord {
  DWORD process_id;
  std::wstring command_line;
};

// Each case starts without the side products' registrations and ends
// without them. Probes that a task starts record themselves and keep
// running until the case releases them.
class SideProductTest : public testing::Test {
 protected:
  void SetUp() override {
    RemoveRegistrations();
    record_path_ = scratch_.path().Append(L"record.txt");
    hold_name_ =
        L"lumo_side_product_hold_" + std::to_wstring(::GetCurrentProcessId());
    hold_.Set(::CreateEventW(NULL, TRUE, FALSE, hold_name_.c_str()));
    ASSERT_TRUE(hold_.IsValid());
    ::SetEnvironmentVariableW(L"LUMO_PROBE_RECORD",
                              record_path_.value().c_str());
    ::SetEnvironmentVariableW(L"LUMO_PROBE_HOLD", hold_name_.c_str());
  }

  void TearDown() override {
    ReleaseProbes();
    ::SetEnvironmentVariableW(L"LUMO_PROBE_RECORD", NULL);
    ::SetEnvironmentVariableW(L"LUMO_PROBE_HOLD", NULL);
    RemoveRegistrations();
  }

  // Copies the probe program into |directory| (made if need be) as |name|.
  base::FilePath PlaceProbe(const base::FilePath& directory,
                            const wchar_t* name) {
    ::CreateDirectoryW(directory.value().c_str(), NULL);
    const base::FilePath target = directory.Append(name);
    const base::FilePath probe =
        base::FilePath(test_support::ExeDir()).Append(kProbeProgram);
    EXPECT_TRUE(
        ::CopyFileW(probe.value().c_str(), target.value().c_str(), FALSE))
        << "cannot copy " << base::WideToUTF8(probe.value());
    return target;
  }

  // Waits for the record of a started probe.
  bool WaitForRecord(ProbeRecord* record) {
    for (DWORD waited = 0; waited < kRecordWaitMs; waited += 50) {
      const std::string text = test_support::ReadFileBytes(record_path_);
      const size_t newline = text.find('\n');
      if (newline != std::string::npos) {
        record->process_id = std::stoul(text.substr(0, newline));
        record->command_line = base::UTF8ToWide(text.substr(newline + 1));
        started_.push_back(record->process_id);
        return true;
      }
      ::Sleep(50);
    }
    return false;
  }

  bool RecordWritten() const { return test_support::PathExists(record_path_); }

  // Whether a process of the image name |name| runs (a held probe would).
  static bool ProcessRuns(const wchar_t* name) {
    base::win::ScopedHandle snapshot(
        ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
         more = ::Process32NextW(snapshot.Get(), &entry)) {
      if (::CompareStringOrdinal(entry.szExeFile, -1, name, -1, TRUE) ==
          CSTR_EQUAL) {
        return true;
      }
    }
    return false;
  }

  // Lets held probes end, waits for those that recorded themselves and
  // forgets their record.
  void ReleaseProbes() {
    ::SetEvent(hold_.Get());
    for (DWORD process_id : started_) {
      base::win::ScopedHandle process(
          ::OpenProcess(SYNCHRONIZE, FALSE, process_id));
      if (process.IsValid()) {
        EXPECT_EQ(WAIT_OBJECT_0,
                  ::WaitForSingleObject(process.Get(), kRecordWaitMs));
      }
    }
    started_.clear();
    ::ResetEvent(hold_.Get());
    ::DeleteFileW(record_path_.value().c_str());
  }

  ScratchDir scratch_;

 private:
  base::FilePath record_path_;
  std::wstring hold_name_;
  base::win::ScopedHandle hold_;
  std::vector<DWORD> started_;
};

struct MiniFetchCase {
  const char* name;
  bool registered;         // the ProgID names the test class
  const wchar_t* server;   // LocalServer32 value, %P the probe's path;
                           // NULL: no LocalServer32 key
  bool from_probe_folder;  // run with the probe's folder as current one
  bool started;
};

// The mini-downloader's local server is found through its ProgID, and
// started with "/PrepareUninstall" when its value names a program by an
// absolute path (quotes around it removed); otherwise the task warns and
// starts nothing.
TEST_F(SideProductTest, MiniFetchByLocalServerValue) {
  const MiniFetchCase kCases[] = {
      {"not registered", false, NULL, false, false},
      {"no LocalServer32 key", true, NULL, false, false},
      {"quoted path", true, L"\"%P\"", false, true},
      {"plain path", true, L"%P", false, true},
      {"doubled quotes", true, L"\"\"%P\"\"", false, true},
      {"arguments after the path", true, L"\"%P\" /Automation", false, false},
      {"relative path", true, L"minifetch.exe", true, false},
  };
  const base::FilePath folder = scratch_.path().Append(L"Mini Fetch");
  const base::FilePath probe = PlaceProbe(folder, kMiniFetchName);
  for (const MiniFetchCase& mini_fetch_case : kCases) {
    SCOPED_TRACE(mini_fetch_case.name);
    if (mini_fetch_case.registered) {
      ASSERT_TRUE(test_support::WriteRegString(
          HKEY_LOCAL_MACHINE, std::wstring(kProgIdKey) + L"\\CLSID", L"",
          kTestClsid));
    }
    if (mini_fetch_case.server) {
      ASSERT_TRUE(test_support::WriteRegString(
          HKEY_LOCAL_MACHINE, std::wstring(kTestClassKey) + L"\\LocalServer32",
          L"", ReplaceAll(mini_fetch_case.server, L"%P", probe.value())));
    }
    wchar_t current_directory[MAX_PATH] = {0};
    ::GetCurrentDirectoryW(MAX_PATH, current_directory);
    if (mini_fetch_case.from_probe_folder)
      ::SetCurrentDirectoryW(folder.value().c_str());

    LogWatcher log;
    uninstall::UninstallMiniFetch task;
    task.Run(NULL);
    ::SetCurrentDirectoryW(current_directory);

    if (mini_fetch_case.started) {
      ProbeRecord record;
      ASSERT_TRUE(WaitForRecord(&record));
      EXPECT_EQ(L"\"" + probe.value() + L"\" /PrepareUninstall",
                record.command_line);
      const std::vector<std::wstring> expected_argv = {probe.value(),
                                                       L"/PrepareUninstall"};
      EXPECT_EQ(expected_argv, SplitCommandLine(record.command_line));
      EXPECT_TRUE(log.NewLines().empty());
    } else {
      EXPECT_FALSE(ProcessRuns(kMiniFetchName));
      EXPECT_FALSE(RecordWritten());
      const std::vector<std::string> expected_lines = {
          "minifetch.exe not exist."};
      const std::vector<test_support::LogLine> lines = log.NewLines();
      EXPECT_EQ(expected_lines, test_support::FindLogLines(lines, "", ""));
      EXPECT_EQ(expected_lines,
                test_support::FindLogLines(lines, "WARNING", ""));
    }
    ReleaseProbes();
    RemoveRegistrations();
  }
}

// The registry keys the task opens, recorded at the call.
extern "C" void* imp_reg_open_key_ex asm("__imp__RegOpenKeyExW@20");
typedef LONG(WINAPI* RegOpenKeyExFunction)(HKEY, LPCWSTR, DWORD, REGSAM,
                                            PHKEY);
RegOpenKeyExFunction g_real_reg_open_key_ex = NULL;
std::vector<std::pair<HKEY, std::wstring>>* g_opened_keys = NULL;

LONG WINAPI RecordingRegOpenKeyEx(HKEY root, LPCWSTR subkey, DWORD options,
                                  REGSAM access, PHKEY result) {
  if (g_opened_keys) g_opened_keys->emplace_back(root, subkey ? subkey : L"");
  return g_real_reg_open_key_ex(root, subkey, options, access, result);
}

// The program runs elevated: the server is read from the machine's class
// registrations, never through the classes root, which on Windows also
// shows the user's own classes (any program of the user may write those).
TEST_F(SideProductTest, MiniFetchServerComesFromTheMachineClasses) {
  const base::FilePath probe =
      PlaceProbe(scratch_.path().Append(L"Mini Fetch"), kMiniFetchName);
  ASSERT_TRUE(test_support::WriteRegString(
      HKEY_LOCAL_MACHINE, std::wstring(kProgIdKey) + L"\\CLSID", L"",
      kTestClsid));
  ASSERT_TRUE(test_support::WriteRegString(
      HKEY_LOCAL_MACHINE, std::wstring(kTestClassKey) + L"\\LocalServer32",
      L"", probe.value()));

  std::vector<std::pair<HKEY, std::wstring>> opened;
  g_opened_keys = &opened;
  {
    test_support::ScopedImportSlot hook(&imp_reg_open_key_ex,
                                        &RecordingRegOpenKeyEx,
                                        &g_real_reg_open_key_ex);
    uninstall::UninstallMiniFetch task;
    task.Run(NULL);
  }
  g_opened_keys = NULL;
  ProbeRecord record;
  EXPECT_TRUE(WaitForRecord(&record));

  const std::vector<std::pair<HKEY, std::wstring>> expected = {
      {HKEY_LOCAL_MACHINE,
       std::wstring(kTestClassKey) + L"\\LocalServer32"}};
  EXPECT_EQ(expected, opened);
}

struct GlimmerCase {
  const char* name;
  bool key;                     // the App Paths key exists
  const wchar_t* glimmer_path;  // "GlimmerPath", %D the folder; NULL: none
  bool uninstaller;             // uninst.exe is in the folder
  const char* warning;          // the one line logged, or NULL for none
};

// Glimmer's uninstaller, uninst.exe in the folder that "GlimmerPath"
// names, is started with "/S" as its only argument and runs on after the
// task has returned. Without the key or value the task does nothing and
// logs nothing.
TEST_F(SideProductTest, GlimmerByAppPaths) {
  const GlimmerCase kCases[] = {
      {"no App Paths key", false, NULL, true, NULL},
      {"no GlimmerPath", true, NULL, true, NULL},
      {"uninst.exe missing", true, L"%D", false, "uninst.exe not exist."},
      {"started", true, L"%D", true, NULL},
      {"started, folder with trailing backslash", true, L"%D\\", true, NULL},
  };
  int folder_number = 0;
  for (const GlimmerCase& glimmer_case : kCases) {
    SCOPED_TRACE(glimmer_case.name);
    const base::FilePath folder =
        scratch_.path().Append(L"Glimmer " + std::to_wstring(++folder_number));
    ::CreateDirectoryW(folder.value().c_str(), NULL);
    base::FilePath uninstaller = folder.Append(kGlimmerUninstallerName);
    if (glimmer_case.uninstaller)
      uninstaller = PlaceProbe(folder, kGlimmerUninstallerName);
    if (glimmer_case.key) {
      ASSERT_TRUE(test_support::WriteRegString(
          HKEY_LOCAL_MACHINE, kGlimmerKey, L"", L"C:\\Glimmer\\Glimmer.exe"));
    }
    if (glimmer_case.glimmer_path) {
      ASSERT_TRUE(test_support::WriteRegString(
          HKEY_LOCAL_MACHINE, kGlimmerKey, L"GlimmerPath",
          ReplaceAll(glimmer_case.glimmer_path, L"%D", folder.value())));
    }

    LogWatcher log;
    uninstall::UninstallGlimmer task;
    task.Run(NULL);

    const bool started = glimmer_case.key && glimmer_case.glimmer_path &&
                         glimmer_case.uninstaller;
    if (started) {
      ProbeRecord record;
      ASSERT_TRUE(WaitForRecord(&record));
      base::win::ScopedHandle process(
          ::OpenProcess(SYNCHRONIZE, FALSE, record.process_id));
      ASSERT_TRUE(process.IsValid());
      EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT),
                ::WaitForSingleObject(process.Get(), 0))
          << "the uninstaller should still run after the task returned";
      EXPECT_EQ(L"\"" + uninstaller.value() + L"\" /S", record.command_line);
      const std::vector<std::wstring> expected_argv = {uninstaller.value(),
                                                       L"/S"};
      EXPECT_EQ(expected_argv, SplitCommandLine(record.command_line));
    } else {
      EXPECT_FALSE(ProcessRuns(kGlimmerUninstallerName));
      EXPECT_FALSE(RecordWritten());
    }
    const std::vector<test_support::LogLine> lines = log.NewLines();
    if (glimmer_case.warning) {
      const std::vector<std::string> expected_lines = {glimmer_case.warning};
      EXPECT_EQ(expected_lines, test_support::FindLogLines(lines, "", ""));
      EXPECT_EQ(expected_lines,
                test_support::FindLogLines(lines, "WARNING", ""));
    } else {
      EXPECT_TRUE(lines.empty()) << test_support::DumpLogLines(lines);
    }
    ReleaseProbes();
    RemoveRegistrations();
  }
}

}  // namespace
}  // namespace custom_action_test
