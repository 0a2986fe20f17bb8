/*
 * Gives the input controls one way to place a drop-down, make its window and read the keys that
 * open and close it, with the state held by the caller.
 */
#include "components/DropDownWindow.h"

#include <QScreen>

namespace velm {

QPoint DropDownPosition(const QWidget* control, int dropDownHeight) {
  const QPoint p = control->mapToGlobal(QPoint(0, 0));
  int y = p.y() + control->height();
  const QScreen* screen = control->screen();
  // bottom() is the last row inside the screen, so 1 is added to get the edge. With the control's
  // top at 1000, a height of 20, a drop-down of 140 and a screen ending at 1080, 1020 + 140 passes
  // the edge and y becomes 860.
  const int screenBottom = screen ? screen->geometry().bottom() + 1 : y + dropDownHeight;
  if (y + dropDownHeight > screenBottom) y = p.y() - dropDownHeight;
  return QPoint(p.x(), y);
}

bool IsDropDownKey(const QKeyEvent& e, bool dropped) {
  const int key = e.key();
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && e.modifiers().testFlag(Qt::AltModifier)) return true;
  return dropped && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape);
}

void MakeDropDownWindow(QWidget* w) {
  w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  w->setFocusPolicy(Qt::NoFocus);
}

bool DoDropDownKey(int& key, Qt::KeyboardModifiers shift, bool dropped,
                   const std::function<void(bool accept)>& closeUp, const std::function<void()>& dropDown) {
  const bool alt = shift.testFlag(Qt::AltModifier);
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      if (dropped && !alt) {
        closeUp(key != Qt::Key_Escape);
        key = 0;
      }
      // True even when the key was not used, so callers must look at key: zero means used.
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (alt) {
        if (dropped) closeUp(true);
        else dropDown();
        key = 0;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace velm
