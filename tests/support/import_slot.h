#ifndef TESTS_SUPPORT_IMPORT_SLOT_H_
#define TESTS_SUPPORT_IMPORT_SLOT_H_

#include <windows.h>

namespace test_support {

// Points one import slot of this test binary at |replacement| while it
// lives. The program's code is linked into the test binary, so its calls of
// that function go through the same slot. The slot is named by its import
// symbol: "__imp__", the function's name, "@" and the bytes of its
// arguments for a WINAPI function:
//
//   extern "C" void* imp_set_timer asm("__imp__SetTimer@16");
//   ...
//   ScopedImportSlot hook(&imp_set_timer, reinterpret_cast<void*>(&MyTimer));
//   hook.original<SetTimerFunction>()(hwnd, id, period, proc);
//
// The slot is written with one interlocked exchange, so threads calling
// through it see either function.
class ScopedImportSlot {
 public:
  ScopedImportSlot(void** slot, void* replacement)
      : slot_(slot), original_(*slot) {
    Write(replacement);
  }
  ~ScopedImportSlot() { Write(original_); }

  // The function the slot held before.
  template <typename Function>
  Function original() const {
    return reinterpret_cast<Function>(original_);
  }

 private:
  void Write(void* value) {
    DWORD old_protect = 0;
    ::VirtualProtect(slot_, sizeof(void*), PAGE_READWRITE, &old_protect);
    ::InterlockedExchangePointer(slot_, value);
    ::VirtualProtect(slot_, sizeof(void*), old_protect, &old_protect);
  }

  void** slot_;
  void* original_;

  ScopedImportSlot(const ScopedImportSlot&) = delete;
  ScopedImportSlot& operator=(const ScopedImportSlot&) = delete;
};

}  // namespace test_support

#endif  // TESTS_SUPPORT_IMPORT_SLOT_H_
