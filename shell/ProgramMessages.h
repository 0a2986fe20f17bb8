#pragma once
// The program's own messages: posted as events inside this process only, so
// nothing outside it can close a page or hand text over with them. The
// instance socket carries only a second start's command line and the
// remote-open request.
#include <QEvent>

class QObject;

namespace velm {

inline constexpr int WM_SHOWMAIN = 1070;      // no sender: a beep
inline constexpr int WM_POPUPBLOCKED = 1074;  // wParam = page id: close it, then the notice
inline constexpr int WM_POPUPCLOSED = 1075;   // wParam = page id: close it silently

class ProgramMessage : public QEvent {
 public:
  ProgramMessage(int message, int wParam) : QEvent(EventType()), Message(message), WParam(wParam) {}
  static QEvent::Type EventType();
  const int Message;
  const int WParam;
};

// Posts a message for the application's message handler.
void PostProgramMessage(QObject* receiver, int message, int wParam);

}  // namespace velm
