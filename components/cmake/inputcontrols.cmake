# Input controls: drop targets, address history drop-down, calendar, date
# edit and the typed string grid.
velm_sources(velm_components
  SOURCES
    ControlClock.cpp
    Qendragdropcommon.cpp
    Qendroptarget.cpp
    Qendropurltarget.cpp
    CellGrid.cpp
    CancelModeWatcher.cpp
    DropDownWindow.cpp
    ShortDate.cpp
    Qencalendar.cpp
    Qendateedit.cpp
    Qentypestringgrid.cpp
    LookupSource.cpp
    Qenpopuplookupcontrol.cpp
    DBNavigator.cpp DBNavigator.h
    DBLookupComboBox.cpp DBLookupComboBox.h
  LIBS Qt6::Core Qt6::Gui Qt6::Widgets velm_ads)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/inputcontrols.cmake)
