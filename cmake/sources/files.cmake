# File paths, the path service, file and process utilities, registry access
# and the Windows version record; the setup paths and file helpers.
list(APPEND LUMO_CORE_SOURCES
  base/win/windows_version.cc
)
