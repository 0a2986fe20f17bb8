#pragma once
// The end of the program, however it is asked for: the end of the desktop
// session (SIGTERM), an interrupt (SIGINT), File › Exit, or a log-out that
// ends the program. Every window and dialog of the program closes, what is
// saved at exit is saved (the open pages, the layout, through the main
// window's normal end), and the main loop ends, even from inside a modal
// dialog or the installation wizard.

class QObject;

namespace velm::app {

// Starts listening for the signals; `owner` keeps the listener.
void CloseOnSessionEnd(QObject* owner);
// The program ends with its main window: once it has closed (File › Exit, its
// close button), pop-up windows and any other window go with it.
void EndWithMainWindow();

// Ends every dialog and window and the main loop. While the program ends,
// dialogs that the code unwinding from them opens are ended as well.
void EndProgram();
// True once EndProgram ran, or a signal asked for the end (even before an
// event loop took it up): the start creates no further module and runs no
// main loop then.
bool ProgramEnding();
// Writes to the program log which signal asked for the end (once).
void LogEndAsked();

// Closes what is still open once the main loop has ended (pop-up windows,
// the main window after a log-out), saving the pages as an exit does.
void CloseEveryWindow();

}  // namespace velm::app
