# Version information and the system report.
list(APPEND COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Versioninfo.cpp ${CMAKE_CURRENT_LIST_DIR}/../Versioninfo.h)
list(APPEND COMPONENTS_LIBS Qt6::Gui)
list(APPEND COMPONENTS_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/versioninfo.cmake)
