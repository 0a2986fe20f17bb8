# Per-user tables of the data module: tips, blocking counters, history lists,
# quick keys (with the quick-keys file) and keyword trees.
list(APPEND STORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmTips.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmQuickKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../KestdmKeywords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../QuickKeyFile.cpp ${CMAKE_CURRENT_LIST_DIR}/../QuickKeyFile.h
)
list(APPEND STORE_LIBS velm_ads Qt6::Widgets)
list(APPEND STORE_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/perusertables.cmake)
