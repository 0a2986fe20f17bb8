# The tab tree control: node tree, controller, painting and row layout.
velm_sources(velm_components
  SOURCES
    Tabtree.h
    TabtreeNode.h
    Tabtree.cpp
    TabtreeNode.cpp
    TabtreeNodePaint.cpp
    TabtreeLayout.cpp
    TabImageList.h
    TabImageList.cpp
  LIBS Qt6::Gui Qt6::Widgets)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/tabtree.cmake)
