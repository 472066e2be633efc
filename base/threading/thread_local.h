#ifndef BASE_THREADING_THREAD_LOCAL_H_
#define BASE_THREADING_THREAD_LOCAL_H_

#include <windows.h>

namespace base {

namespace internal {

// One operating-system TLS index.
struct ThreadLocalPlatform {
  typedef DWORD SlotType;

  // Allocation failure is fatal.
  static void AllocateSlot(SlotType* slot);
  static void FreeSlot(SlotType slot);
  static void* GetValueFromSlot(SlotType slot);
  // Failure to store the value is fatal.
  static void SetValueInSlot(SlotType slot, void* value);
};

}  // namespace internal

// A pointer with one value per thread. The TLS index is allocated on
// construction and freed on destruction; every thread starts with NULL.
template <typename Type>
class ThreadLocalPointer {
 public:
  ThreadLocalPointer() : slot_() {
    internal::ThreadLocalPlatform::AllocateSlot(&slot_);
  }
  ~ThreadLocalPointer() { internal::ThreadLocalPlatform::FreeSlot(slot_); }

  Type* Get() {
    return static_cast<Type*>(
        internal::ThreadLocalPlatform::GetValueFromSlot(slot_));
  }

  void Set(Type* ptr) {
    internal::ThreadLocalPlatform::SetValueInSlot(
        slot_, const_cast<void*>(static_cast<const void*>(ptr)));
  }

 private:
  internal::ThreadLocalPlatform::SlotType slot_;

  ThreadLocalPointer(const ThreadLocalPointer&) = delete;
  ThreadLocalPointer& operator=(const ThreadLocalPointer&) = delete;
};

// A boolean with one value per thread, false on every new thread.
class ThreadLocalBoolean {
 public:
  ThreadLocalBoolean() {}

  bool Get() { return tlp_.Get() != NULL; }
  void Set(bool val) { tlp_.Set(val ? this : NULL); }

 private:
  ThreadLocalPointer<void> tlp_;

  ThreadLocalBoolean(const ThreadLocalBoolean&) = delete;
  ThreadLocalBoolean& operator=(const ThreadLocalBoolean&) = delete;
};

}  // namespace base

#endif  // BASE_THREADING_THREAD_LOCAL_H_
