# Unattended runs: the silent and result switches, the record of what a run
# did, the result file and the JSON writer it is written with.
list(APPEND LUMO_CORE_SOURCES
  base/json_writer.cc
  OspreySetup/unattended.cc
  OspreySetup/uninstall_record.cc
  OspreySetup/uninstall_result.cc
)
