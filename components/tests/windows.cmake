velm_test(windows_placement_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowPlacementTest.cpp
  LIBS velm_components Qt6::Test)
