velm_test(store_basics_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Md5Test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmluTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgramLogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConstantsuTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UtilsuTest.cpp
  LIBS velm_store)
