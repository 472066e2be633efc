# Locks, events, condition variables, thread-local storage, the at-exit
# manager, lazy instances and weak pointers.
list(APPEND LUMO_CORE_SOURCES
  base/at_exit.cc
  base/lazy_instance.cc
  base/memory/weak_ptr.cc
  base/synchronization/condition_variable.cc
  base/synchronization/lock.cc
  base/synchronization/waitable_event.cc
  base/threading/thread_checker.cc
  base/threading/thread_local.cc
  base/threading/thread_local_storage.cc
)
