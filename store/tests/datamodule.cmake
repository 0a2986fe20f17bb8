velm_test(store_datamodule_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleStartupTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleUsersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleAuditTest.cpp
  LIBS velm_store velm_checker)
