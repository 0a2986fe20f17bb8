velm_test(components_versioninfo_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VersioninfoTest.cpp
  LIBS velm_components)
