# Callbacks and binding, task runners, message loops and the default pump.
list(APPEND LUMO_CORE_SOURCES
  base/callback_internal.cc
  base/location.cc
  base/message_loop.cc
  base/message_loop_proxy_impl.cc
  base/message_pump_default.cc
  base/task_runner.cc
)
