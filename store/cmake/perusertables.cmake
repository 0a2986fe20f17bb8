# Per-user tables of the data module: tips, blocking counters, history lists,
# quick keys (with the quick-keys file), keyword trees and the schedule.
velm_sources(velm_store
  SOURCES
    KestdmTips.cpp
    KestdmQuickKeys.cpp
    KestdmKeywords.cpp
    KestdmSchedule.cpp
    QuickKeyFile.cpp QuickKeyFile.h
  LIBS velm_ads velm_web Qt6::Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/perusertables.cmake)
