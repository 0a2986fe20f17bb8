velm_test(shell_navigation_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NavigationRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageVisitsTest.cpp
  LIBS velm_shell velm_checker Qt6::Test)
velm_test(shell_navigation_web_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NavigationEventsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePages.h
  LIBS velm_shell velm_pagetools velm_checker Qt6::Test
  TIMEOUT 600)
