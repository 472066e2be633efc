# Strings, hashing, time, reference counting, logging and the command line.
list(APPEND LUMO_CORE_SOURCES
  base/command_line.cc
  base/logging.cc
  base/memory/ref_counted.cc
  base/strings/string_util.cc
  base/strings/utf_string_conversions.cc
  base/time.cc
)
