velm_test(pagecontrols_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TabWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QenpagecontrolTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QeniconlistTest.cpp
  LIBS velm_components Qt6::Widgets Qt6::Test)
