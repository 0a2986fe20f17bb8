# Start-up globals (Constantsu); the table passwords it names come from the checker's schema.
list(APPEND STORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.cpp ${CMAKE_CURRENT_LIST_DIR}/../Constantsu.h)
list(APPEND STORE_LIBS velm_registry velm_ads velm_checker)
