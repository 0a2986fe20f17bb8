#pragma once
// Menus that show the recently used commands first: while on, a menu opens
// with only the commands used in this run (all of them while none is used
// yet) and an arrow at its foot that shows the rest in place. Entries are
// taken out of the menu, never hidden, so tool bars sharing a command keep it.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

class QAction;
class QMenu;

namespace velm::shell {

class RecentMenus : public QObject {
  Q_OBJECT
 public:
  explicit RecentMenus(QObject* parent = nullptr);

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }
  // A menu of commands that follows the option.
  void Follow(QMenu* menu);
  // The command counts as recently used.
  void Used(const QAction* action);
  bool RecentlyUsed(const QAction* action) const;
  // Puts the entries back that the menu's opening left out.
  void ShowAll(QMenu* menu);

 private:
  void Opening(QMenu* menu);
  struct Left {
    QPointer<QAction> action, before;
  };
  bool enabled_ = false;
  QSet<QString> used_;  // command names
  QHash<QMenu*, QList<Left>> left_;
  QHash<QMenu*, QAction*> expanders_;
};

}  // namespace velm::shell
