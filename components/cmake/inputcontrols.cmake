# Input controls: drop targets, address history drop-down, calendar, date
# edit and the typed string grid.
list(APPEND COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../ControlClock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qendragdropcommon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qendroptarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qendropurltarget.cpp
)
list(APPEND COMPONENTS_LIBS Qt6::Core Qt6::Gui Qt6::Widgets)
list(APPEND COMPONENTS_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/inputcontrols.cmake)
list(APPEND COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../CellGrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../CancelModeWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../DropDownWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ShortDate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qencalendar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qendateedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qentypestringgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../LookupSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../Qenpopuplookupcontrol.cpp
)
