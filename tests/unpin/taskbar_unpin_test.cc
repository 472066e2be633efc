#include "OspreySetup/uninstall/taskbar_unpin_short_link.h"

#include <objbase.h>
#include <shlobj.h>
#include <wctype.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/file_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/windows_version.h"
#include "gtest/gtest.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/registry.h"

namespace unpin_test {

// The child runs the task once, with "PreviousInstallPath" set to the
// switch's value, and exits with the Windows major version it saw.
const char kUnpinChildSwitch[] = "unpin-child";

namespace {

using base::FilePath;
using test_support::PathExists;
using test_support::ScratchDir;

const wchar_t kRecordVariable[] = L"LUMO_PINNED_LIST_RECORD";
// Wine's per-program settings; "Version" sets what GetVersionExW reports.
const wchar_t kAppDefaultsKey[] = L"Software\\Wine\\AppDefaults";

typedef std::vector<std::string> Lines;

void RunUnpinTask() {
  std::unique_ptr<task::TaskBase> task(
      task::CreateTaskByClassName("TaskbarUnpinShortLink"));
  ASSERT_TRUE(task);
  task->Run(NULL);
}

// The current user's pinned taskbar and Start-menu folders are real folders
// of the test prefix. The tests pin shortcuts there and remove what they
// pinned. The stand-in pinned list (pinned_list_stub.dll) records what it
// is asked to unpin; it is registered among the machine's classes (the
// 32-bit view, which this 32-bit process writes and reads), since Wine's COM
// does not look at the per-user classes, and unregistered afterwards.
class TaskbarUnpinTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));  // as on the file thread
    com_initialized_ = true;

    wchar_t app_data[MAX_PATH] = {0};
    ASSERT_TRUE(::SHGetSpecialFolderPathW(NULL, app_data, CSIDL_APPDATA, TRUE));
    const FilePath pinned(FilePath(app_data).Append(
        L"Microsoft\\Internet Explorer\\Quick Launch\\User Pinned"));
    taskbar_ = pinned.Append(L"TaskBar");
    start_menu_ = pinned.Append(L"StartMenu");
    ASSERT_TRUE(base::CreateDirectoryTree(taskbar_));
    ASSERT_TRUE(base::CreateDirectoryTree(start_menu_));

    install_dir_ = scratch_.path().Append(L"Lumo");
    client_ = install_dir_.Append(L"Lumo.exe");
    ASSERT_TRUE(MakeProgram(client_));
    setup::SetContextWString("PreviousInstallPath", install_dir_.value());

    ASSERT_TRUE(test_support::RegisterPinnedListStandIn());
    record_ = scratch_.path().Append(L"unpinned.txt");
    ASSERT_TRUE(::SetEnvironmentVariableW(kRecordVariable,
                                          record_.value().c_str()));
  }

  void TearDown() override {
    ::SetEnvironmentVariableW(kRecordVariable, NULL);
    for (const FilePath& pin : pins_) ::DeleteFileW(pin.value().c_str());
    test_support::UnregisterPinnedListStandIn();
    if (com_initialized_) ::CoUninitialize();
  }

  bool MakeProgram(const FilePath& path) {
    return base::CreateDirectoryTree(path.DirName()) &&
           test_support::WriteStringToFile(path, "MZ");
  }

  // Pins a shortcut named |name| in |folder| that starts |target|.
  FilePath Pin(const FilePath& folder, const wchar_t* name,
               const std::wstring& target) {
    const FilePath pin = folder.Append(name);
    pins_.push_back(pin);
    EXPECT_TRUE(test_support::MakeShellLink(pin, target)) << pin.value();
    return pin;
  }

  // A pinned file that is no shortcut at all, under a shortcut's name.
  FilePath PinBroken(const FilePath& folder, const wchar_t* name) {
    const FilePath pin = folder.Append(name);
    pins_.push_back(pin);
    EXPECT_TRUE(test_support::WriteStringToFile(pin, "not a shell link"));
    return pin;
  }

  // The paths the pinned list was asked to unpin, in order.
  Lines Unpinned() {
    return test_support::SplitLines(test_support::ReadFileBytes(record_));
  }

  static std::string Utf8(const FilePath& path) {
    return base::WideToUTF8(path.value());
  }

  base::AtExitManager exit_manager_;
  bool com_initialized_ = false;
  ScratchDir scratch_;
  FilePath taskbar_;
  FilePath start_menu_;
  FilePath install_dir_;
  FilePath client_;
  FilePath record_;
  std::vector<FilePath> pins_;
};

