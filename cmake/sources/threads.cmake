# Platform threads, Thread and SimpleThread, the window and completion-port
# message pumps, and the sequenced worker pool.
list(APPEND LUMO_CORE_SOURCES
  base/threading/platform_thread.cc
  base/threading/simple_thread.cc
)
