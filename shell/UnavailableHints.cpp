#include "shell/UnavailableHints.h"

#include <QAction>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolTip>

namespace velm::shell {
namespace {

QString ReasonOf(const QAction* action) {
  return action && !action->isEnabled() ? action->property("Unavailable").toString() : QString();
}

class UnavailableHints : public QObject {
 public:
  explicit UnavailableHints(QMenu* menu) : QObject(menu), menu_(menu) { menu->installEventFilter(this); }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
        Rest(menu_->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
      case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        QAction* action = menu_->actionAt(help->pos());
        const QString reason = ReasonOf(action);
        if (reason.isEmpty()) break;
        QToolTip::showText(help->globalPos(), reason, menu_, menu_->actionGeometry(action));
        return true;
      }
      case QEvent::Leave:
      case QEvent::Hide:
        Rest(nullptr);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The status tip follows the entry the pointer rests on; moving off a
  // reason clears it, as the menu does for its enabled entries.
  void Rest(QAction* action) {
    QAction* reasoned = ReasonOf(action).isEmpty() ? nullptr : action;
    if (reasoned == shown_) return;
    const bool hadReason = shown_ != nullptr;
    shown_ = reasoned;
    if (!reasoned && !hadReason) return;
    // After the menu's own handling of the move, which clears the tip of the
    // entry left; the menu's window hears it, as it hears the menu's entries.
    QTimer::singleShot(0, this, [this, reason = ReasonOf(reasoned)] {
      QStatusTipEvent tip(reason);
      QCoreApplication::sendEvent(menu_->parentWidget() ? static_cast<QObject*>(menu_->parentWidget()) : menu_, &tip);
    });
  }

  QMenu* menu_;
  QPointer<QAction> shown_;
};

}  // namespace

void ShowUnavailableHints(QMenu* menu) {
  static const char* const kFollowed = "UnavailableHintsFollowed";
  if (!menu || menu->property(kFollowed).toBool()) return;
  menu->setProperty(kFollowed, true);
  new UnavailableHints(menu);
}

}  // namespace velm::shell
