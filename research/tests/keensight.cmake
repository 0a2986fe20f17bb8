velm_test(research_keensight_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeensightAnalysisTest.cpp
  LIBS velm_research)
velm_test(research_keensight_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/KeensightFrameTest.cpp
  LIBS velm_research velm_checker Qt6::Test)
