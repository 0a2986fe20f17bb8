/*
 * An event filter on a view and its widget subtree stamps each mouse press or release, key press
 * and touch start, and recent() judges the latest stamp.
 */
#include "platform/web/UserInput.h"

#include "platform/web/CommandGate.h"

#include <QEvent>
#include <QWidget>

namespace velm::web {

UserInput::UserInput(QWidget* view) : QObject(view) { watch(view); }

void UserInput::watch(QObject* widget) {
  widget->installEventFilter(this);
  for (QObject* child : widget->children())
    if (child->isWidgetType()) watch(child);
}

// forget() clears only the flag and leaves the old time, so the time counts only with the flag
// set.
bool UserInput::recent() const { return acted_ && CommandGate::GestureStillCounts(actedAt_); }

bool UserInput::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // The child may still be under construction, so only its QObject side is used.
      if (child && child->isWidgetType()) watch(child);
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
      acted_ = true;
      actedAt_ = CommandGate::GestureClockMs();
      emit acted();
      break;
    default:
      break;
  }
  // The base returns false, so the widget still gets the event.
  return QObject::eventFilter(watched, event);
}

}  // namespace velm::web
