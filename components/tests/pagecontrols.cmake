velm_test(pagecontrols_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TabWindowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QenpagecontrolTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QeniconlistTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QentrayiconTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TrayOnXTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WidgetTest.cpp
  LIBS velm_components Qt6::Widgets Qt6::Test)

# Started by TrayOnXTest on its own X server.
add_executable(tray_probe ${CMAKE_CURRENT_LIST_DIR}/TrayProbe.cpp)
set_target_properties(tray_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(tray_probe PRIVATE velm_components Qt6::Widgets Qt6::Test)
add_dependencies(pagecontrols_tests tray_probe)
