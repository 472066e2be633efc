#include "base/threading/thread_local_storage.h"

#include <string.h>

#include "base/logging.h"

namespace base {

namespace {

// The process-wide TLS index whose per-thread value is the thread's table;
// TLS_OUT_OF_INDEXES until the first use.
volatile LONG g_tls_key = static_cast<LONG>(TLS_OUT_OF_INDEXES);

// The next slot to hand out. Slot 0 is never used.
volatile LONG g_tls_max = 1;

// The destructor of each slot handed out, or NULL.
ThreadLocalStorage::TLSDestructorFunc
    g_tls_destructors[ThreadLocalStorage::kThreadLocalStorageSize];

bool IsUsableSlot(int slot) {
  return slot > 0 && slot < ThreadLocalStorage::kThreadLocalStorageSize;
}

}  // namespace

namespace internal {

DWORD GetOrCreateTlsIndex(volatile LONG* key) {
  const LONG current = *key;
  if (current != static_cast<LONG>(TLS_OUT_OF_INDEXES))
    return static_cast<DWORD>(current);

  const DWORD index = ::TlsAlloc();
  DCHECK(index != TLS_OUT_OF_INDEXES);
  const LONG previous = ::InterlockedCompareExchange(
      key, static_cast<LONG>(index), static_cast<LONG>(TLS_OUT_OF_INDEXES));
  if (previous != static_cast<LONG>(TLS_OUT_OF_INDEXES)) {
    // Another thread installed its index first: use that one.
    if (index != TLS_OUT_OF_INDEXES) ::TlsFree(index);
    return static_cast<DWORD>(previous);
  }
  return index;
}

}  // namespace internal

// static
void** ThreadLocalStorage::Initialize() {
  const DWORD key = internal::GetOrCreateTlsIndex(&g_tls_key);
  DCHECK(!::TlsGetValue(key));
  void** tls_data = new void*[kThreadLocalStorageSize]();
  if (!::TlsSetValue(key, tls_data)) {
    LOG(FATAL) << "Failed to TlsSetValue().";
  }
  return tls_data;
}

// static
void** ThreadLocalStorage::GetTable() {
  const LONG key = g_tls_key;
  if (key == static_cast<LONG>(TLS_OUT_OF_INDEXES)) return Initialize();
  void** tls_data = static_cast<void**>(::TlsGetValue(static_cast<DWORD>(key)));
  return tls_data ? tls_data : Initialize();
}

bool ThreadLocalStorage::StaticSlot::Initialize(TLSDestructorFunc destructor) {
  GetTable();
  const int slot = static_cast<int>(::InterlockedIncrement(&g_tls_max)) - 1;
  DCHECK_GT(slot, 0);
  if (!IsUsableSlot(slot)) {
    NOTREACHED();
    // Slot 0 is never handed out: Get and Set on it stay harmless.
    slot_ = 0;
    initialized_ = false;
    return false;
  }
  g_tls_destructors[slot] = destructor;
  slot_ = slot;
  initialized_ = true;
  return true;
}

void ThreadLocalStorage::StaticSlot::Free() {
  if (IsUsableSlot(slot_)) g_tls_destructors[slot_] = NULL;
  slot_ = 0;
  initialized_ = false;
}

void* ThreadLocalStorage::StaticSlot::Get() const {
  void** tls_data = GetTable();
  DCHECK_GT(slot_, 0);
  DCHECK_LT(slot_, kThreadLocalStorageSize);
  // A slot that was never handed out has no storage of its own.
  if (!IsUsableSlot(slot_)) return NULL;
  return tls_data[slot_];
}

void ThreadLocalStorage::StaticSlot::Set(void* value) {
  void** tls_data = GetTable();
  DCHECK_GT(slot_, 0);
  DCHECK_LT(slot_, kThreadLocalStorageSize);
  if (!IsUsableSlot(slot_)) return;
  tls_data[slot_] = value;
}

ThreadLocalStorage::Slot::Slot(TLSDestructorFunc destructor) {
  initialized_ = false;
  slot_ = 0;
  Initialize(destructor);
}

ThreadLocalStorage::Slot::~Slot() {
  if (initialized_) Free();
}

// static
void ThreadLocalStorage::ThreadExit() {
  const LONG key = g_tls_key;
  if (key == static_cast<LONG>(TLS_OUT_OF_INDEXES)) return;
  void** tls_data = static_cast<void**>(::TlsGetValue(static_cast<DWORD>(key)));
  if (!tls_data) return;  // This thread never used a slot.

  // Work on a copy on the stack, so that destructors that set slots do not
  // bring back a heap table that nobody would free.
  void* stack_allocated_tls_data[kThreadLocalStorageSize];
  memcpy(stack_allocated_tls_data, tls_data, sizeof(stack_allocated_tls_data));
  ::TlsSetValue(static_cast<DWORD>(key), stack_allocated_tls_data);
  delete[] tls_data;

  int remaining_attempts = kThreadLocalStorageSize;
  bool need_to_scan_destructors = true;
  while (need_to_scan_destructors) {
    need_to_scan_destructors = false;
    int highest = static_cast<int>(g_tls_max) - 1;
    if (highest >= kThreadLocalStorageSize) highest = kThreadLocalStorageSize - 1;
    for (int slot = highest; slot > 0; --slot) {
      void* value = stack_allocated_tls_data[slot];
      if (!value) continue;
      TLSDestructorFunc destructor = g_tls_destructors[slot];
      if (!destructor) continue;
      stack_allocated_tls_data[slot] = NULL;
      destructor(value);
      // The destructor may have set other slots: look again.
      need_to_scan_destructors = true;
    }
    if (need_to_scan_destructors && --remaining_attempts == 0) {
      NOTREACHED();  // Values set by the last pass are abandoned.
      break;
    }
  }

  ::TlsSetValue(static_cast<DWORD>(key), NULL);
}

}  // namespace base

// The executable's TLS callback: the loader calls it on every thread's exit
// and at process exit, before the C runtime is gone.
namespace {

void NTAPI OnThreadExit(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH)
    base::ThreadLocalStorage::ThreadExit();
}

}  // namespace

extern "C" {

// The TLS directory of the image, provided by the mingw-w64 runtime. The
// reference below makes the linker keep it, so that the loader finds the
// callback table even when nothing else in the program uses TLS.
extern const IMAGE_TLS_DIRECTORY _tls_used;
__attribute__((used)) const void* const lumo_tls_directory_ref = &_tls_used;

// Entries between .CRT$XLA and .CRT$XLZ form the callback table.
__attribute__((section(".CRT$XLB"), used))
PIMAGE_TLS_CALLBACK lumo_tls_thread_exit_callback = OnThreadExit;

}  // extern "C"
