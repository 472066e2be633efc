#include "base/synchronization/condition_variable.h"

#include <stack>

#include "base/logging.h"

namespace base {

ConditionVariable::ConditionVariable(Lock* user_lock)
    : run_state_(RUNNING),
      user_lock_(user_lock),
      recycling_list_size_(0),
      allocation_counter_(0) {
  DCHECK(user_lock);
}

ConditionVariable::~ConditionVariable() {
  internal_lock_.Acquire();
  run_state_ = SHUTDOWN;  // No new waits from here on.
  DCHECK_EQ(recycling_list_size_, allocation_counter_);
  // Threads still inside TimedWait hold an event of ours. Wake them and
  // give them time to hand their event back before anything is freed; keep
  // at it until every event is home, so that no waiter is left touching
  // freed memory however slowly it is scheduled.
  while (recycling_list_size_ != allocation_counter_) {
    internal_lock_.Release();
    Broadcast();
    ::Sleep(10);
    internal_lock_.Acquire();
  }
  internal_lock_.Release();
  // The list heads delete their elements; then the internal lock goes.
}

void ConditionVariable::Wait() {
  // 0xFFFFFFFF milliseconds converts back to INFINITE.
  TimedWait(TimeDelta::FromMilliseconds(INFINITE));
}

void ConditionVariable::TimedWait(TimeDelta max_time) {
  Event* waiting_event;
  HANDLE handle;
  {
    AutoLock auto_lock(internal_lock_);
    if (run_state_ != RUNNING) return;  // Being destroyed.
    waiting_event = GetEventForWaiting();
    handle = waiting_event->handle();
    DCHECK(handle);
  }

  DWORD timeout = 0;
  const int64_t ms = max_time.InMilliseconds();
  if (ms > 0)
    timeout = ms >= static_cast<int64_t>(INFINITE) ? INFINITE
                                                    : static_cast<DWORD>(ms);
  {
    AutoUnlock unlock(*user_lock_);
    ::WaitForSingleObject(handle, timeout);
    // Hand the event back before the user's lock is taken again.
    AutoLock auto_lock(internal_lock_);
    RecycleEvent(waiting_event);
  }
}

void ConditionVariable::Signal() {
  HANDLE handle;
  {
    AutoLock auto_lock(internal_lock_);
    if (waiting_list_.IsEmpty()) return;
    // The most recent waiter: last in, first out.
    handle = waiting_list_.PopBack()->handle();
  }
  ::SetEvent(handle);
}

void ConditionVariable::Broadcast() {
  std::stack<HANDLE> handles;
  {
    AutoLock auto_lock(internal_lock_);
    if (waiting_list_.IsEmpty()) return;
    while (!waiting_list_.IsEmpty())
      handles.push(waiting_list_.PopBack()->handle());
  }
  // The stack holds the oldest waiter on top: it is woken first.
  while (!handles.empty()) {
    ::SetEvent(handles.top());
    handles.pop();
  }
}

ConditionVariable::Event* ConditionVariable::GetEventForWaiting() {
  Event* cv_event;
  if (recycling_list_size_ != 0) {
    cv_event = recycling_list_.PopFront();
    --recycling_list_size_;
  } else {
    DCHECK(recycling_list_.IsEmpty());
    cv_event = Event::CreateItem();
    DCHECK(cv_event->handle());
    ++allocation_counter_;
  }
  waiting_list_.PushBack(cv_event);
  return cv_event;
}

void ConditionVariable::RecycleEvent(Event* used_event) {
  // A signalled waiter's event is off the waiting list already; one that
  // timed out is still on it.
  used_event->Extract();
  recycling_list_.PushBack(used_event);
  ++recycling_list_size_;
}

// ConditionVariable::Event

ConditionVariable::Event::Event() : next_(this), prev_(this) {}

ConditionVariable::Event::~Event() {
  if (!handle_.IsValid()) {
    // A list head: delete the elements it still holds.
    DCHECK(ValidateAsList());
    while (!IsEmpty()) {
      Event* cv_event = PopFront();
      DCHECK(cv_event->ValidateAsItem());
      delete cv_event;
    }
  }
  DCHECK(IsSingleton());
  // An element's handle is closed by its owner.
}

// static
ConditionVariable::Event* ConditionVariable::Event::CreateItem() {
  Event* cv_event = new Event();
  cv_event->handle_.Set(::CreateEventW(NULL, FALSE, FALSE, NULL));
  CHECK(cv_event->handle_.IsValid());
  return cv_event;
}

bool ConditionVariable::Event::IsEmpty() const {
  DCHECK(ValidateAsList());
  return IsSingleton();
}

void ConditionVariable::Event::PushBack(Event* other) {
  DCHECK(ValidateAsList());
  DCHECK(other->ValidateAsItem());
  DCHECK(other->IsSingleton());
  // Link |other| in before the head, i.e. at the end of the list.
  other->prev_ = prev_;
  other->next_ = this;
  prev_->next_ = other;
  prev_ = other;
  DCHECK(ValidateAsDistinct(other));
}

ConditionVariable::Event* ConditionVariable::Event::PopFront() {
  DCHECK(ValidateAsList());
  DCHECK(!IsSingleton());
  return next_->Extract();
}

ConditionVariable::Event* ConditionVariable::Event::PopBack() {
  DCHECK(ValidateAsList());
  DCHECK(!IsSingleton());
  return prev_->Extract();
}

HANDLE ConditionVariable::Event::handle() const {
  DCHECK(ValidateAsItem());
  return handle_.Get();
}

ConditionVariable::Event* ConditionVariable::Event::Extract() {
  DCHECK(ValidateAsItem());
  if (!IsSingleton()) {
    next_->prev_ = prev_;
    prev_->next_ = next_;
    prev_ = next_ = this;
  }
  DCHECK(IsSingleton());
  return this;
}

bool ConditionVariable::Event::IsSingleton() const {
  DCHECK(ValidateLinks());
  return next_ == this;
}

bool ConditionVariable::Event::ValidateAsDistinct(Event* other) const {
  return ValidateLinks() && other->ValidateLinks() && (this != other);
}

bool ConditionVariable::Event::ValidateAsItem() const {
  return handle_.IsValid() && ValidateLinks();
}

bool ConditionVariable::Event::ValidateAsList() const {
  return !handle_.IsValid() && ValidateLinks();
}

bool ConditionVariable::Event::ValidateLinks() const {
  return next_->prev_ == this && prev_->next_ == this;
}

}  // namespace base
