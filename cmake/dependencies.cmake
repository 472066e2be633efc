# tinyxml2 from Debian's source package (unpacked by scripts/setup.sh) and
# GoogleTest from Debian's googletest sources, both built for the target.
file(GLOB TINYXML2_DIRS ${CMAKE_SOURCE_DIR}/third_party/tinyxml2-*)
list(FILTER TINYXML2_DIRS EXCLUDE REGEX "\\.(xz|dsc|gz)$")
if(NOT TINYXML2_DIRS)
  message(FATAL_ERROR "tinyxml2 sources are missing: run scripts/setup.sh")
endif()
list(GET TINYXML2_DIRS 0 TINYXML2_DIR)
add_library(tinyxml2_static STATIC ${TINYXML2_DIR}/tinyxml2.cpp)
target_include_directories(tinyxml2_static SYSTEM PUBLIC ${TINYXML2_DIR})

set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
