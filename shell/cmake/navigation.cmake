# The page events: navigation, new windows, document completion, the pop-up
# window, and the ports they call.
target_sources(velm_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmNavigation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmNavigationRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmNavigationRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmDocumentRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmDocumentRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../PageVisits.cpp ${CMAKE_CURRENT_LIST_DIR}/../PageVisits.h
  ${CMAKE_CURRENT_LIST_DIR}/../Popupwindowfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Popupwindowfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../ZazivCommandPort.h
  ${CMAKE_CURRENT_LIST_DIR}/../CaptureEmailsPort.h
  ${CMAKE_CURRENT_LIST_DIR}/../BrowsingEventPort.h
  ${CMAKE_CURRENT_LIST_DIR}/../KeensightRefreshPort.h
  ${CMAKE_CURRENT_LIST_DIR}/../SecurityActionsPort.h
  ${CMAKE_CURRENT_LIST_DIR}/../PopupBlockedNoticePort.h
  ${CMAKE_CURRENT_LIST_DIR}/../FrameWalkerPort.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/navigation.cmake)
