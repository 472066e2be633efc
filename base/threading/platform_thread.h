#ifndef BASE_THREADING_PLATFORM_THREAD_H_
#define BASE_THREADING_PLATFORM_THREAD_H_

#include <stddef.h>
#include <windows.h>

#include "base/time.h"

namespace base {

typedef HANDLE PlatformThreadHandle;
typedef DWORD PlatformThreadId;

// Operating-system threads: creation, join and naming.
class PlatformThread {
 public:
  // What a new thread runs.
  class Delegate {
   public:
    virtual ~Delegate() {}
    virtual void ThreadBody() = 0;
  };

  // The calling thread's identifier.
  static PlatformThreadId CurrentId();

  // Suspends the calling thread for |duration| (whole milliseconds).
  static void Sleep(TimeDelta duration);

  // Names the calling thread. |name| is kept by pointer and must outlive
  // the thread (or the next call). An attached debugger is told the name.
  static void SetCurrentName(const char* name);

  // The name last given to the calling thread, or "" when it has none.
  static const char* GetName();

  // Starts a thread that runs |delegate|->ThreadBody(). A |stack_size| of 0
  // uses the system default; otherwise that much stack is reserved. On
  // success the joinable handle goes to |thread_handle|, which the caller
  // must pass to Join. Returns false when the thread could not be created.
  static bool Create(size_t stack_size, Delegate* delegate,
                     PlatformThreadHandle* thread_handle);

  // As Create, but nobody joins the thread: its handle is closed at once.
  static bool CreateNonJoinable(size_t stack_size, Delegate* delegate);

  // Waits until the thread has ended, then closes its handle.
  static void Join(PlatformThreadHandle thread_handle);

 private:
  PlatformThread() = delete;
};

}  // namespace base

#endif  // BASE_THREADING_PLATFORM_THREAD_H_
