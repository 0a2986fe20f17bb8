# Version information and the system report.
velm_sources(velm_components
  SOURCES
    Versioninfo.cpp Versioninfo.h
  LIBS Qt6::Gui)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/versioninfo.cmake)
