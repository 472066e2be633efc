# Task classes: each registers itself with the task factory, so these are
# linked whole into the program (see engine.cmake).
list(APPEND LUMO_TASK_SOURCES
  UninstallCustomAction/task/uninstall_glimmer.cc
  UninstallCustomAction/task/uninstall_minifetch.cc
  UninstallCustomAction/task/uninstall_upload_result.cc
)
