# Settings values, state, setters and toggles, window layout, skins, profiles.
# velm_resources: the built-in command pictures.
velm_sources(velm_store
  SOURCES
    Kestsettings.cpp Kestsettings.h
    KestsettingsSetters.cpp
    KestsettingsLayout.cpp
    KestsettingsSkin.cpp
    Picturelist.cpp Picturelist.h
    Settingsu.cpp Settingsu.h
    SettingsWindow.cpp SettingsWindow.h
  LIBS Qt6::Widgets velm_registry velm_resources)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/settings.cmake)
