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

# velm_test_code(<target>): how test code is compiled: the groups' object
# libraries of velm_test and the test programs' main. Test sources are half of
# a cold build's compile time, and they are built to be run once, not fast:
# without optimisation (-O0, after the build type's flags so it wins), which
# takes a third to a half off each. The code under test is in the folders'
# libraries, which keep the build type's flags, so the tests still exercise
# the code as shipped; so do the helpers of velm_testsupport, which the
# benchmarks link too.
function(velm_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# velm_test(<name> SOURCES … [LIBS …] [TIMEOUT s]): a group of GoogleTest
# tests registered with CTest. Linking is the costly part of a test program,
# so each folder has one: the groups of <folder>/ and <folder>/tests/ all go
# into build/tests/test_<folder> (slashes as underscores). <name> is the
# group's object library: compile definitions, include folders and
# dependencies set on it apply to the group alone. Each test runs with the
# group's sources named (--velm_group), so only the group's tests are listed
# for it and only its before-application hooks run, as in a program of its
# own. Every test runs with its own fresh program folder and config folder
# (TempHome in testsupport creates them) and the offscreen Qt platform.
function(velm_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" folder "${folder}")
  string(REPLACE "/" "_" folder "${folder}")
  set(program test_${folder})

  # A source two groups of a folder share is compiled once.
  get_property(taken GLOBAL PROPERTY VELM_TEST_SOURCES_${program})
  set(sources)
  set(files)
  foreach(s ${A_SOURCES})
    get_filename_component(path ${s} ABSOLUTE)
    get_filename_component(file ${path} NAME)
    list(APPEND files ${file})
    if(path MATCHES "\\.(cpp|cc)$")
      if(path IN_LIST taken)
        continue()
      endif()
      set_property(GLOBAL APPEND PROPERTY VELM_TEST_SOURCES_${program} ${path})
    endif()
    list(APPEND sources ${path})
  endforeach()

  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PUBLIC ${A_LIBS} velm_testsupport GTest::gtest GTest::gmock)
  velm_test_code(${name})

  if(NOT TARGET ${program})
    add_executable(${program})
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      AUTOMOC OFF AUTORCC OFF)
  endif()
  target_link_libraries(${program} PRIVATE ${name} velm_testmain)

  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  list(JOIN files "," group)
  # The test environment (offscreen platform, WebEngine without sandbox and
  # GPU, output and binary folders) is set by the test main itself. The
  # listing gets the group through the filter, the only argument CTest's
  # discovery passes (see TakeGroup in testsupport/TestMain.cpp). Tests are
  # listed when CTest starts: the groups of a folder may be declared in more
  # than one CMake folder, and only the program's own folder may attach a
  # build step to it.
  gtest_discover_tests(${program}
    TEST_FILTER --velm_group=${group}
    EXTRA_ARGS --velm_group=${group}
    DISCOVERY_MODE PRE_TEST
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
