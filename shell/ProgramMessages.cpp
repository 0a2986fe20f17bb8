/*
 * Delivers the program's messages through Qt's event queue under one event type, reserved on first
 * use and kept for the process.
 */
#include "shell/ProgramMessages.h"

#include <QCoreApplication>

namespace velm {

QEvent::Type ProgramMessage::EventType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void PostProgramMessage(QObject* receiver, int message, int wParam) {
  // The queue owns the event and deletes it after delivery; without a receiver none is created.
  if (receiver) QCoreApplication::postEvent(receiver, new ProgramMessage(message, wParam));
}

}  // namespace velm
