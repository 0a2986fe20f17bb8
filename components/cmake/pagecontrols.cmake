# Page controls: tab control and page control, icon list, tray icon and the
# caption-bar button.
velm_sources(velm_components
  SOURCES
    ClassLibraryErrors.cpp ClassLibraryErrors.h
    ImageList.cpp ImageList.h
    TabWindow.cpp TabWindow.h
    Qenpagecontrol.cpp Qenpagecontrol.h
    Qenutils.cpp Qenutils.h
    Icon.cpp Icon.h
    Qeniconlist.cpp Qeniconlist.h
    PopupMenu.h
    Qentrayicon.cpp Qentrayicon.h
    Widget.cpp Widget.h
  LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/pagecontrols.cmake)
