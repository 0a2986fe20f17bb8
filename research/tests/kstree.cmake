velm_test(research_kstree_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KsightKeywordsFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EmailTargetsFileTest.cpp
    ${PROJECT_SOURCE_DIR}/store/tests/DataModuleSupport.h
  LIBS velm_research velm_store velm_checker Qt6::Test TIMEOUT 600)
target_compile_definitions(research_kstree_tests PRIVATE VELM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
velm_test(research_kstree_window_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ListEditorsWindowTest.cpp
    ${PROJECT_SOURCE_DIR}/store/tests/DataModuleSupport.h
  LIBS velm_research velm_store velm_checker Qt6::Test TIMEOUT 600)
target_compile_definitions(research_kstree_window_tests PRIVATE VELM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
# A look at both editors by eye (not run by CTest).
add_executable(research_kstree_demo
  ${CMAKE_CURRENT_LIST_DIR}/ListEditorsDemo.cpp ${PROJECT_SOURCE_DIR}/store/tests/DataModuleSupport.h)
set_target_properties(research_kstree_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(research_kstree_demo PRIVATE velm_research velm_store velm_checker Qt6::Test
  velm_testsupport velm_testmain GTest::gtest)
target_compile_definitions(research_kstree_demo PRIVATE VELM_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
