# The address box's rules, the program's shortcuts and the address flash.
target_sources(velm_shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAddressRules.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmAddressRules.h
  ${CMAKE_CURRENT_LIST_DIR}/../MainfrmShortcuts.cpp ${CMAKE_CURRENT_LIST_DIR}/../MainfrmShortcuts.h
  ${CMAKE_CURRENT_LIST_DIR}/../AddressFlash.cpp ${CMAKE_CURRENT_LIST_DIR}/../AddressFlash.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/address.cmake)
