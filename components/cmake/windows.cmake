# Where the program's own windows open: inside the screen.
velm_sources(velm_components
  SOURCES
    ScreenFit.cpp ScreenFit.h
    WindowPlacement.cpp WindowPlacement.h
  LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/windows.cmake)
