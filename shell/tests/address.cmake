velm_test(shell_address_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddressRulesTest.cpp
  LIBS velm_shell velm_checker Qt6::Test)
velm_test(shell_address_web_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AddressBoxTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePages.h
  LIBS velm_shell velm_checker Qt6::Test
  TIMEOUT 600)
