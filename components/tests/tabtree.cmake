velm_test(tabtree_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TabtreePicture.h
    ${CMAKE_CURRENT_LIST_DIR}/TabtreePicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeNodesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeControllerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreePaintTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeLayoutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeWidgetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TabtreeRandomTest.cpp
  LIBS velm_components Qt6::Test)
