velm_test(store_settings_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SettingsValuesTest.cpp
  LIBS velm_store)
