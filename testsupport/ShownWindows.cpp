#include "testsupport/ShownWindows.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velm::test {

ShownWindows::ShownWindows() { qApp->installEventFilter(this); }

ShownWindows::~ShownWindows() { qApp->removeEventFilter(this); }

QStringList ShownWindows::ClassNames() const {
  QStringList names;
  for (const Shown& s : shown_) names << s.className;
  return names;
}

QStringList ShownWindows::OffScreen() const {
  QStringList off;
  for (const Shown& s : shown_) {
    QScreen* screen = QGuiApplication::screenAt(s.frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.contains(s.frame)) continue;
    off << QStringLiteral("%1 at (%2,%3 %4x%5)")
               .arg(s.className)
               .arg(s.frame.x())
               .arg(s.frame.y())
               .arg(s.frame.width())
               .arg(s.frame.height());
  }
  return off;
}

bool ShownWindows::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Hide) return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || !w->isWindow()) return false;
  // Menus, tool tips and drop-down lists are no windows of their own placing.
  const Qt::WindowType kind = w->windowType();
  if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::Desktop) return false;
  if (type == QEvent::Show && !open_.contains(w)) {
    open_.insert(w, shown_.size());
    shown_.append({QString::fromLatin1(w->metaObject()->className()), w->frameGeometry()});
    connect(w, &QObject::destroyed, this, [this, w] { open_.remove(w); });
  } else if (open_.contains(w)) {
    // The platform may settle a window's place after it showed, without a
    // move of its own: the place it hides from counts too.
    shown_[open_.value(w)].frame = w->frameGeometry();
    if (type == QEvent::Hide) open_.remove(w);
  }
  return false;
}

}  // namespace velm::test
