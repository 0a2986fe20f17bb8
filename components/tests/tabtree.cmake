velm_test(tabtree_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TabtreePicture.h
    ${CMAKE_CURRENT_LIST_DIR}/TabtreePicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeNodesTest.cpp
  LIBS velm_components Qt6::Test)
