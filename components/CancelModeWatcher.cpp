/*
 * Filters the events of the whole application between Start and Stop, and calls the callback when
 * a press lands outside the given widgets or the application becomes inactive. One cancel ends the
 * watch, so the owner calls Start again for the next drop-down. Events are never swallowed: the
 * outside press still reaches its target.
 */
#include "components/CancelModeWatcher.h"

#include <QApplication>
#include <QEvent>

namespace velm {

CancelModeWatcher::CancelModeWatcher(std::function<void()> onCancel, QObject* parent)
    : QObject(parent), onCancel_(std::move(onCancel)) {}

CancelModeWatcher::~CancelModeWatcher() { Stop(); }

void CancelModeWatcher::Start(const QList<QWidget*>& inside) {
  inside_.clear();
  for (QWidget* w : inside)
    if (w) inside_ << w;
  // A repeated Start only replaces the list of widgets.
  if (!active_) qApp->installEventFilter(this);
  active_ = true;
}

void CancelModeWatcher::Stop() {
  if (!active_) return;
  active_ = false;
  qApp->removeEventFilter(this);
}

bool CancelModeWatcher::IsInside(const QWidget* w) const {
  for (const auto& in : inside_)
    if (in && (w == in || in->isAncestorOf(w))) return true;
  return false;
}

bool CancelModeWatcher::eventFilter(QObject* watched, QEvent* e) {
  if (!active_) return false;
  bool cancel = false;
  if (e->type() == QEvent::MouseButtonPress && watched->isWidgetType())
    cancel = !IsInside(static_cast<QWidget*>(watched));
  else if (e->type() == QEvent::ApplicationStateChange && watched == qApp)
    cancel = QGuiApplication::applicationState() != Qt::ApplicationActive;
  if (cancel) {
    // Stopping first lets the callback call Start again.
    Stop();
    onCancel_();  // may destroy nothing of ours: the owner only hides its drop-down
  }
  return false;
}

}  // namespace velm
