velm_test(store_settings_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SettingsValuesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsSettersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsLayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsProfilesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsSkinTest.cpp
  LIBS velm_store)
