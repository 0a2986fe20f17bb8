velm_test(pagecontrols_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TabWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QenpagecontrolTest.cpp
  LIBS velm_components Qt6::Widgets Qt6::Test)
