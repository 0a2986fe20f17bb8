# The data module's start-up and shutdown, users, log-in, sessions, permitted
# hours, events and audit, and the log-in dialog.
list(APPEND STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmUsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmEvents.cpp ${CMAKE_CURRENT_LIST_DIR}/../DataModulePorts.h
  ${CMAKE_CURRENT_LIST_DIR}/../Loginfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Loginfrm.h)
list(APPEND STORE_LIBS Qt6::Widgets velm_registry velm_ads)
list(APPEND STORE_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/datamodule.cmake)
