velm_test(shell_mainwindow_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MainfrmRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmallDialogsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabuNodeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecentMenusTest.cpp
  LIBS velm_shell Qt6::Test)
velm_test(shell_mainwindow_web_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainfrmTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePages.h
  LIBS velm_shell Qt6::Test
  TIMEOUT 600)
velm_test(shell_lastpages_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LastPagesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/VersionCheckTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TipTest.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePages.h
  LIBS velm_shell Qt6::Test)
velm_test(shell_registration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrowserRegistrationTest.cpp
  LIBS velm_shell Qt6::Test)
