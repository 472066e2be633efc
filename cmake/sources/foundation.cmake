# Strings, hashing, time, reference counting, logging and the command line;
# the task graph, its runtime objects and the setup context.
list(APPEND LUMO_CORE_SOURCES
  base/command_line.cc
  base/logging.cc
  base/memory/ref_counted.cc
  base/strings/string_util.cc
  base/strings/utf_string_conversions.cc
  base/time.cc
)
