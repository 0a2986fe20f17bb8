#pragma once
// The page tools' part of the start-up, called by the composition root:
// Create and Connect install the frame walker; the module itself is made at
// its place among the start's modules (CreateModule) and offers its commands
// once the main window exists (ConnectMainWindow).
class QObject;

namespace velm::pagetools {

void Create();
void Connect();
// Creates dmMain (the third module of the start).
void CreateModule(QObject* owner);
// The source viewers join the main window's "View" menu. Needs dmMain and frmMain.
void ConnectMainWindow();

}  // namespace velm::pagetools
