// answer_dialog: finds a top-level dialog by its title, optionally prints
// what it says, and optionally presses one of its buttons, the way a UI
// automation tool would. Tests use it to answer the message boxes of the
// program under test.
//
//   answer_dialog --title=TEXT [--timeout-ms=N] [--class=NAME] [--print]
//                 [--press=CAPTION | --press-id=ID]
//
// --title      the dialog's exact window title (required).
// --timeout-ms how long to wait for the dialog to appear (default 10000).
// --class      the window class to look for (default "#32770", dialogs).
// --print      writes "title: ...", one "text: ..." line per static control
//              and one "button: <id> <caption>" line per button, then
//              "icon: <kind>" and "topmost: yes" or "topmost: no" (the
//              window is WS_EX_TOPMOST, as MB_SYSTEMMODAL makes a message
//              box), in UTF-8. The kind is "none", or the standard icon
//              the box shows: "information", "exclamation", "question" or
//              "error"; "unknown 0x<handle>" when the icon is none of
//              the standard icons as this process has them. (Windows gives
//              every process of a session the same handles for the
//              standard icons; Wine gives each process its own, so there a
//              box of another process shows "unknown" with the handle that
//              process's LoadIconW(NULL, IDI_...) returns.)
// --press      clicks the button with this caption. The comparison ignores
//              case, and also accepts the caption without its mnemonic:
//              "Yes" or "&Yes" for "&Yes", "是" or "是(&Y)" for "是(&Y)".
// --press-id   clicks the control with this identifier (1 = OK, 2 = Cancel,
//              6 = Yes, 7 = No, ...); without such a control the dialog gets
//              the WM_COMMAND for the identifier directly.
//
// Exit codes: 0 found (and pressed, if asked), 1 no such dialog within the
// timeout, 2 the dialog has no such button or it could not be pressed,
// 3 wrong usage.

#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

const int kExitFound = 0;
const int kExitNotFound = 1;
const int kExitNoButton = 2;
const int kExitUsage = 3;

// Messages to another process's windows must not hang us forever.
const UINT kSendTimeoutMs = 5000;

struct Options {
  std::wstring title;
  std::wstring window_class = L"#32770";
  DWORD timeout_ms = 10000;
  bool print = false;
  bool press_by_caption = false;
  std::wstring press_caption;
  bool press_by_id = false;
  int press_id = 0;
};

void WriteOut(const std::wstring& line) {
  std::wstring text = line + L"\n";
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == NULL || out == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(out, &mode)) {
    WriteConsoleW(out, text.c_str(), static_cast<DWORD>(text.size()), &written,
                  NULL);
    return;
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(),
                                 static_cast<int>(text.size()), NULL, 0, NULL,
                                 NULL);
  if (size <= 0) return;
  std::string utf8(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                      &utf8[0], size, NULL, NULL);
  WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, NULL);
}

void Usage(const wchar_t* why) {
  std::wstring line = L"answer_dialog: ";
  line += why;
  WriteOut(line);
  WriteOut(
      L"usage: answer_dialog --title=TEXT [--timeout-ms=N] [--class=NAME] "
      L"[--print] [--press=CAPTION | --press-id=ID]");
}

bool ParseNumber(const std::wstring& text, unsigned long* value) {
  if (text.empty()) return false;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
  }
  if (text.size() > 9) return false;
  *value = wcstoul(text.c_str(), NULL, 10);
  return true;
}

// Returns false (after printing why) when the arguments make no sense.
bool ParseOptions(int argc, wchar_t** argv, Options* options) {
  bool have_title = false;
  for (int i = 1; i < argc; ++i) {
    std::wstring arg = argv[i];
    std::wstring name = arg;
    std::wstring value;
    bool has_value = false;
    size_t equals = arg.find(L'=');
    if (equals != std::wstring::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      has_value = true;
    }
    unsigned long number = 0;
    if (name == L"--title" && has_value) {
      options->title = value;
      have_title = true;
    } else if (name == L"--class" && has_value && !value.empty()) {
      options->window_class = value;
    } else if (name == L"--timeout-ms" && has_value &&
               ParseNumber(value, &number)) {
      options->timeout_ms = number;
    } else if (name == L"--print" && !has_value) {
      options->print = true;
    } else if (name == L"--press" && has_value && !value.empty()) {
      options->press_by_caption = true;
      options->press_caption = value;
    } else if (name == L"--press-id" && has_value &&
               ParseNumber(value, &number) && number <= 0xFFFF) {
      options->press_by_id = true;
      options->press_id = static_cast<int>(number);
    } else {
      Usage((L"bad argument " + arg).c_str());
      return false;
    }
  }
  if (!have_title) {
    Usage(L"--title is required");
    return false;
  }
  if (options->press_by_caption && options->press_by_id) {
    Usage(L"give either --press or --press-id, not both");
    return false;
  }
  return true;
}

// Reads a control's text through WM_GETTEXT, which also works for windows
// of other processes.
std::wstring ReadText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &length)) {
    return std::wstring();
  }
  std::vector<wchar_t> buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                           reinterpret_cast<LPARAM>(&buffer[0]),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return std::wstring();
  }
  return std::wstring(&buffer[0], copied < buffer.size() ? copied : length);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {0};
  GetClassNameW(window, name, 256);
  return name;
}

bool IsButton(HWND control) {
  if (lstrcmpiW(ClassOf(control).c_str(), L"Button") != 0) return false;
  // Check boxes, radio buttons and group boxes are buttons too, but not
  // something one "presses" to answer a dialog.
  LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ||
         type == BS_USERBUTTON || type == BS_OWNERDRAW;
}

