velm_test(store_tableaccess_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableAccessTest.cpp
  LIBS velm_store)
