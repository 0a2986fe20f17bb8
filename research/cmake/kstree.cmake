# The keyword-tree editor and its file, and the e-mail targets editor and its file.
velm_sources(velm_research
  SOURCES
    KsightKeywordsFile.cpp KsightKeywordsFile.h
    KsightKeywordsStore.cpp KsightKeywordsStore.h
    EmailTargetsFile.cpp EmailTargetsFile.h
    Emailtargetsfrm.cpp Emailtargetsfrm.h
    Ksightkeywordsfrm.cpp Ksightkeywordsfrm.h)

# The default keyword tree ships beside the executables.
set(ks_default_from ${PROJECT_SOURCE_DIR}/resources/defaults/default_ks_tree.xml)
set(ks_default_to ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/default_ks_tree.xml)
add_custom_command(OUTPUT ${ks_default_to}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ks_default_from} ${ks_default_to}
  DEPENDS ${ks_default_from}
  COMMENT "Default list default_ks_tree.xml")
add_custom_target(velm_default_ks_tree ALL DEPENDS ${ks_default_to})
add_dependencies(velm_research velm_default_ks_tree)

include(${CMAKE_CURRENT_LIST_DIR}/../tests/kstree.cmake)
