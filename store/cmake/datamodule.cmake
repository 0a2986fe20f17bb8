# The data module's start-up and shutdown, users, log-in, sessions, permitted
# hours, events and audit, and the log-in dialog.
velm_sources(velm_store
  SOURCES
    KestdmStartup.cpp
    KestdmUsers.cpp
    KestdmEvents.cpp
    DataModulePorts.h
    Loginfrm.cpp Loginfrm.h
  LIBS Qt6::Widgets velm_registry velm_ads)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/datamodule.cmake)
