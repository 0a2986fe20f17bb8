#pragma once
// Wiring of the page tools: the module is created at its place in the start
// (create phase), then its ports are installed and its commands join the main
// window's menus (connect phase).
class QObject;

namespace velm::pagetools {

// Creates dmMain.
void CreatePageTools(QObject* owner);
// Installs the frame walker port and offers the source viewers in the main
// window's "View" menu. Needs dmMain and frmMain.
void ConnectPageTools();
// Registers both with the start of the browser.
void RegisterWithStart();

}  // namespace velm::pagetools
