velm_test(store_basics_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Md5Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmluTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConstantsuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilsuTest.cpp
  LIBS velm_store)

add_executable(store_log_at_exit ${CMAKE_CURRENT_LIST_DIR}/LogAtExit.cpp)
target_link_libraries(store_log_at_exit PRIVATE velm_store)
set_target_properties(store_log_at_exit PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(store_basics_tests store_log_at_exit)
target_compile_definitions(store_basics_tests PRIVATE LOG_AT_EXIT_PROGRAM="$<TARGET_FILE:store_log_at_exit>")
