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
//   static SetTimerFunction real_set_timer;  // MySetTimer calls on to it
//   ScopedImportSlot hook(&imp_set_timer, &MySetTimer, &real_set_timer);
//
// |original| receives the function the slot held before the slot changes,
// so a replacement called at once by another thread can call on. The slot
// is written with one interlocked exchange: threads calling through it see
// either function.
class ScopedImportSlot {
 public:
  template <typename Function>
  ScopedImportSlot(void** slot, Function replacement, Function* original)
      : slot_(slot), original_(*slot) {
    *original = reinterpret_cast<Function>(original_);
    Write(reinterpret_cast<void*>(replacement));
  }
  ~ScopedImportSlot() { Write(original_); }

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
