velm_bench(tabtree_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/../TabtreeBench.cpp
  LIBS velm_components Qt6::Widgets)
