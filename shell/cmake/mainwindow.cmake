# The main window, its pages and the page node, the small dialogs.
target_sources(velm_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../Mainfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Mainfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../Bars.cpp ${CMAKE_CURRENT_LIST_DIR}/../Bars.h
  ${CMAKE_CURRENT_LIST_DIR}/../TabuNode.cpp ${CMAKE_CURRENT_LIST_DIR}/../TabuNode.h
  ${CMAKE_CURRENT_LIST_DIR}/../ShellDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/../Promptwithcheckfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Promptwithcheckfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Smartbookmarkfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Smartbookmarkfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Aboutfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Aboutfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Ebpromptfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Ebpromptfrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Statefoldersavefrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Statefoldersavefrm.h
  ${CMAKE_CURRENT_LIST_DIR}/../Scripterrorfrm.cpp ${CMAKE_CURRENT_LIST_DIR}/../Scripterrorfrm.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/mainwindow.cmake)
