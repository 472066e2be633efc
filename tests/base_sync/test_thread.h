#ifndef TESTS_BASE_SYNC_TEST_THREAD_H_
#define TESTS_BASE_SYNC_TEST_THREAD_H_

#include <windows.h>

#include <functional>

#include "base/win/scoped_handle.h"

namespace sync_test {

// A real operating-system thread (CreateThread) running |body|. The
// destructor joins it; a thread that does not end within the join time is
// reported as a test failure and terminated, so a broken primitive fails
// the test instead of hanging the binary.
class TestThread {
 public:
  explicit TestThread(std::function<void()> body);
  ~TestThread();

  // True when the thread has ended within |timeout_ms|.
  bool Join(DWORD timeout_ms = 20000);

  DWORD id() const { return id_; }
  HANDLE handle() const { return handle_.Get(); }

 private:
  static DWORD WINAPI ThreadMain(void* param);

  std::function<void()> body_;
  base::win::ScopedHandle handle_;
  DWORD id_;
  bool joined_;

  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;
};

// Polls |condition| every millisecond; false if it is still not true after
// |timeout_ms|.
bool WaitUntil(const std::function<bool()>& condition,
               DWORD timeout_ms = 20000);

// Microseconds from the high-resolution counter.
long long NowMicroseconds();

}  // namespace sync_test

#endif  // TESTS_BASE_SYNC_TEST_THREAD_H_
