// The message boxes of StartUninstall and CheckLumoRunning as the user sees
// them: texts, buttons, icon, and whether the box stays above every other
// window. Each task runs on a thread of this test, as it runs on the
// program's UI thread; answer_dialog reads and answers each box from
// another process.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "OspreySetup/setup_context.h"
#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/support/demo_install.h"
#include "tests/support/files.h"
#include "tests/tools/answer_dialog_runner.h"

namespace {

const wchar_t kSingleInstanceMutexName[] = L"_FA~Hprz~3475";
const wchar_t kStartTitle[] = L"提示";
const wchar_t kRunningTitle[] = L"Lumo正在运行";

// One run of a task, made by the factory, on a thread of its own.
class TaskThread {
 public:
  explicit TaskThread(const char* class_name)
      : task_(task::CreateTaskByClassName(class_name)) {}

  bool Start() {
    if (!task_) return false;
    thread_.Set(::CreateThread(NULL, 0, &TaskThread::Main, this, 0, NULL));
    return thread_.IsValid();
  }

  // True once the task has returned, waiting at most |timeout_ms|.
  bool Join(DWORD timeout_ms) {
    return ::WaitForSingleObject(thread_.Get(), timeout_ms) == WAIT_OBJECT_0;
  }

 private:
  static DWORD WINAPI Main(void* parameter) {
    static_cast<TaskThread*>(parameter)->task_->Run(NULL);
    return 0;
  }

  std::unique_ptr<task::TaskBase> task_;
  base::win::ScopedHandle thread_;
};

// What a box is: everything answer_dialog prints about it.
struct Box {
  std::string title;
  std::vector<std::string> texts;
  std::vector<std::string> buttons;  // the identifiers
  std::string icon;
  bool topmost;
};

// Waits for the box titled |title|, reads it from another process and
// presses the button |button_id|. Returns once the box is gone, so that a
// box shown again under the same title is a new one.
Box AnswerBox(const std::wstring& title, int button_id) {
  HWND window = NULL;
  for (int waited = 0; !window && waited < 20000; waited += 20) {
    window = ::FindWindowW(L"#32770", title.c_str());
    if (!window) ::Sleep(20);
  }
  EXPECT_TRUE(window != NULL) << "no box";

  std::string output;
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   L"\"--title=" + title +
                       L"\" --print --timeout-ms=20000 --press-id=" +
                       std::to_wstring(button_id),
                   &output))
      << output;
  for (int waited = 0; window && ::IsWindow(window) && waited < 10000;
       waited += 20) {
    ::Sleep(20);
  }

  Box box;
  box.title = test_tools::PrintedValue(output, "title");
  box.icon = test_tools::PrintedIconKind(output);
  box.topmost = test_tools::PrintedValue(output, "topmost") == "yes";
  bool in_text = false;  // a text may span lines
  for (const std::string& line : test_support::SplitLines(output)) {
    if (line.compare(0, 6, "text: ") == 0) {
      box.texts.push_back(line.substr(6));
      in_text = true;
    } else if (line.compare(0, 8, "button: ") == 0) {
      box.buttons.push_back(line.substr(8, line.find(' ', 8) - 8));
      in_text = false;
    } else if (in_text) {
      box.texts.back() += "\n" + line;
    }
  }
  return box;
}

std::string CheckResult() {
  std::string result;
  setup::GetContextString("CheckResult", &result);
  return result;
}

// The first run of this process creates the single-instance name and keeps
// it for the life of the process, as a running uninstaller does; a second
// run then finds it taken. (No other test of this binary runs the task.)
TEST(UninstallDialogsTest, StartUninstallAsksOnceThenOnlyInforms) {
  base::AtExitManager at_exit;
  {
    base::win::ScopedHandle taken(
        ::OpenMutexW(SYNCHRONIZE, FALSE, kSingleInstanceMutexName));
    ASSERT_FALSE(taken.IsValid()) << "an uninstaller runs already";
  }
  const struct {
    const char* what;
    int press;
    std::vector<std::string> texts;
    std::vector<std::string> buttons;
  } kRuns[] = {
      {"the confirmation", IDNO, {"您确定要卸载此产品吗？"}, {"6", "7"}},
      {"another uninstaller runs", IDOK,
       {"已有安装程序正在运行，请稍后卸载。"}, {"1"}},
  };
  for (const auto& run : kRuns) {
    SCOPED_TRACE(run.what);
    setup::SetContextString("CheckResult", "");
    TaskThread thread("StartUninstall");
    ASSERT_TRUE(thread.Start());
    const Box box = AnswerBox(kStartTitle, run.press);
    ASSERT_TRUE(thread.Join(20000)) << "the task did not return";

    EXPECT_EQ("提示", box.title);
    EXPECT_EQ(run.texts, box.texts);
    EXPECT_EQ(run.buttons, box.buttons);
    EXPECT_EQ("information", box.icon);
    EXPECT_FALSE(box.topmost);
    EXPECT_EQ("ResultCancel", CheckResult());
  }
}

// While the client runs: a system-modal warning with Retry and Cancel;
// Retry while it still runs shows the same box again, Cancel ends.
TEST(UninstallDialogsTest, CheckLumoRunningWarnsAboveEveryWindow) {
  base::AtExitManager at_exit;
  test_support::ScratchDir scratch;
  test_support::DemoProcess client;
  ASSERT_TRUE(client.Start(test_support::DemoProgram::kKestrelClient,
                           scratch.path().Append(L"Lumo\\Lumo.exe")));
  setup::SetContextString("CheckResult", "");
  TaskThread thread("CheckLumoRunning");
  ASSERT_TRUE(thread.Start());

  for (int press : {IDRETRY, IDCANCEL}) {
    SCOPED_TRACE(press == IDRETRY ? "retry" : "cancel");
    const Box box = AnswerBox(kRunningTitle, press);
    EXPECT_EQ("Lumo正在运行", box.title);
    const std::vector<std::string> kTexts = {
        "Lumo正在运行，安装无法继续。\r\n"
        "请关闭Lumo并单击「重试」，或者单击「取消」退出安装。"};
    EXPECT_EQ(kTexts, box.texts);
    EXPECT_EQ(std::vector<std::string>({"4", "2"}), box.buttons);
    EXPECT_EQ("exclamation", box.icon);
    EXPECT_TRUE(box.topmost);
  }
  ASSERT_TRUE(thread.Join(20000)) << "the task did not return";
  EXPECT_EQ("ResultCancel", CheckResult());
  EXPECT_TRUE(client.IsRunning());
}

}  // namespace
