#include "base/callback_internal.h"

#include "base/logging.h"

namespace base {
namespace internal {

bool CallbackBase::is_null() const {
  return bind_state_.get() == NULL;
}

void CallbackBase::Reset() {
  polymorphic_invoke_ = NULL;
  // Releasing may destroy the bound arguments, which may run arbitrary code;
  // the callback is already empty by then.
  bind_state_ = NULL;
}

bool CallbackBase::Equals(const CallbackBase& other) const {
  return bind_state_.get() == other.bind_state_.get() &&
         polymorphic_invoke_ == other.polymorphic_invoke_;
}

CallbackBase::CallbackBase(BindStateBase* bind_state)
    : bind_state_(bind_state), polymorphic_invoke_(NULL) {
  DCHECK(!bind_state_ || bind_state_->HasOneRef());
}

CallbackBase::~CallbackBase() {}

}  // namespace internal
}  // namespace base
