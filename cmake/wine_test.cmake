# Test binaries are Windows programs; CTest runs each one once, through Wine,
# in a prefix that belongs to this build tree (see tests/wine/prefix.sh).
set(LUMO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)

# lumo_add_wine_test(<name> SOURCES ... [LIBS ...] [NO_GTEST_MAIN])
# Builds <name>.exe with GoogleTest and the shared test helpers
# (lumo_test_support, tests/support) and registers it as one CTest entry.
function(lumo_add_wine_test name)
  cmake_parse_arguments(ARG "NO_GTEST_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE lumo_test_support lumo_core ${ARG_LIBS}
                        gmock)
  if(NOT ARG_NO_GTEST_MAIN)
    target_link_libraries(${name} PRIVATE gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE gtest)
  target_compile_definitions(${name} PRIVATE LUMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "WINEPREFIX=${LUMO_WINEPREFIX};LUMO_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 600)
endfunction()

# A Windows helper program used by tests (not a test itself).
function(lumo_add_test_helper name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE lumo_core)
endfunction()
