#pragma once
// The end of the desktop session (SIGTERM) or an interrupt (SIGINT) asks the
// main window to close, as a user closing it would: the run ends through its
// normal path (layout saved, end event, on-exit clearing).

class QObject;

namespace velm::app {

// Starts listening for the signals; `owner` keeps the listener.
void CloseOnSessionEnd(QObject* owner);

}  // namespace velm::app
