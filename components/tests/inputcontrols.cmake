velm_test(inputcontrols_droptarget_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DropTargetTest.cpp
  LIBS velm_components Qt6::Test)
velm_test(inputcontrols_calendar_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CalendarTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DateEditTest.cpp
  LIBS velm_components Qt6::Test)
velm_test(inputcontrols_typegrid_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TypeStringGridTest.cpp
  LIBS velm_components Qt6::Test)
velm_test(inputcontrols_lookup_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PopupLookupControlTest.cpp
  LIBS velm_components Qt6::Test)
