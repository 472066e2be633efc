#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include "base/callback_internal.h"
#include "base/logging.h"

namespace base {

// A bound callable: a counted reference to a bind state (the function and
// its bound arguments) plus the function that invokes it. Copies share the
// bind state; the last copy to go releases it, and with it the bound
// arguments. Callbacks are made by base::Bind (base/bind.h).
//
//   base::Closure task = base::Bind(&Foo::Step, base::Unretained(foo), 7);
//   task.Run();
template <typename Signature>
class Callback;

// Every argument is bound when the callback is made, so a callback takes
// none when it runs.
template <typename R>
class Callback<R(void)> : public internal::CallbackBase {
 public:
  typedef R (*PolymorphicInvoke)(internal::BindStateBase*);

  Callback() : internal::CallbackBase(NULL) {}

  // Used by the binding code: takes the first reference to |bind_state|.
  Callback(internal::BindStateBase* bind_state, PolymorphicInvoke invoke)
      : internal::CallbackBase(bind_state) {
    polymorphic_invoke_ = reinterpret_cast<InvokeFuncStorage>(invoke);
  }

  // Same bind state and same invoke function.
  bool Equals(const Callback& other) const {
    return internal::CallbackBase::Equals(other);
  }

  R Run() const {
    DCHECK(!is_null());
    PolymorphicInvoke f = reinterpret_cast<PolymorphicInvoke>(polymorphic_invoke_);
    return f(bind_state_.get());
  }
};

// A task: takes nothing and returns nothing.
typedef Callback<void(void)> Closure;

}  // namespace base

#endif  // BASE_CALLBACK_H_
