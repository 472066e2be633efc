# Task classes: each registers itself with the task factory, so these are
# linked whole into the program (see engine.cmake).
list(APPEND LUMO_TASK_SOURCES
  OspreySetup/uninstall/delete_files.cc
)
