velm_test(store_datamodule_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleStartupTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleUsersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleAuditTest.cpp
  LIBS velm_store velm_checker)
# The start runs the checker itself where a damaged table is offered to it.
add_dependencies(store_datamodule_tests CheckVelm)
target_compile_definitions(store_datamodule_tests PRIVATE CHECKER_PROGRAM="$<TARGET_FILE:CheckVelm>")
