// The answer_dialog helper against real message boxes shown by this process.

#include <windows.h>

#include <string>

#include "gtest/gtest.h"
#include "tests/tools/answer_dialog_runner.h"

namespace {

// Shows one message box on a thread of its own, so that the test thread
// stays free to run the helper. Buttons can be renamed before the box
// appears, to stand in for localised captions.
class BoxThread {
 public:
  // Empty captions leave the system's Yes and No captions in place. result_ stays -1 until
  // MessageBoxW returns, so Join can tell an answered box from one still open.
  BoxThread(const std::wstring& title, const std::wstring& text, UINT type,
            const std::wstring& yes_caption = std::wstring(),
            const std::wstring& no_caption = std::wstring())
      : title_(title), text_(text), type_(type), yes_caption_(yes_caption),
        no_caption_(no_caption), result_(-1), thread_(NULL) {}

  // A box still open here means the test failed before answering it. Pressing its first button and
  // waiting up to 10 s keeps the thread from reading this object's fields after it is destroyed.
  ~BoxThread() {
    if (!thread_) return;
    if (WaitForSingleObject(thread_, 0) == WAIT_TIMEOUT) {
      CloseBox();
      WaitForSingleObject(thread_, 10000);
    }
    CloseHandle(thread_);
  }

  bool Start() {
    // The thread reads this object's fields, so the BoxThread has to outlive the thread; the
    // destructor waits for that.
    thread_ = CreateThread(NULL, 0, &BoxThread::ThreadMain, this, 0, NULL);
    return thread_ != NULL;
  }

  // The box's answer (IDOK, IDYES, ...), or -1 if it is still open after
  // |timeout_ms|.
  int Join(DWORD timeout_ms = 30000) {
    // Without a successful Start, thread_ is NULL, the wait fails and Join returns -1. result_ is
    // read only after the thread has ended, and so after MessageBoxW has stored its answer.
    if (WaitForSingleObject(thread_, timeout_ms) != WAIT_OBJECT_0) return -1;
    return result_;
  }

 private:
  static DWORD WINAPI ThreadMain(void* param) {
    BoxThread* self = static_cast<BoxThread*>(param);
    HHOOK hook = NULL;
    if (!self->yes_caption_.empty() || !self->no_caption_.empty()) {
      // A CBT hook procedure gets no user pointer, so the box whose buttons are renamed is reached
      // through this static. Two renaming boxes open at once in this process would share it.
      current_ = self;
      // With no module and this thread's id, the hook sees only windows of this thread, so only
      // this box is renamed.
      hook = SetWindowsHookExW(WH_CBT, &BoxThread::RenameButtons, NULL,
                               GetCurrentThreadId());
    }
    // MessageBoxW blocks this thread until the box is answered, either by the helper or by
    // CloseBox.
    self->result_ = MessageBoxW(NULL, self->text_.c_str(),
                                self->title_.c_str(), self->type_);
    // The hook is removed only after the box is gone, so it stays in place for the whole
    // activation.
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
  }

  // Renames the Yes and No buttons when the box is activated.
  static LRESULT CALLBACK RenameButtons(int code, WPARAM wparam, LPARAM lparam) {
    // HCBT_ACTIVATE comes when the box is about to be activated, and its buttons already exist
    // then. Renaming them at this point means the helper only ever sees the new captions.
    if (code == HCBT_ACTIVATE && current_) {
      HWND box = reinterpret_cast<HWND>(wparam);
      if (!current_->yes_caption_.empty())
        SetDlgItemTextW(box, IDYES, current_->yes_caption_.c_str());
      if (!current_->no_caption_.empty())
        SetDlgItemTextW(box, IDNO, current_->no_caption_.c_str());
    }
    // Other hooks in the chain still get every notification, including the ones this hook ignores.
    return CallNextHookEx(NULL, code, wparam, lparam);
  }

  // Last resort for a failed test: answer the box with its first button.
  void CloseBox() {
    // "#32770" is the dialog window class that message boxes use. The box is found by its title
    // alone, so each test gives its boxes distinct titles.
    HWND box = FindWindowW(L"#32770", title_.c_str());
    if (!box) return;
    // The children are walked in z-order, and the first one of class Button is treated as the
    // box's first button.
    for (HWND child = GetWindow(box, GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[32] = {0};
      GetClassNameW(child, name, 32);
      if (lstrcmpiW(name, L"Button") == 0) {
        // Posting BN_CLICKED acts like a click without blocking on the box's thread. For a box
        // that is still showing, this ends MessageBoxW with that button's id.
        PostMessageW(box, WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED),
                     reinterpret_cast<LPARAM>(child));
        return;
      }
    }
  }

