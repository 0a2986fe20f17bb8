# Keensight: the keyword index of a tree, the page analysis, the criteria and
# their stored form (headless), and the frame on the side panel's sheet.
velm_sources(velm_research
  SOURCES
    KeensightTrie.cpp KeensightTrie.h
    KeensightAnalysis.cpp KeensightAnalysis.h
    KeensightCriteriaData.cpp KeensightCriteriaData.h
    KeensightTables.cpp KeensightTables.h
    Keensightfr.cpp Keensightfr.h
    KeensightInstall.cpp KeensightInstall.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/keensight.cmake)
