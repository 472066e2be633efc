# What the uninstall tasks share: finding and ending processes.
list(APPEND LUMO_CORE_SOURCES
  OspreySetup/util/process/check_process.cc
)
