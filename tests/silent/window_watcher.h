#ifndef TESTS_SILENT_WINDOW_WATCHER_H_
#define TESTS_SILENT_WINDOW_WATCHER_H_

#include <windows.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"

namespace silent_test {

// Watches from this process, while it lives, the top-level windows of every
// process whose image file is named |image_name|: a thread of its own
// enumerates all top-level windows every few milliseconds and keeps each
// one of such a process that is visible or a dialog (window class
// "#32770", the class of message boxes), shown or not.
class WindowWatcher {
 public:
  struct Window {
    DWORD process_id;
    std::wstring class_name;
    std::wstring title;
    bool visible;
  };

  explicit WindowWatcher(const std::wstring& image_name);
  ~WindowWatcher();

  // Stops watching; what was seen stays.
  void Stop();

  // Every such window seen so far, once per window.
  std::vector<Window> Windows() const;
  // How many times all windows were looked at.
  int rounds() const { return rounds_; }

  // The windows as text, for failure messages.
  static std::string Describe(const std::vector<Window>& windows);

 private:
  void Watch();
  void LookAt(HWND window);
  bool IsWatchedProcess(DWORD process_id);

  const std::wstring image_name_;
  base::win::ScopedHandle stop_;
  std::thread thread_;
  // Process identifiers already looked up: whether they are the program.
  // Only the watching thread uses it.
  std::map<DWORD, bool> processes_;
  // Written by the watching thread, read by the test's.
  mutable base::Lock windows_lock_;
  std::map<HWND, Window> windows_;
  volatile LONG rounds_;

  WindowWatcher(const WindowWatcher&) = delete;
  WindowWatcher& operator=(const WindowWatcher&) = delete;
};

}  // namespace silent_test

#endif  // TESTS_SILENT_WINDOW_WATCHER_H_
