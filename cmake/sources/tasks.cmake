# The task classes. Each registers itself with the task factory from a
# static initialiser, so these sources are linked whole (see engine.cmake);
# the factory keeps the classes in the order their initialisers run.
list(APPEND LUMO_TASK_SOURCES
  OspreySetup/after_install/clear_uninstall_temp_dir.cc
  OspreySetup/uninstall/clear_install_dir.cc
  OspreySetup/uninstall/complete_uninstall.cc
  OspreySetup/uninstall/taskbar_unpin_short_link.cc
)
