velm_test(shell_command_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CommandLinksTest.cpp
  LIBS velm_shell velm_checker Qt6::Test)
velm_test(shell_page_menus_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PageMenusTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePages.h
  LIBS velm_shell velm_checker Qt6::Test)
