#ifndef BASE_MEMORY_SINGLETON_H_
#define BASE_MEMORY_SINGLETON_H_

#include <windows.h>

#include "base/lazy_instance.h"

// A process-wide object allocated on the heap on first use and deleted by
// the at-exit manager, made by the same first-use protocol as LazyInstance.
//
//   class Clock {
//    public:
//     static Clock* GetInstance() { return base::Singleton<Clock>::get(); }
//    private:
//     friend struct base::DefaultSingletonTraits<Clock>;
//     Clock();
//     ~Clock();
//   };
//
// After the at-exit manager has deleted it, a further get() makes a new one.

namespace base {

template <typename Type>
struct DefaultSingletonTraits {
  // Whether the at-exit manager deletes the instance.
  static const bool kRegisterAtExit = true;

  static Type* New() { return new Type(); }
  static void Delete(Type* x) { delete x; }
};

// Never deleted.
template <typename Type>
struct LeakySingletonTraits : public DefaultSingletonTraits<Type> {
  static const bool kRegisterAtExit = false;
};

// |DifferentiatingType| allows several singletons of one Type.
template <typename Type, typename Traits = DefaultSingletonTraits<Type>,
          typename DifferentiatingType = Type>
class Singleton {
 public:
  static Type* get() {
    LONG value = internal::FinishedLazyInstance(&instance_);
    if (value) return reinterpret_cast<Type*>(value);
    if (internal::NeedsLazyInstance(&instance_)) {
      Type* new_instance = Traits::New();
      internal::CompleteLazyInstance(
          &instance_, reinterpret_cast<LONG>(new_instance),
          Traits::kRegisterAtExit ? OnExit : NULL, NULL);
    }
    return reinterpret_cast<Type*>(instance_);
  }

 private:
  // Run by the at-exit manager.
  static void OnExit(void* /*unused*/) {
    Type* instance = reinterpret_cast<Type*>(instance_);
    Traits::Delete(instance);
    ::InterlockedExchange(&instance_, 0);
  }

  static volatile LONG instance_;
};

template <typename Type, typename Traits, typename DifferentiatingType>
volatile LONG Singleton<Type, Traits, DifferentiatingType>::instance_ = 0;

}  // namespace base

#endif  // BASE_MEMORY_SINGLETON_H_
