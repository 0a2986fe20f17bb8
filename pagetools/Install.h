#pragma once
// The page tools' part of the start-up, called by the composition root:
// Create and Connect install the frame walker and the action module's ports;
// the module itself is made at its place among the start's modules
// (CreateModule), before the main window, whose bars take its actions.
class QObject;

namespace velm::pagetools {

void Create();
void Connect();
// Creates dmMain (the third module of the start) and the data module's
// PhoneDisc actions, which the main window's bars take.
void CreateModule(QObject* owner);
// Creates dmPhoneDisc (after the main window).
void CreatePhoneDisc(QObject* owner);

}  // namespace velm::pagetools
