velm_test(store_perusertables_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleSupport.h
    ${CMAKE_CURRENT_LIST_DIR}/PerUserTablesTest.cpp
  LIBS velm_store velm_checker)