  // The box whose captions the CBT hook applies; set before the hook is installed.
  static BoxThread* current_;

  std::wstring title_;
  std::wstring text_;
  UINT type_;
  std::wstring yes_caption_;
  std::wstring no_caption_;
  // Written by the box thread and read by Join once that thread has ended.
  volatile int result_;
  HANDLE thread_;
};

BoxThread* BoxThread::current_ = NULL;

// The length -1 makes the returned size count the terminating null. For L"Text", size is 5 and the
// string gets 4 bytes. A failed conversion returns 0 and gives an empty string.
std::string Utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, NULL, 0, NULL,
                                 NULL);
  std::string result(size > 0 ? size - 1 : 0, '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], size, NULL,
                        NULL);
  return result;
}

// The helper prints one line per item, and "button: 1 OK" gives the OK button's id, IDOK = 1,
// before its caption.
TEST(AnswerDialogTest, ReadsTheBoxAndPressesOk) {
  BoxThread box(L"Answer Test OK", L"Uninstall is complete.", MB_OK);
  ASSERT_TRUE(box.Start());
  std::string output;
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   L"--title=\"Answer Test OK\" --print --press=OK", &output));
  EXPECT_EQ(IDOK, box.Join());
  EXPECT_NE(std::string::npos, output.find("title: Answer Test OK\n")) << output;
  EXPECT_NE(std::string::npos, output.find("text: Uninstall is complete.\n"))
      << output;
  EXPECT_NE(std::string::npos, output.find("button: 1 OK\n")) << output;
}

// Each way of naming a button reaches the right one.
TEST(AnswerDialogTest, PressesTheNamedButton) {
  struct Case {
    const wchar_t* title;
    UINT type;
    const wchar_t* yes_caption;  // empty: the system's caption
    const wchar_t* no_caption;
    const wchar_t* press;
    int expected;
  };
  // The cases press a button by its caption, by its mnemonic written with "&" in another case, by
  // id (6 is IDYES, 2 is IDCANCEL), and by a renamed caption. A renamed caption is pressed either
  // without its "(&Y)" suffix or in full.
  const Case cases[] = {
      {L"Answer Yes By Caption", MB_YESNO, L"", L"", L"--press=Yes", IDYES},
      {L"Answer No By Mnemonic", MB_YESNO, L"", L"", L"--press=&no", IDNO},
      {L"Answer Yes By Id", MB_YESNO, L"", L"", L"--press-id=6", IDYES},
      {L"Answer Cancel By Id", MB_OKCANCEL, L"", L"", L"--press-id=2",
       IDCANCEL},
      {L"Answer Localised Yes", MB_YESNO, L"\x662F(&Y)", L"\x5426(&N)",
       L"--press=\x662F", IDYES},
      {L"Answer Localised No", MB_YESNO, L"\x662F(&Y)", L"\x5426(&N)",
       L"--press=\x5426(&N)", IDNO},
  };
  // Each case has its own title, so the helper cannot pick up a box left over from the previous
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.title));
    BoxThread box(c.title, L"Remove Lumo?", c.type, c.yes_caption,
                  c.no_caption);
    ASSERT_TRUE(box.Start());
    std::wstring args = std::wstring(L"--title=\"") + c.title + L"\" " + c.press;
    std::string output;
    EXPECT_EQ(0, test_tools::RunAnswerDialog(args, &output)) << output;
    EXPECT_EQ(c.expected, box.Join());
  }
}

TEST(AnswerDialogTest, PrintsLocalisedCaptionsAsUtf8) {
  BoxThread box(L"Answer Print Localised", L"\x5378\x8F7D", MB_YESNO,
                L"\x662F(&Y)", L"\x5426(&N)");
  ASSERT_TRUE(box.Start());
  std::string output;
  // Id 7 is IDNO, pressed on a box whose captions were replaced with non-ASCII text.
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   L"--title=\"Answer Print Localised\" --print --press-id=7",
                   &output));
  EXPECT_EQ(IDNO, box.Join());
  // The helper prints wide text as UTF-8, so the expected strings are converted the same way
  // before searching.
  EXPECT_NE(std::string::npos, output.find("text: " + Utf8(L"\x5378\x8F7D")))
      << output;
  EXPECT_NE(std::string::npos, output.find("button: 6 " + Utf8(L"\x662F(&Y)")))
      << output;
  EXPECT_NE(std::string::npos, output.find("button: 7 " + Utf8(L"\x5426(&N)")))
      << output;
}

