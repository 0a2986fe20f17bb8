# Program log, start-up globals, registry helpers, XML exchange files, MD5.
velm_sources(velm_store
  SOURCES
    Kestdm.cpp Kestdm.h
    LogThrottle.cpp LogThrottle.h
    Constantsu.cpp Constantsu.h
    AutorefreshIntervals.cpp AutorefreshIntervals.h
    Utilsu.cpp Utilsu.h
    Xmlu.cpp Xmlu.h
    md5class.cpp md5class.h
  LIBS Qt6::Widgets velm_registry)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/basics.cmake)
