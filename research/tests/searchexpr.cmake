velm_test(research_searchexpr_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SearchExpressionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchExprDialogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SettingsSpidersTest.cpp
  LIBS velm_research Qt6::Test)
add_executable(research_searchexpr_demo ${CMAKE_CURRENT_LIST_DIR}/SearchExprDemo.cpp)
target_link_libraries(research_searchexpr_demo PRIVATE velm_research)
set_target_properties(research_searchexpr_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
