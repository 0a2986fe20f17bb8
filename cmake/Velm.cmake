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

# velm_sources(<library> SOURCES … [LIBS …]): a unit group's share of its
# folder's library, from the group's fragment <folder>/cmake/<group>.cmake.
# The folder's CMakeLists.txt includes each fragment by name after its
# velm_library; a fragment adds its sources and libraries here and includes
# its tests (<folder>/tests/<group>.cmake), so groups grow apart without
# touching one list. Paths are relative to the folder.
function(velm_sources name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  target_sources(${name} PRIVATE ${A_SOURCES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  # As in velm_library: moc runs again when the group's list changes.
  get_filename_component(group ${CMAKE_CURRENT_LIST_FILE} NAME_WE)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.${group}.sources)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${A_SOURCES}")
  set_property(TARGET ${name} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${list_file})
endfunction()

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
