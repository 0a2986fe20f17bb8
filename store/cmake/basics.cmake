# Program log, start-up globals, registry helpers, XML exchange files, MD5.
list(APPEND STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Kestdm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Kestdm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.h
  ${CMAKE_CURRENT_LIST_DIR}/../Utilsu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Utilsu.h
  ${CMAKE_CURRENT_LIST_DIR}/../Xmlu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Xmlu.h
  ${CMAKE_CURRENT_LIST_DIR}/../md5class.cpp ${CMAKE_CURRENT_LIST_DIR}/../md5class.h)
list(APPEND STORE_LIBS Qt6::Widgets velm_registry)
list(APPEND STORE_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/basics.cmake)
