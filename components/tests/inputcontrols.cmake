velm_test(inputcontrols_droptarget_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DropTargetTest.cpp
  LIBS velm_components Qt6::Test)
