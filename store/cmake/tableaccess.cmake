# Start-up globals (Constantsu); the table passwords it names come from the checker's schema.
velm_sources(velm_store
  SOURCES
    Constantsu.cpp Constantsu.h
  LIBS velm_registry velm_ads velm_checker)
