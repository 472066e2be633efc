# File paths, the path service, file and process utilities, registry access
# and the Windows version record; the setup paths and file helpers.
list(APPEND LUMO_CORE_SOURCES
  base/base_paths.cc
  base/base_paths_win.cc
  base/file_path.cc
  base/file_util_win.cc
  base/path_service.cc
  base/win/registry.cc
  base/win/system_library.cc
  base/win/windows_version.cc
  OspreySetup/setup_util.cc
)
