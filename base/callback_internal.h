#ifndef BASE_CALLBACK_INTERNAL_H_
#define BASE_CALLBACK_INTERNAL_H_

#include "base/memory/ref_counted.h"

namespace base {
namespace internal {

// The reference-counted state behind a Callback: the runnable and its bound
// arguments live in a derived BindState. Deleted on the last release, on
// whatever thread drops it.
class BindStateBase : public RefCountedThreadSafe<BindStateBase> {
 protected:
  BindStateBase() {}
  virtual ~BindStateBase() {}

 private:
  friend class RefCountedThreadSafe<BindStateBase>;

  BindStateBase(const BindStateBase&) = delete;
  BindStateBase& operator=(const BindStateBase&) = delete;
};

// The part of Callback that does not depend on the signature: a counted
// reference to the bind state and a type-erased invoke function.
class CallbackBase {
 public:
  // True when no bind state is held.
  bool is_null() const;

  // Drops the reference to the bind state and clears the invoke function.
  void Reset();

 protected:
  // A generic function pointer type; the typed Callback casts it back to its
  // real signature before calling.
  typedef void (*InvokeFuncStorage)(void);

  // Takes the first reference to a freshly built bind state (or none). The
  // invoke function is left for the binding code to set.
  explicit CallbackBase(BindStateBase* bind_state);
  ~CallbackBase();

  CallbackBase(const CallbackBase& other) = default;
  CallbackBase& operator=(const CallbackBase& other) = default;

  // Same bind state and same invoke function.
  bool Equals(const CallbackBase& other) const;

  scoped_refptr<BindStateBase> bind_state_;
  InvokeFuncStorage polymorphic_invoke_;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_CALLBACK_INTERNAL_H_