TEST_F(TaskbarUnpinTest, UnpinsTheClientsShortcutsAndNothingElse) {
  const FilePath other = scratch_.path().Append(L"Other\\other.exe");
  const FilePath sibling = scratch_.path().Append(L"LumoBeta\\Lumo.exe");
  ASSERT_TRUE(MakeProgram(other));
  ASSERT_TRUE(MakeProgram(sibling));
  std::wstring client_other_case = client_.value();
  for (wchar_t& c : client_other_case) c = static_cast<wchar_t>(towupper(c));

  const FilePath taskbar_client = Pin(taskbar_, L"Lumo.lnk", client_.value());
  const FilePath start_client =
      Pin(start_menu_, L"Lumo Start.lnk", client_other_case);
  const std::vector<FilePath> kept = {
      Pin(taskbar_, L"Other.lnk", other.value()),
      Pin(taskbar_, L"Lumo Beta.lnk", sibling.value()),
      Pin(start_menu_, L"Other.lnk", other.value()),
      PinBroken(taskbar_, L"Broken.lnk"),
      PinBroken(start_menu_, L"Broken.lnk"),
  };
  // Only "*.lnk" files are pinned items.
  const FilePath not_a_pin = taskbar_.Append(L"Lumo.url");
  pins_.push_back(not_a_pin);
  ASSERT_TRUE(test_support::MakeShellLink(not_a_pin, client_.value()));

  RunUnpinTask();

  // Each by the shortcut's own path, the taskbar's first.
  const Lines expected = {Utf8(taskbar_client), Utf8(start_client)};
  EXPECT_EQ(expected, Unpinned());
  EXPECT_FALSE(PathExists(taskbar_client));
  EXPECT_FALSE(PathExists(start_client));
  for (const FilePath& pin : kept) EXPECT_TRUE(PathExists(pin)) << pin.value();
  EXPECT_TRUE(PathExists(not_a_pin));
  // The client itself is the file removal's business.
  EXPECT_TRUE(PathExists(client_));

  // COM is as the thread had it: still initialised once, no more.
  EXPECT_EQ(S_FALSE, ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
  ::CoUninitialize();
  ::CoUninitialize();
  EXPECT_EQ(S_OK, ::CoInitializeEx(NULL, COINIT_APARTMENTTHREADED));
}

TEST_F(TaskbarUnpinTest, NothingIsMeasuredAgainstTheCurrentDirectory) {
  // A shortcut without a file target, while the current directory lies
  // inside the install directory: made absolute, its empty target would
  // name that directory.
  const FilePath no_target = Pin(taskbar_, L"Shell folder.lnk", L"");
  FilePath resolved = no_target;
  ASSERT_TRUE(uninstall::ResolveShortcut(&resolved));
  ASSERT_TRUE(resolved.empty()) << resolved.value();
  const FilePath client_pin = Pin(taskbar_, L"Lumo.lnk", client_.value());

  wchar_t saved_current[MAX_PATH] = {0};
  ASSERT_NE(0u, ::GetCurrentDirectoryW(MAX_PATH, saved_current));
  ASSERT_TRUE(::SetCurrentDirectoryW(install_dir_.Append(L"..").value().c_str()));
  // Without an install directory nothing is unpinned, although the current
  // directory holds the client.
  setup::SetContextWString("PreviousInstallPath", L"");
  RunUnpinTask();
  setup::SetContextWString("PreviousInstallPath", L"Lumo");
  RunUnpinTask();
  EXPECT_TRUE(Unpinned().empty());

  const FilePath inside = install_dir_.Append(L"Bin");
  ASSERT_TRUE(base::CreateDirectoryTree(inside));
  ASSERT_TRUE(::SetCurrentDirectoryW(inside.value().c_str()));
  setup::SetContextWString("PreviousInstallPath", install_dir_.value());
  RunUnpinTask();
  ::SetCurrentDirectoryW(saved_current);

  EXPECT_EQ(Lines{Utf8(client_pin)}, Unpinned());
  EXPECT_TRUE(PathExists(no_target));
}

TEST_F(TaskbarUnpinTest, NothingHappensOnMajorVersionFive) {
  const FilePath pin = Pin(taskbar_, L"Lumo.lnk", client_.value());

  // Wine reports the version set for the program's name to every process
  // started from it afterwards.
  const std::wstring exe_name =
      FilePath(test_support::ExePath()).BaseName().value();
  const std::wstring app_key = std::wstring(kAppDefaultsKey) + L"\\" + exe_name;
  ASSERT_TRUE(test_support::WriteRegString(HKEY_CURRENT_USER, app_key,
                                           L"Version", L"winxp"));

  base::CommandLine child(base::CommandLine::NO_PROGRAM);
  test_support::SetUpChildCommandLine(kUnpinChildSwitch, install_dir_.value(),
                                      &child);
  const int major_version = test_support::RunProcess(child);
  test_support::DeleteRegKey(HKEY_CURRENT_USER, app_key);
  ::RegDeleteKeyW(HKEY_CURRENT_USER, kAppDefaultsKey);  // when left empty

  EXPECT_EQ(5, major_version);
  EXPECT_TRUE(PathExists(pin));
  EXPECT_TRUE(Unpinned().empty());

  // The same pin is unpinned where the version is not 5.
  EXPECT_LT(5, base::win::OSInfo::GetInstance()->major_version());
  EXPECT_LT(5, test_support::RunProcess(child));
  EXPECT_EQ(Lines{Utf8(pin)}, Unpinned());
}

}  // namespace

int RunUnpinChild(const base::CommandLine& command_line) {
  base::AtExitManager exit_manager;
  if (FAILED(::CoInitialize(NULL))) return -2;
  setup::SetContextWString(
      "PreviousInstallPath",
      command_line.GetSwitchValueNative(kUnpinChildSwitch));
  RunUnpinTask();
  ::CoUninitialize();
  return base::win::OSInfo::GetInstance()->major_version();
}

}  // namespace unpin_test

int main(int argc, char** argv) {
  base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
  command_line.ParseFromString(GetCommandLineW());
  if (command_line.HasSwitch(unpin_test::kUnpinChildSwitch))
    return unpin_test::RunUnpinChild(command_line);

  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
