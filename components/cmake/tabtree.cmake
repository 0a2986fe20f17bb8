# The tab tree control: node tree, controller, painting and row layout.
list(APPEND COMPONENTS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../Tabtree.h
  ${CMAKE_CURRENT_LIST_DIR}/../TabtreeNode.h
  ${CMAKE_CURRENT_LIST_DIR}/../Tabtree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TabtreeNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TabtreeNodePaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TabtreeLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../TabImageList.h
  ${CMAKE_CURRENT_LIST_DIR}/../TabImageList.cpp)
list(APPEND COMPONENTS_LIBS Qt6::Gui Qt6::Widgets)
list(APPEND COMPONENTS_TEST_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/../tests/tabtree.cmake)
