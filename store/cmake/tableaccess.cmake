# Table passwords and encrypted table access (Constantsu).
velm_sources(velm_store
  SOURCES
    Constantsu.cpp Constantsu.h
  LIBS velm_registry velm_ads)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/tableaccess.cmake)
