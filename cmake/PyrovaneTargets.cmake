# Helpers that keep every folder's CMakeLists short. A library takes every
# source of its folder (sub-folders included) except those under app/ and
# those of a sub-folder with a CMakeLists.txt of its own (a library of its
# own), so new files need no CMake edit.

set(PYROVANE_WARNINGS -Wall -Wextra)

function(pyrovane_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER srcs EXCLUDE REGEX "/app/")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(own IN LISTS own_lists)
    get_filename_component(own_dir "${own}" DIRECTORY)
    set(kept "")
    foreach(src IN LISTS srcs)
      string(FIND "${src}" "${own_dir}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept "${src}")
      endif()
    endforeach()
    set(srcs ${kept})
  endforeach()
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT srcs)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    if(NOT EXISTS "${stub}")
      file(WRITE "${stub}" "namespace pyrovane { int ${name}_library_anchor = 0; }\n")
    endif()
    set(srcs "${stub}")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${PYROVANE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

function(pyrovane_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PYROVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY PYROVANE_PROGRAMS ${name})
endfunction()

# A test executable of GoogleTest cases, registered with CTest one case at a time.
function(pyrovane_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_options(${name} PRIVATE ${PYROVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    PYROVANE_PROGRAM_DIR="${PYROVANE_PROGRAM_DIR}"
    PYROVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()

# The cases of the GoogleTest executable `name` that `filter` selects,
# registered a second time as "WithoutUnnamedFiles.<case>": every open of an
# unnamed file (O_TMPFILE) fails in them and in the programs they start, as
# on vfat or exFAT, so the roads that write through a temporary name are
# tested too. A case whose preload the loader could not take fails.
function(pyrovane_gtest_without_unnamed_files name filter)
  add_dependencies(${name} no_unnamed_files)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "WithoutUnnamedFiles." TEST_FILTER "${filter}"
    PROPERTIES
    # One variable only: the discovery writes each list item as a property
    # word of its own. The cases here start no GUI of their own; the
    # programs they start get the offscreen platform from the runner.
    ENVIRONMENT "LD_PRELOAD=${CMAKE_BINARY_DIR}/tests/no_unnamed_files.so"
    FAIL_REGULAR_EXPRESSION "cannot be preloaded")
endfunction()

# A Qt Test executable (one QObject test class), registered as one CTest test.
function(pyrovane_qtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_options(${name} PRIVATE ${PYROVANE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    PYROVANE_PROGRAM_DIR="${PYROVANE_PROGRAM_DIR}"
    PYROVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:")
endfunction()
