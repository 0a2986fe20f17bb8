# Settings values, state, setters and toggles, window layout, skins, profiles.
list(APPEND STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Kestsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/../Kestsettings.h
  ${CMAKE_CURRENT_LIST_DIR}/../KestsettingsSetters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestsettingsLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestsettingsSkin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Picturelist.cpp ${CMAKE_CURRENT_LIST_DIR}/../Picturelist.h
  ${CMAKE_CURRENT_LIST_DIR}/../Settingsu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Settingsu.h
  ${CMAKE_CURRENT_LIST_DIR}/../SettingsWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/../SettingsWindow.h)
# velm_resources: the built-in command pictures.
list(APPEND STORE_LIBS Qt6::Widgets velm_registry velm_resources)
list(APPEND STORE_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/settings.cmake)
