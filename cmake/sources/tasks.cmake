# The task classes of the uninstall. Each registers itself with the task
# factory from a static initialiser, so these sources are linked whole into
# the program (lumo_tasks, see engine.cmake).
#
# The factory keeps the classes in the order their initialisers run, and the
# mingw-w64 start-up code runs the initialisers of the objects in the
# reverse of their link order. So this list is the registration order read
# from the bottom up: TaskExit registers first, UninstallUploadResult last
# (tests/uninstall_tasks checks the order).
list(APPEND LUMO_TASK_SOURCES
  UninstallCustomAction/task/uninstall_upload_result.cc
  UninstallCustomAction/task/uninstall_glimmer.cc
  UninstallCustomAction/task/uninstall_minifetch.cc
  OspreySetup/uninstall/taskbar_unpin_short_link.cc
  OspreySetup/uninstall/start_uninstall.cc
  OspreySetup/pre_install/kill_kestrel_process.cc
  UninstallCustomAction/task/get_uninstall_environment.cc
  OspreySetup/uninstall/delete_files.cc
  OspreySetup/uninstall/complete_uninstall.cc
  OspreySetup/uninstall/clear_install_dir.cc
  OspreySetup/uninstall/check_lumo_running.cc
  OspreySetup/after_install/clear_uninstall_temp_dir.cc
  OspreySetup/task_exit.cc
)
