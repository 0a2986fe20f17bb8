# The address box, the program's messages and shortcuts, and the address flash.
target_sources(velm_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAddressRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAddressRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmShortcuts.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmShortcuts.h
  ${CMAKE_CURRENT_LIST_DIR}/../AddressFlash.cpp ${CMAKE_CURRENT_LIST_DIR}/../AddressFlash.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../ProgramMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/../ProgramMessages.h
  ${CMAKE_CURRENT_LIST_DIR}/../ShortcutCommandsPort.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/address.cmake)
