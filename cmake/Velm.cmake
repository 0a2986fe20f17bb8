# Build helpers shared by every folder.

# velm_library(<name> SOURCES … [LIBS …]): one static library per folder.
function(velm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  # Re-run moc when the source list changes (a merge can add headers that
  # need it, and the generator does not notice that on its own).
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}.sources CONTENT "${A_SOURCES}")
  set_property(TARGET ${name} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.sources)
endfunction()

# velm_fragment_library(<name> <PREFIX>): one library for a folder shared by
# several unit groups. Each group adds its sources, libraries and tests in a
# fragment of its own under cmake/, so groups can grow apart:
#   list(APPEND <PREFIX>_SOURCES …)   list(APPEND <PREFIX>_LIBS …)
#   list(APPEND <PREFIX>_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/<group>.cmake)
# A macro, so the fragments run in the folder's own scope.
macro(velm_fragment_library name prefix)
  set(${prefix}_SOURCES)
  set(${prefix}_LIBS velm_core Qt6::Core)
  set(${prefix}_TEST_FRAGMENTS)
  file(GLOB _velm_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/*.cmake)
  foreach(_velm_fragment ${_velm_fragments})
    include(${_velm_fragment})
  endforeach()
  if(${prefix}_SOURCES)
    list(REMOVE_DUPLICATES ${prefix}_LIBS)
    list(REMOVE_DUPLICATES ${prefix}_SOURCES)
    velm_library(${name} SOURCES ${${prefix}_SOURCES} LIBS ${${prefix}_LIBS})
    foreach(_velm_fragment ${${prefix}_TEST_FRAGMENTS})
      include(${_velm_fragment})
    endforeach()
  endif()
endmacro()

# velm_test(<name> SOURCES … [LIBS …]): a GoogleTest executable registered with
# CTest. Every test runs with its own fresh program folder and config folder
# (TempHome in testsupport creates them) and the offscreen Qt platform.
function(velm_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} velm_testsupport GTest::gtest GTest::gmock)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  # The test environment (offscreen platform, WebEngine without sandbox and
  # GPU, output and binary folders) is set by the test main itself.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT})
endfunction()

# velm_bench(<name> SOURCES … [LIBS …]): a Google Benchmark program of the
# group named by its folder under bench/, put in build/bench/<group>/ where
# bench/run.sh runs every program it finds. It links the pair helper
# (bench/support/BenchPair.h).
function(velm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" group "${rel}")
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/${group})
  target_link_libraries(${name} PRIVATE ${A_LIBS} velm_benchpair benchmark::benchmark)
endfunction()

include(GoogleTest)

# velm_fuzz(<name> <fuzz source> [SOURCES …] [LIBS …]): a libFuzzer target in
# build/fuzz, made only when VELM_FUZZ is on (tools/fuzz.sh). Paths are from
# the top of the checkout; every source is built with the sanitizers.
function(velm_fuzz name source)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT VELM_FUZZ)
    return()
  endif()
  set(files ${PROJECT_SOURCE_DIR}/${source})
  foreach(s ${A_SOURCES})
    list(APPEND files ${PROJECT_SOURCE_DIR}/${s})
  endforeach()
  add_executable(${name} ${files})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  set_property(GLOBAL APPEND PROPERTY VELM_FUZZ_TARGETS ${name})
endfunction()
