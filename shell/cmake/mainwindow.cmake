# The main window, its pages and the page node, the small dialogs.
velm_sources(velm_shell
  SOURCES
    Mainfrm.cpp Mainfrm.h
    KestdmBrowser.cpp KestdmBrowser.h
    BrowserRegistration.cpp BrowserRegistration.h
    BrowserHandlers.cpp BrowserHandlers.h
    MainfrmPageManager.cpp MainfrmPageManager.h
    MainfrmPanels.cpp
    MainfrmPages.cpp
    MainfrmLastPages.cpp
    MainfrmLastPagesRules.cpp MainfrmLastPagesRules.h
    FirstIdlePorts.h
    Inetupdateu.cpp Inetupdateu.h
    Newversionfrm.cpp Newversionfrm.h
    Tipfrm.cpp Tipfrm.h
    MainfrmRules.cpp MainfrmRules.h
    Bars.cpp Bars.h
    BarInventory.cpp BarInventory.h
    MainfrmBars.cpp
    RecentMenus.cpp RecentMenus.h
    UnavailableHints.cpp UnavailableHints.h
    TabuNode.cpp TabuNode.h
    ShellDialog.h
    Promptwithcheckfrm.cpp Promptwithcheckfrm.h
    Smartbookmarkfrm.cpp Smartbookmarkfrm.h
    Aboutfrm.cpp Aboutfrm.h
    Ebpromptfrm.cpp Ebpromptfrm.h
    Statefoldersavefrm.cpp Statefoldersavefrm.h
    Scripterrorfrm.cpp Scripterrorfrm.h)
include(${CMAKE_CURRENT_LIST_DIR}/../tests/mainwindow.cmake)
