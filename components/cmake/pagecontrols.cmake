# Page controls: tab control and page control, icon list, tray icon and the
# caption-bar button.
list(APPEND COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../ClassLibraryErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ClassLibraryErrors.h
  ${CMAKE_CURRENT_LIST_DIR}/../ImageList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ImageList.h
  ${CMAKE_CURRENT_LIST_DIR}/../TabWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TabWindow.h
  ${CMAKE_CURRENT_LIST_DIR}/../Qenpagecontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qenpagecontrol.h
  ${CMAKE_CURRENT_LIST_DIR}/../Qenutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qenutils.h
  ${CMAKE_CURRENT_LIST_DIR}/../Icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Icon.h
  ${CMAKE_CURRENT_LIST_DIR}/../Qeniconlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qeniconlist.h
  ${CMAKE_CURRENT_LIST_DIR}/../PopupMenu.h
  ${CMAKE_CURRENT_LIST_DIR}/../Qentrayicon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qentrayicon.h
  ${CMAKE_CURRENT_LIST_DIR}/../Widget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Widget.h)
list(APPEND COMPONENTS_LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
list(APPEND COMPONENTS_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/pagecontrols.cmake)
