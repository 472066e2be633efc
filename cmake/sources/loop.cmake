# Callbacks and binding, task runners, message loops and the default pump.
list(APPEND LUMO_CORE_SOURCES
  base/callback_internal.cc
)
