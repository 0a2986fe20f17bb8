#pragma once
// The user's own clicks and keys on a page's view: what no script of the
// page can make. A request the page makes just after one counts as the
// user's (a link clicked, a key pressed on a button).
#include <QObject>

class QWidget;

namespace velm::web {

class UserInput : public QObject {
  Q_OBJECT
 public:
  // Watches `view` and the widgets the engine puts inside it (it may replace them).
  explicit UserInput(QWidget* view);
  // The user clicked or pressed a key on the view within the gesture window.
  bool recent() const;
  // The page's document was left: its clicks do not count for the next one.
  void forget() {
    acted_ = false;
    emit forgotten();
  }

 signals:
  // forget() was called.
  void forgotten();
  // A click or key of the user on the view.
  void acted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QObject* widget);
  bool acted_ = false;
  qint64 actedAt_ = 0;  // CommandGate::GestureClockMs()
};

}  // namespace velm::web