// Caption without mnemonic markers: "&Yes" -> "Yes", "是(&Y)" -> "是",
// "&&" stays a literal "&".
std::wstring StripMnemonic(const std::wstring& caption) {
  std::wstring text = caption;
  // A trailing "(&X)" group, as in Chinese and Japanese captions.
  if (text.size() >= 4 && text[text.size() - 1] == L')' &&
      text[text.size() - 4] == L'(' && text[text.size() - 3] == L'&') {
    text.erase(text.size() - 4);
    return text;
  }
  std::wstring result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&') {
      if (i + 1 < text.size() && text[i + 1] == L'&') {
        result += L'&';
        ++i;
      }
      continue;
    }
    result += text[i];
  }
  return result;
}

bool CaptionMatches(const std::wstring& caption, const std::wstring& wanted) {
  return lstrcmpiW(caption.c_str(), wanted.c_str()) == 0 ||
         lstrcmpiW(StripMnemonic(caption).c_str(),
                   StripMnemonic(wanted).c_str()) == 0;
}

struct FindState {
  const Options* options;
  HWND found;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
  FindState* state = reinterpret_cast<FindState*>(param);
  // A dialog is usable once it is shown: until then its controls may still
  // be under construction.
  if (!IsWindowVisible(window)) return TRUE;
  if (lstrcmpiW(ClassOf(window).c_str(),
                state->options->window_class.c_str()) != 0) {
    return TRUE;
  }
  if (ReadText(window) != state->options->title) return TRUE;
  state->found = window;
  return FALSE;
}

HWND WaitForDialog(const Options& options) {
  DWORD start = GetTickCount();
  for (;;) {
    FindState state = {&options, NULL};
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&state));
    if (state.found) return state.found;
    if (GetTickCount() - start >= options.timeout_ms) return NULL;
    Sleep(20);
  }
}

std::vector<HWND> ChildrenOf(HWND dialog) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

// The icon of a message box: its static control with SS_ICON (id 20 in the
// boxes of Windows).
std::wstring IconKind(HWND dialog) {
  HICON icon = NULL;
  for (HWND child : ChildrenOf(dialog)) {
    if (lstrcmpiW(ClassOf(child).c_str(), L"Static") != 0 ||
        (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
      continue;
    }
    DWORD_PTR handle = 0;
    if (SendMessageTimeoutW(child, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG,
                            kSendTimeoutMs, &handle)) {
      icon = reinterpret_cast<HICON>(handle);
    }
    break;
  }
  if (!icon) return L"none";
  const struct {
    const wchar_t* id;
    const wchar_t* kind;
  } kStandardIcons[] = {
      {IDI_INFORMATION, L"information"},
      {IDI_EXCLAMATION, L"exclamation"},
      {IDI_QUESTION, L"question"},
      {IDI_ERROR, L"error"},
  };
  for (const auto& standard : kStandardIcons) {
    if (LoadIconW(NULL, standard.id) == icon) return standard.kind;
  }
  wchar_t handle_text[32];
  _snwprintf(handle_text, 32, L"unknown 0x%08lx",
             static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(icon)));
  handle_text[31] = L'\0';
  return handle_text;
}

void PrintDialog(HWND dialog) {
  WriteOut(L"title: " + ReadText(dialog));
  std::vector<HWND> children = ChildrenOf(dialog);
  for (HWND child : children) {
    if (lstrcmpiW(ClassOf(child).c_str(), L"Static") != 0) continue;
    std::wstring text = ReadText(child);
    if (!text.empty()) WriteOut(L"text: " + text);
  }
  for (HWND child : children) {
    if (!IsButton(child)) continue;
    wchar_t id[16];
    _snwprintf(id, 16, L"%d", GetDlgCtrlID(child));
    id[15] = L'\0';
    WriteOut(std::wstring(L"button: ") + id + L" " + ReadText(child));
  }
  WriteOut(L"icon: " + IconKind(dialog));
  const bool topmost =
      (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  WriteOut(topmost ? L"topmost: yes" : L"topmost: no");
}

// Clicks |button| as an automation tool does (BM_CLICK). A disabled button
// cannot be pressed.
bool Click(HWND button) {
  if (!IsWindowEnabled(button)) return false;
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &ignored) != 0 ||
         !IsWindow(button);
}

int Press(HWND dialog, const Options& options) {
  for (HWND child : ChildrenOf(dialog)) {
    if (options.press_by_id) {
      if (GetDlgCtrlID(child) != options.press_id) continue;
      if (IsButton(child)) return Click(child) ? kExitFound : kExitNoButton;
      break;
    }
    if (IsButton(child) && CaptionMatches(ReadText(child), options.press_caption))
      return Click(child) ? kExitFound : kExitNoButton;
  }
  if (options.press_by_id) {
    // No button with that id: hand the command to the dialog itself, as the
    // keyboard would for Escape (IDCANCEL).
    return PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(options.press_id, 0), 0)
               ? kExitFound
               : kExitNoButton;
  }
  WriteOut(L"answer_dialog: no button \"" + options.press_caption + L"\"");
  return kExitNoButton;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return kExitUsage;

  HWND dialog = WaitForDialog(options);
  if (!dialog) {
    WriteOut(L"answer_dialog: no dialog \"" + options.title + L"\"");
    return kExitNotFound;
  }
  if (options.print) PrintDialog(dialog);
  if (options.press_by_caption || options.press_by_id)
    return Press(dialog, options);
  return kExitFound;
}
