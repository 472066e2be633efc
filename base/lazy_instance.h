#ifndef BASE_LAZY_INSTANCE_H_
#define BASE_LAZY_INSTANCE_H_

#include <windows.h>
#include <stdint.h>

#include <new>

#include "base/logging.h"

// An object made on first use, in place inside a static buffer, from
// whichever thread asks first:
//
//   static base::LazyInstance<MyClass> g_my_class = LAZY_INSTANCE_INITIALIZER;
//   g_my_class.Get()->DoSomething();
//
// LazyInstance<T> is destroyed by the at-exit manager (and made afresh if it
// is asked for again afterwards); LazyInstance<T>::Leaky is never destroyed.
// A LazyInstance needs no static constructor or destructor: it must be a
// global or static variable, zero-initialised in the image.
//
// The protocol (shared with Singleton): one state word per instance holds 0
// (not made), 1 (being made) or the instance's address. The first caller
// changes 0 to 1 by compare-and-exchange, builds the instance and publishes
// its address; other callers yield with Sleep(0) until the address appears.

namespace base {

namespace internal {

const LONG kLazyInstanceStateCreating = 1;

// True when the caller has changed |*state| from 0 to 1 and must build the
// instance and call CompleteLazyInstance; false when |*state| now holds a
// finished instance (waiting for another thread to finish it if need be).
bool NeedsLazyInstance(volatile LONG* state);

// Publishes |new_instance| in |*state| and, if |destructor| is given,
// registers destructor(|destructor_arg|) with the at-exit manager.
void CompleteLazyInstance(volatile LONG* state, LONG new_instance,
                          void (*destructor)(void*), void* destructor_arg);

// The address held in |*state|, or 0 while there is none.
inline LONG FinishedLazyInstance(volatile LONG* state) {
  const LONG value = *state;  // A volatile load: acquire on x86.
  return (value != 0 && value != kLazyInstanceStateCreating) ? value : 0;
}

}  // namespace internal

template <typename Type>
struct DefaultLazyInstanceTraits {
  static const bool kRegisterOnExit = true;

  static Type* New(void* instance) {
    DCHECK((reinterpret_cast<uintptr_t>(instance) & (__alignof(Type) - 1)) == 0u)
        << ": Bad boy, the buffer passed to placement new is not aligned!\n"
           "This may break some stuff like SSE-based optimizations assuming "
           "the <Type> objects are word aligned.";
    return new (instance) Type();
  }

  static void Delete(Type* instance) { instance->~Type(); }
};

template <typename Type>
struct LeakyLazyInstanceTraits {
  static const bool kRegisterOnExit = false;

  static Type* New(void* instance) {
    return DefaultLazyInstanceTraits<Type>::New(instance);
  }
  static void Delete(Type*) {}
};

// Use only as LAZY_INSTANCE_INITIALIZER: the state word and buffer are 0.
#define LAZY_INSTANCE_INITIALIZER {}

template <typename Type, typename Traits = DefaultLazyInstanceTraits<Type> >
class LazyInstance {
 public:
  // Built the same way, but never destroyed.
  typedef LazyInstance<Type, LeakyLazyInstanceTraits<Type> > Leaky;

  // The instance, made on the first call.
  Type* Get() {
    LONG value = internal::FinishedLazyInstance(&private_instance_);
    if (value) return reinterpret_cast<Type*>(value);
    if (internal::NeedsLazyInstance(&private_instance_)) {
      Type* instance = Traits::New(private_buf_);
      internal::CompleteLazyInstance(
          &private_instance_, reinterpret_cast<LONG>(instance),
          Traits::kRegisterOnExit ? OnExit : NULL, this);
    }
    return reinterpret_cast<Type*>(private_instance_);
  }

  Type* Pointer() { return Get(); }
  Type& operator*() { return *Get(); }
  Type* operator->() { return Get(); }

  // Whether the instance exists now (for tests and diagnostics).
  bool IsCreated() const {
    return internal::FinishedLazyInstance(
               const_cast<volatile LONG*>(&private_instance_)) != 0;
  }

  // Public only so that LAZY_INSTANCE_INITIALIZER can aggregate-initialise
  // them; do not touch.
  volatile LONG private_instance_;
  alignas(Type) char private_buf_[sizeof(Type)];

 private:
  // Run by the at-exit manager: destroys the instance and marks it as not
  // made, so that a later Get builds a new one.
  static void OnExit(void* lazy_instance) {
    LazyInstance<Type, Traits>* me =
        static_cast<LazyInstance<Type, Traits>*>(lazy_instance);
    Traits::Delete(reinterpret_cast<Type*>(me->private_instance_));
    ::InterlockedExchange(&me->private_instance_, 0);
  }
};

}  // namespace base

#endif  // BASE_LAZY_INSTANCE_H_
