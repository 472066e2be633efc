/*
 * Runs a body on an OS thread through ThreadMain; Join and the destructor wait for it, and
 * WaitUntil polls a condition against NowMicroseconds.
 */
#include "tests/base_sync/test_thread.h"

#include "gtest/gtest.h"

namespace sync_test {

TestThread::TestThread(std::function<void()> body)
    : body_(std::move(body)), id_(0), joined_(false) {
  handle_.Set(::CreateThread(NULL, 0, &TestThread::ThreadMain, this, 0, &id_));
  if (!handle_.IsValid()) {
    ADD_FAILURE() << "CreateThread failed: " << ::GetLastError();
    // Marked joined so Join and the destructor never wait on an invalid handle.
    joined_ = true;
  }
}

TestThread::~TestThread() {
  if (!joined_ && !Join()) {
    ADD_FAILURE() << "thread " << id_ << " did not end; terminating it";
    ::TerminateThread(handle_.Get(), 1);
  }
}

bool TestThread::Join(DWORD timeout_ms) {
  if (joined_) return true;
  // Only WAIT_OBJECT_0 sets joined_; after a timeout a later Join or the destructor waits again.
  joined_ = ::WaitForSingleObject(handle_.Get(), timeout_ms) == WAIT_OBJECT_0;
  return joined_;
}

// static
DWORD WINAPI TestThread::ThreadMain(void* param) {
  static_cast<TestThread*>(param)->body_();
  return 0;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms) {
  const long long deadline = NowMicroseconds() + timeout_ms * 1000LL;
  while (!condition()) {
    if (NowMicroseconds() > deadline) return false;
    ::Sleep(1);
  }
  return true;
}

long long NowMicroseconds() {
  LARGE_INTEGER frequency, counter;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&counter);
  const long long f = frequency.QuadPart;
  const long long c = counter.QuadPart;
  // Splitting off whole seconds keeps c * 1000000 from overflowing: f=10000000, c=25000000 gives
  // 2000000 + 500000 = 2500000.
  return (c / f) * 1000000LL + (c % f) * 1000000LL / f;
}

}  // namespace sync_test
