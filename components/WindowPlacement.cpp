#include "components/WindowPlacement.h"

#include "components/ScreenFit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace velm {

namespace {

// The frame the window manager puts round a window, before the window has
// one of its own: as round its owner's window.
QMargins FrameOf(const QWidget* window, const QWidget* owner) {
  const QWidget* framed = window->testAttribute(Qt::WA_WState_Created) && window->isVisible() ? window : owner;
  if (!framed) return {};
  const QRect frame = framed->frameGeometry(), inner = framed->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                  frame.bottom() - inner.bottom());
}

// The screen a rectangle lands on: the one under its middle, else the
// owner's, else the one under the pointer.
QScreen* ScreenFor(const QRect& frame, const QWidget* owner) {
  if (QScreen* s = QGuiApplication::screenAt(frame.center())) return s;
  if (owner && owner->screen()) return owner->screen();
  if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) return s;
  return QGuiApplication::primaryScreen();
}

void Place(QWidget* window, QRect frame, const QWidget* owner) {
  const QMargins margins = FrameOf(window, owner);
  QScreen* screen = ScreenFor(frame, owner);
  if (!screen) return;
  const QRect placed = FitInside(frame, screen->availableGeometry());
  const QSize inner = placed.size().shrunkBy(margins);
  if (inner != window->size() && inner.isValid()) window->resize(inner.expandedTo(window->minimumSize()));
  window->move(placed.topLeft());
}

}  // namespace

void CentreOver(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const QWidget* over = owner ? owner->window() : nullptr;
  if (!window->isVisible()) {
    // Its size as showing will make it: showing polishes the window and
    // activates its layout, which grows a window resized smaller than its
    // contents need to their minimum.
    window->ensurePolished();
    if (QLayout* layout = window->layout()) layout->activate();
  }
  // A window never resized takes its layout's size as it shows.
  const QSize size = window->testAttribute(Qt::WA_Resized) || window->isVisible()
                         ? window->size()
                         : window->sizeHint().expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
  QRect frame(QPoint(), (size.isValid() ? size : window->size()).grownBy(FrameOf(window, over)));
  if (over && over->isVisible()) {
    frame.moveCenter(over->frameGeometry().center());
  } else {
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) frame.moveCenter(screen->availableGeometry().center());
  }
  Place(window, frame, over);
}

}  // namespace velm
