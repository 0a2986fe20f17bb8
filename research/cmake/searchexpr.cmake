# Search expressions (the spider's page filter, its dialog and stored form)
# and the spider settings dialog.
velm_sources(velm_research
  SOURCES
    SearchExpression.cpp SearchExpression.h
    Searchexprfrm.cpp Searchexprfrm.h
    Settingsspidersfrm.cpp Settingsspidersfrm.h
  LIBS velm_pagetools velm_shell velm_store velm_registry Qt6::Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/searchexpr.cmake)
