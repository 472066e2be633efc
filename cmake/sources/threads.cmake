# Platform threads, Thread and SimpleThread, the window and completion-port
# message pumps, and the sequenced worker pool.
list(APPEND LUMO_CORE_SOURCES
  base/message_pump_win.cc
  base/threading/platform_thread.cc
  base/threading/sequenced_worker_pool.cc
  base/threading/simple_thread.cc
  base/threading/thread.cc
)
