# The command links, the element flash, the page's context and history menus,
# and the ad rules dropped on the tool bar.
target_sources(velm_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../KestrovaFlash.cpp ${CMAKE_CURRENT_LIST_DIR}/../KestrovaFlash.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmCommands.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAdsDrop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../PageMenusRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../PageMenusRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../PageSelectionPort.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/commands.cmake)
