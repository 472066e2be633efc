/*
 * Runs a thread of its own that, each round, lists every top-level window, keeps those owned by a
 * process whose image base name matches |image_name_| (case-insensitively), and records them in a
 * map keyed by window handle. The constructor starts the thread, and Stop or the destructor
 * signals the manual-reset event and joins it. Windows copies the map under the lock from any
 * thread, while the process cache is touched by the watching thread alone.
 */
#include "tests/silent/window_watcher.h"

#include "base/file_path.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"

namespace silent_test {

namespace {

// Waiting this long on the stop event between rounds both paces the polling and lets Stop end the
// loop within one interval.
const DWORD kRoundIntervalMs = 5;
const wchar_t kDialogClass[] = L"#32770";

// Collects every handle; filtering happens later in LookAt, after the enumeration has finished.
BOOL CALLBACK EnumWindowsCallback(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

}  // namespace

WindowWatcher::WindowWatcher(const std::wstring& image_name)
    : image_name_(image_name),
      stop_(::CreateEventW(NULL, TRUE, FALSE, NULL)),
      rounds_(0) {
  thread_ = std::thread(&WindowWatcher::Watch, this);
}

WindowWatcher::~WindowWatcher() { Stop(); }

void WindowWatcher::Stop() {
  ::SetEvent(stop_.Get());
  if (thread_.joinable()) thread_.join();
}

std::vector<WindowWatcher::Window> WindowWatcher::Windows() const {
  base::AutoLock lock(windows_lock_);
  std::vector<Window> windows;
  for (const auto& entry : windows_) windows.push_back(entry.second);
  return windows;
}

std::string WindowWatcher::Describe(const std::vector<Window>& windows) {
  std::string text;
  for (const Window& window : windows) {
    text += "process " + std::to_string(window.process_id) + ": class \"" +
            base::WideToUTF8(window.class_name) + "\", title \"" +
            base::WideToUTF8(window.title) + "\"" +
            (window.visible ? ", visible" : "") + "\n";
  }
  return text;
}

void WindowWatcher::Watch() {
  // A do-while, so at least one full round completes even when Stop was signalled before the
  // thread ran.
  do {
    std::vector<HWND> windows;
    ::EnumWindows(&EnumWindowsCallback, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) LookAt(window);
    ::InterlockedIncrement(&rounds_);
  } while (::WaitForSingleObject(stop_.Get(), kRoundIntervalMs) ==
           WAIT_TIMEOUT);
}

void WindowWatcher::LookAt(HWND window) {
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  // The id stays zero when the lookup fails, for example because the window is already gone.
  if (!process_id || !IsWatchedProcess(process_id)) return;
  wchar_t class_name[256] = {};
  ::GetClassNameW(window, class_name, 256);
  const bool visible = ::IsWindowVisible(window) != FALSE;
  if (!visible && wcscmp(class_name, kDialogClass) != 0) return;
  wchar_t title[256] = {};
  ::GetWindowTextW(window, title, 256);
  base::AutoLock lock(windows_lock_);
  // Later rounds update the same entry: a title once seen is kept when it later reads empty, and
  // visibility stays true once seen.
  Window& seen = windows_[window];
  seen.process_id = process_id;
  seen.class_name = class_name;
  if (title[0]) seen.title = title;
  seen.visible = seen.visible || visible;
}

bool WindowWatcher::IsWatchedProcess(DWORD process_id) {
  const auto known = processes_.find(process_id);
  if (known != processes_.end()) return known->second;
  base::win::ScopedHandle process(
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  wchar_t image[MAX_PATH * 2];
  DWORD length = MAX_PATH * 2;
  // A process that cannot be asked is looked at again in the next round.
  if (!process.IsValid() ||
      !::QueryFullProcessImageNameW(process.Get(), 0, image, &length)) {
    return false;
  }
  const bool watched =
      ::lstrcmpiW(base::FilePath(std::wstring(image, length))
                      .BaseName()
                      .value()
                      .c_str(),
                  image_name_.c_str()) == 0;
  processes_[process_id] = watched;
  return watched;
}

}  // namespace silent_test
