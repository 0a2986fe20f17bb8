#pragma once
// A pop-up menu that components show on their own (tray icon, caption-bar
// button): AutoPopup off keeps it from being shown that way, and
// PopupComponent tells its handlers which component showed it.
#include <QMenu>
#include <QPointer>

namespace velm {

class TPopupMenu : public QMenu {
 public:
  explicit TPopupMenu(QWidget* parent = nullptr) : QMenu(parent) {}
  bool AutoPopup = true;
  QPointer<QObject> PopupComponent;
  // Shows the menu at a screen point without waiting for a choice.
  virtual void Popup(int X, int Y) { popup(QPoint(X, Y)); }
};

}  // namespace velm
