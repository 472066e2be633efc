# The task classes of the uninstall. Each registers itself with the task
# factory from a static initialiser, so these sources are linked whole into
# the program (lumo_tasks, see engine.cmake). The factory keeps the classes in
# the order their initialisers run, which is the order of this list.
list(APPEND LUMO_TASK_SOURCES
  OspreySetup/task_exit.cc
  OspreySetup/after_install/clear_uninstall_temp_dir.cc
  OspreySetup/uninstall/check_lumo_running.cc
  OspreySetup/uninstall/clear_install_dir.cc
  OspreySetup/uninstall/complete_uninstall.cc
  OspreySetup/uninstall/delete_files.cc
  UninstallCustomAction/task/get_uninstall_environment.cc
  OspreySetup/pre_install/kill_kestrel_process.cc
  OspreySetup/uninstall/start_uninstall.cc
  OspreySetup/uninstall/taskbar_unpin_short_link.cc
  UninstallCustomAction/task/uninstall_minifetch.cc
  UninstallCustomAction/task/uninstall_glimmer.cc
  UninstallCustomAction/task/uninstall_upload_result.cc
)
