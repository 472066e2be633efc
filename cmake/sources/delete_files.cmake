# The helpers of the file removal (DeleteFiles): the reader of the
# install's "Uninstall.xml" and the in-memory parking names.
list(APPEND LUMO_CORE_SOURCES
  OspreySetup/uninstall/parking_names.cc
  OspreySetup/uninstall/uninstall_manifest.cc
)
