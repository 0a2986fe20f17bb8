# Table passwords and encrypted table access (Constantsu).
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.h)
list(APPEND STORE_LIBS velm_registry velm_ads)
list(APPEND STORE_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/tableaccess.cmake)
