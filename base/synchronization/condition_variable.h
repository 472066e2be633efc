#ifndef BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
#define BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_

#include <windows.h>

#include "base/synchronization/lock.h"
#include "base/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// A condition variable built from auto-reset events. Each waiting thread
// waits on an event of its own; the events of finished waits are recycled,
// so an event is only created when no idle one is left.
//
// Callers hold the user's lock around Wait and TimedWait; the wait releases
// it and takes it back before returning. Signal wakes the most recent
// waiter; Broadcast wakes every waiter, the longest waiting first.
//
// Destroying the variable while threads still wait in it wakes them first
// and waits until each has left its event behind.
class ConditionVariable {
 public:
  // |user_lock| must not be null and must outlive the variable.
  explicit ConditionVariable(Lock* user_lock);
  ~ConditionVariable();

  void Wait();
  // Waits at most the whole milliseconds of |max_time| (truncated); a
  // negative time does not wait.
  void TimedWait(TimeDelta max_time);

  void Signal();
  void Broadcast();

 private:
  // An element of a circular doubly linked list. A list head has no
  // handle; every other element owns an auto-reset, unsignalled event.
  class Event {
   public:
    // A list head.
    Event();
    ~Event();

    // Makes a new element with its own event.
    static Event* CreateItem();

    bool IsEmpty() const;
    void PushBack(Event* other);
    Event* PopFront();
    Event* PopBack();

    HANDLE handle() const;
    // Takes this element out of whatever list holds it.
    Event* Extract();

    bool IsSingleton() const;

   private:
    bool ValidateAsDistinct(Event* other) const;
    bool ValidateAsItem() const;
    bool ValidateAsList() const;
    bool ValidateLinks() const;

    win::ScopedHandle handle_;
    Event* next_;
    Event* prev_;

    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
  };

  enum RunState { SHUTDOWN = 0, RUNNING = 64213 };

  // Takes an idle event from the recycling list or makes a new one. Called
  // with the internal lock held.
  Event* GetEventForWaiting();
  // Puts |used_event| back on the recycling list. Called with the internal
  // lock held.
  void RecycleEvent(Event* used_event);

  RunState run_state_;
  Lock internal_lock_;
  Lock* const user_lock_;
  Event waiting_list_;
  Event recycling_list_;
  int recycling_list_size_;
  int allocation_counter_;

  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
