# Small helpers that keep the per-folder CMakeLists short.

# The warnings of the project's own code, linked privately by every target the
# helpers below make (and by the few targets made directly). PLUGIN_WERROR,
# set by the test command, makes them errors.
option(PLUGIN_WERROR "Treat warnings in the project's own code as errors" OFF)
add_library(plugin_warnings INTERFACE)
target_compile_options(plugin_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast>
  # GCC 12 reports overlapping copies inside std::string at -O2 and above
  # that cannot happen (a false positive of that release, fixed in 13).
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>
  $<$<BOOL:${PLUGIN_WERROR}>:-Werror>)

# plugin_library(<name> SOURCES ... [WINDOWS_SOURCES ...] [POSIX_SOURCES ...] [DEPS ...])
# Platform files live in windows/ and posix/ folders; CMake picks one set under
# the same target name so that the logic carries no #ifdef.
function(plugin_library name)
  cmake_parse_arguments(A "" "" "SOURCES;WINDOWS_SOURCES;POSIX_SOURCES;DEPS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(WIN32)
    list(APPEND srcs ${A_WINDOWS_SOURCES})
  else()
    list(APPEND srcs ${A_POSIX_SOURCES})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE plugin_warnings)
endfunction()

# plugin_test(<name> SOURCES ... DEPS ...): a GoogleTest program run by ctest.
# PLUGIN_TESTS_ONLY, when set, is the list of the only test programs to
# declare (the TSan build runs just the threaded ones).
function(plugin_test name)
  if(NOT PLUGIN_UNIT_TESTS)
    return()
  endif()
  if(PLUGIN_TESTS_ONLY AND NOT name IN_LIST PLUGIN_TESTS_ONLY)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main plugin_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# plugin_fuzzer(<name> SOURCES ... DEPS ... CORPUS <dir>): a libFuzzer target.
function(plugin_fuzzer name)
  if(NOT PLUGIN_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} plugin_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PLUGIN_FUZZER_LIST "${name}|${A_CORPUS}")
endfunction()

# Writes <build>/fuzzers.txt: one "executable|corpus" line per fuzzer.
function(plugin_write_fuzzer_list)
  get_property(list GLOBAL PROPERTY PLUGIN_FUZZER_LIST)
  set(lines "")
  foreach(entry ${list})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 corpus)
    get_target_property(dir ${name} BINARY_DIR)
    string(APPEND lines "${dir}/${name}|${corpus}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${lines}")
endfunction()