// The icon and whether the box stays above other windows.
TEST(AnswerDialogTest, PrintsTheIconAndTopmost) {
  struct Case {
    const wchar_t* title;
    UINT type;
    const char* icon;
    const char* topmost;
  };
  // Only the MB_SYSTEMMODAL case is expected to print "topmost: yes".
  const Case cases[] = {
      {L"Answer Icon None", MB_OK, "none", "no"},
      {L"Answer Icon Information", MB_OK | MB_ICONINFORMATION, "information",
       "no"},
      {L"Answer Icon Exclamation", MB_RETRYCANCEL | MB_ICONEXCLAMATION |
       MB_SYSTEMMODAL, "exclamation", "yes"},
      {L"Answer Icon Question", MB_YESNO | MB_ICONQUESTION, "question", "no"},
      {L"Answer Icon Error", MB_OK | MB_ICONERROR, "error", "no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.title));
    BoxThread box(c.title, L"Text", c.type);
    ASSERT_TRUE(box.Start());
    std::string output;
    EXPECT_EQ(0, test_tools::RunAnswerDialog(
                     std::wstring(L"--title=\"") + c.title +
                         L"\" --print --press-id=2",
                     &output));
    // The answer is not checked here; Join only makes sure the box is gone before the next case
    // reuses the loop.
    box.Join();
    // PrintedIconKind maps an "unknown 0x..." icon to a standard kind by comparing it with this
    // process's own icon handles.
    EXPECT_EQ(c.icon, test_tools::PrintedIconKind(output)) << output;
    EXPECT_EQ(c.topmost, test_tools::PrintedValue(output, "topmost"))
        << output;
    // The new lines come after the ones that were there before.
    EXPECT_LT(output.find("button: "), output.find("icon: ")) << output;
  }
}

// Exit code 2 means no such button. The box must then still be open: Join(200) returns -1, and a
// second run with OK closes it.
TEST(AnswerDialogTest, MissingButtonLeavesTheBoxOpen) {
  BoxThread box(L"Answer Missing Button", L"Text", MB_OK);
  ASSERT_TRUE(box.Start());
  std::string output;
  EXPECT_EQ(2, test_tools::RunAnswerDialog(
                   L"--title=\"Answer Missing Button\" --press=Retry", &output));
  EXPECT_NE(std::string::npos, output.find("no button")) << output;
  EXPECT_EQ(-1, box.Join(200));
  EXPECT_EQ(0, test_tools::RunAnswerDialog(
                   L"--title=\"Answer Missing Button\" --press=OK", NULL));
  EXPECT_EQ(IDOK, box.Join());
}

// Exit code 1 means no box was found. The elapsed time shows the helper waited the full 300 ms
// before giving up. The unsigned subtraction of tick counts stays correct across a wraparound.
TEST(AnswerDialogTest, GivesUpAfterTheTimeout) {
  DWORD start = GetTickCount();
  std::string output;
  EXPECT_EQ(1, test_tools::RunAnswerDialog(
                   L"--title=\"No Such Box\" --timeout-ms=300", &output));
  EXPECT_GE(GetTickCount() - start, 300u);
  EXPECT_NE(std::string::npos, output.find("no dialog")) << output;
}

TEST(AnswerDialogTest, RefusesWrongUsage) {
  // Each case must end with exit code 3: no arguments, no title, both --press and --press-id, a
  // non-numeric timeout, a negative id, and an unknown option.
  const wchar_t* const cases[] = {
      L"",
      L"--press=OK",
      L"--title=X --press=OK --press-id=1",
      L"--title=X --timeout-ms=soon",
      L"--title=X --press-id=-1",
      L"--title=X --unknown",
  };
  for (const wchar_t* args : cases) {
    SCOPED_TRACE(Utf8(args));
    EXPECT_EQ(3, test_tools::RunAnswerDialog(args, NULL));
  }
}

}  // namespace
