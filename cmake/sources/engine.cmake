# The task base and the dispatcher that walks the task graph; the setup
# threads and the main loop.
list(APPEND LUMO_CORE_SOURCES
  OspreySetup/setup_main_loop.cc
  OspreySetup/setup_thread.cc
  OspreySetup/setup_thread_impl.cc
  OspreySetup/task_base.cc
  OspreySetup/task_dispatcher.cc
)

# Task classes register themselves with the task factory from static
# initialisers that nothing else refers to, and a linker leaves such objects
# out when it takes them from a static library. So the code that registers
# tasks stays out of lumo_core: list it in LUMO_TASK_SOURCES (from any
# cmake/sources/*.cmake); it is built as the library lumo_tasks, which is
# linked whole into the program.
set(LUMO_TASK_SOURCES "")

# lumo_link_whole_library(<target> <static library>...): links every object
# of the libraries into <target>, whether anything refers to it or not.
function(lumo_link_whole_library target)
  foreach(library ${ARGN})
    target_link_libraries(${target} PRIVATE
                          "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
endfunction()

# Runs once every source list and the program's directory have been read.
function(lumo_add_task_library)
  if(NOT LUMO_TASK_SOURCES)
    return()
  endif()
  add_library(lumo_tasks STATIC ${LUMO_TASK_SOURCES})
  target_link_libraries(lumo_tasks PUBLIC lumo_core)
  target_compile_options(lumo_tasks PRIVATE
                         -fno-exceptions -Wall -Wno-unknown-pragmas)
  lumo_link_whole_library(lumo_uninstall lumo_tasks)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL lumo_add_task_library)
