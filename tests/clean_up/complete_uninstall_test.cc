/*
 * Runs the CompleteUninstall task on a worker thread and waits for its message box (dialog class
 * "#32770" with the product's title). It checks that the box belongs to that thread and has no
 * owner, is topmost and shows the system information icon. It then answers the box with an
 * external tool, which presses OK and prints what it saw. The test finally checks that the task's
 * thread returns and that the printed title, text and buttons match.
 */
#include "OspreySetup/uninstall/complete_uninstall.h"

#include <windows.h>

#include <memory>
#include <string>

#include "OspreySetup/task_base.h"
#include "OspreySetup/task_factory.h"
#include "base/at_exit.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"
#include "tests/tools/answer_dialog_runner.h"

namespace clean_up_test {
namespace {

// Must match the box's caption exactly: FindWindowW and the answering tool both look the box up by
// it.
const wchar_t kTitle[] = L"KestrelLumo卸载";

// Carries the task into the worker thread and the worker's thread id back out.
struct BoxThread {
  task::TaskBase* task;
  DWORD thread_id;
};

DWORD WINAPI RunTaskOnThread(void* parameter) {
  BoxThread* box_thread = static_cast<BoxThread*>(parameter);
  // Stored before Run, so the id is already set by the time the box exists and the main thread
  // reads it.
  box_thread->thread_id = ::GetCurrentThreadId();
  box_thread->task->Run(NULL);
  return 0;
}

HWND WaitForBox(DWORD timeout_ms) {
  // Polls every 20 ms, so a 20000 ms limit allows 1000 attempts; returns NULL if none finds the
  // box.
  for (DWORD waited = 0; waited < timeout_ms; waited += 20) {
    HWND box = ::FindWindowW(L"#32770", kTitle);
    if (box) return box;
    ::Sleep(20);
  }
  return NULL;
}

// The icon shown by a static control of |box|, or NULL.
HICON FindIcon(HWND box) {
  for (HWND child = ::GetWindow(box, GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      return reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
  }
  return NULL;
}

// As in the graph, the task runs on a thread of its own, not the thread
// that started it; the box is answered from another process.
TEST(CompleteUninstallTest, TellsTheUserFromItsOwnThread) {
  base::AtExitManager exit_manager;
  std::unique_ptr<task::TaskBase> task(
      task::CreateTaskByClassName("CompleteUninstall"));
  ASSERT_TRUE(task);
  BoxThread box_thread = {task.get(), 0};
  base::win::ScopedHandle thread(
      ::CreateThread(NULL, 0, &RunTaskOnThread, &box_thread, 0, NULL));
  ASSERT_TRUE(thread.IsValid());

  HWND box = WaitForBox(20000);
  EXPECT_TRUE(box != NULL) << "no completion box";
  if (box) {
    EXPECT_EQ(box_thread.thread_id, ::GetWindowThreadProcessId(box, NULL));
    EXPECT_NE(::GetCurrentThreadId(), box_thread.thread_id);
    EXPECT_TRUE(::GetWindow(box, GW_OWNER) == NULL);
    // System modal: above every other window.
    EXPECT_NE(0, ::GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // LoadIconW with a NULL module returns the shared system icon, so comparing handles is enough.
    EXPECT_TRUE(FindIcon(box) == ::LoadIconW(NULL, IDI_INFORMATION));
  }

  std::string output;
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   std::wstring(L"--title=\"") + kTitle +
                       L"\" --print --press=OK",
                   &output));
  // The box is modal to the worker thread, so Run can only return after the tool has pressed OK.
  ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
            ::WaitForSingleObject(thread.Get(), 20000))
      << "the task did not return once the box was closed";

  EXPECT_NE(std::string::npos, output.find("title: KestrelLumo卸载\n"))
      << output;
  EXPECT_NE(std::string::npos,
            output.find("text: KestrelLumo已成功地从您的计算机移除。\n"))
      << output;
  // An unexpanded placeholder would mean the product name was never substituted into the text.
  EXPECT_EQ(std::string::npos, output.find("[ProductName]")) << output;
  // One button: OK.
  const size_t button = output.find("button: ");
  ASSERT_NE(std::string::npos, button) << output;
  // The first "button: " entry must be exactly "button: 1 OK" (12 characters), and the next line
  // checks that no second button follows.
  EXPECT_EQ(0u, output.compare(button, 12, "button: 1 OK")) << output;
  EXPECT_EQ(std::string::npos, output.find("button: ", button + 1)) << output;
}

}  // namespace
}  // namespace clean_up_test
