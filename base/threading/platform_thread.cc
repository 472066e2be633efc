#include "base/threading/platform_thread.h"

#include <string.h>

#include "base/logging.h"
#include "base/threading/thread_local.h"
#include "base/win/windows_version.h"

namespace base {

namespace {

// The name last given to each thread; the text belongs to the caller.
ThreadLocalPointer<const char> g_current_thread_name;

// The record handed to a new thread; the thread frees it.
struct ThreadParams {
  PlatformThread::Delegate* delegate;
  bool joinable;
};

DWORD WINAPI ThreadFunc(void* params) {
  ThreadParams* thread_params = static_cast<ThreadParams*>(params);
  PlatformThread::Delegate* delegate = thread_params->delegate;
  delete thread_params;
  delegate->ThreadBody();
  return 0;
}

// The debugger convention for naming threads: a software exception with
// this code and record, which an attached debugger reads and continues.
const DWORD kVCThreadNameException = 0x406D1388;

struct ThreadNameInfo {
  DWORD type;        // always 0x1000
  LPCSTR name;
  DWORD thread_id;
  DWORD flags;       // always 0
};

// Continues after the naming exception when the debugger passed it on,
// since this code has no exception frames of its own to catch it.
LONG CALLBACK ContinueAfterThreadName(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode == kVCThreadNameException)
    return EXCEPTION_CONTINUE_EXECUTION;
  return EXCEPTION_CONTINUE_SEARCH;
}

void SetDebuggerThreadName(DWORD thread_id, const char* name) {
  ThreadNameInfo info;
  info.type = 0x1000;
  info.name = name;
  info.thread_id = thread_id;
  info.flags = 0;
  PVOID handler = AddVectoredExceptionHandler(0, ContinueAfterThreadName);
  RaiseException(kVCThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<ULONG_PTR*>(&info));
  if (handler) RemoveVectoredExceptionHandler(handler);
}

// Per-thread task tallies are not kept by this program; a named thread
// has nothing to register.
void RegisterThreadForTally(const char* /*name*/) {}

bool CreateThreadInternal(size_t stack_size, PlatformThread::Delegate* delegate,
                          PlatformThreadHandle* out_thread_handle) {
  unsigned int flags = 0;
  if (stack_size > 0 && win::GetVersion() >= win::VERSION_XP) {
    flags = STACK_SIZE_PARAM_IS_A_RESERVATION;
  } else {
    stack_size = 0;
  }

  ThreadParams* params = new ThreadParams;
  params->delegate = delegate;
  params->joinable = out_thread_handle != NULL;

  HANDLE thread_handle =
      ::CreateThread(NULL, stack_size, ThreadFunc, params, flags, NULL);
  if (!thread_handle) {
    delete params;
    return false;
  }
  if (out_thread_handle)
    *out_thread_handle = thread_handle;
  else
    CloseHandle(thread_handle);
  return true;
}

}  // namespace

// static
PlatformThreadId PlatformThread::CurrentId() { return GetCurrentThreadId(); }

// static
void PlatformThread::Sleep(TimeDelta duration) {
  int64_t ms = duration.InMilliseconds();
  ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

// static
void PlatformThread::SetCurrentName(const char* name) {
  if (!name) name = "";
  g_current_thread_name.Set(name);

  if (strcmp(name, "BrokerEvent") != 0) RegisterThreadForTally(name);

  if (!::IsDebuggerPresent()) return;
  SetDebuggerThreadName(CurrentId(), name);
}

// static
const char* PlatformThread::GetName() {
  const char* name = g_current_thread_name.Get();
  return name ? name : "";
}

// static
bool PlatformThread::Create(size_t stack_size, Delegate* delegate,
                            PlatformThreadHandle* thread_handle) {
  DCHECK(thread_handle);
  return CreateThreadInternal(stack_size, delegate, thread_handle);
}

// static
bool PlatformThread::CreateNonJoinable(size_t stack_size, Delegate* delegate) {
  return CreateThreadInternal(stack_size, delegate, NULL);
}

// static
void PlatformThread::Join(PlatformThreadHandle thread_handle) {
  DCHECK(thread_handle);
  if (!thread_handle) return;
  DWORD result = WaitForSingleObject(thread_handle, INFINITE);
  DCHECK_EQ(WAIT_OBJECT_0, result);
  (void)result;
  CloseHandle(thread_handle);
}

}  // namespace base
