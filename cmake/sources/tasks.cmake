# The task classes of the uninstall. Each registers itself with the task
# factory, so these sources are linked whole into the program (lumo_tasks,
# see engine.cmake); the factory keeps them in this order.
list(APPEND LUMO_TASK_SOURCES
  OspreySetup/task_exit.cc
  OspreySetup/uninstall/check_lumo_running.cc
  UninstallCustomAction/task/get_uninstall_environment.cc
  OspreySetup/pre_install/kill_kestrel_process.cc
  OspreySetup/uninstall/start_uninstall.cc
  UninstallCustomAction/task/uninstall_minifetch.cc
  UninstallCustomAction/task/uninstall_glimmer.cc
  UninstallCustomAction/task/uninstall_upload_result.cc
)
