#pragma once
// The user's own clicks and keys on a page's view: what no script of the
// page can make. Another program's address asked for just after one may be
// put to him; his click also lets a page he said No to ask again. Whose a
// download is does not follow from it: only the navigation his own action
// started is his (PageDownloads).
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
