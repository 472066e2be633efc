# Strings, hashing, reference counting, logging and the command line; the
# task graph, its runtime objects and the setup context.
list(APPEND LUMO_CORE_SOURCES
  base/memory/ref_counted.cc
  base/strings/string_util.cc
  base/strings/utf_string_conversions.cc
)
