/*
 * Shortens a followed menu as it opens and makes it whole again as it closes. Opening takes the
 * unused commands out, notes them in left_ and adds an arrow button; ShowAll undoes this on
 * closing or on a click of the arrow. Commands are remembered by object name in used_, which all
 * followed menus share.
 */
#include "shell/RecentMenus.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QWidgetAction>

namespace velm::shell {

namespace {

// Submenus count by their commands; separators and nameless entries never go.
bool Counts(const QAction* a) { return !a->isSeparator() && (a->menu() || !a->objectName().isEmpty()); }

}  // namespace

RecentMenus::RecentMenus(QObject* parent) : QObject(parent) {}

void RecentMenus::Follow(QMenu* menu) {
  if (!menu) return;
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { Opening(menu); });
  connect(menu, &QMenu::aboutToHide, this, [this, menu] { ShowAll(menu); });
  connect(menu, &QMenu::triggered, this, [this](QAction* a) { Used(a); });
  // The menu serves only as a key here; dropping it keeps a later menu at the same address from
  // inheriting its entries.
  connect(menu, &QObject::destroyed, this, [this, menu] {
    left_.remove(menu);
    expanders_.remove(menu);
  });
}

// Nameless actions cannot be remembered, as the name is the key.
void RecentMenus::Used(const QAction* action) {
  if (action && !action->objectName().isEmpty()) used_.insert(action->objectName());
}

bool RecentMenus::RecentlyUsed(const QAction* action) const {
  if (!action) return false;
  // A submenu counts as used once a command at any depth in it was used.
  if (QMenu* sub = action->menu()) {
    for (const QAction* a : sub->actions())
      if (RecentlyUsed(a)) return true;
    return false;
  }
  return used_.contains(action->objectName());
}

void RecentMenus::Opening(QMenu* menu) {
  // Starts from the whole menu, so entries still out from an earlier opening are not lost when
  // left_ is overwritten.
  ShowAll(menu);
  if (!enabled_) return;
  const QList<QAction*> entries = menu->actions();
  bool anyUsed = false;
  for (const QAction* a : entries) anyUsed = anyUsed || (Counts(a) && a->isVisible() && RecentlyUsed(a));
  if (!anyUsed) return;  // nothing used yet: the whole menu
  QList<Left> left;
  for (int i = 0; i < entries.size(); ++i) {
    QAction* a = entries[i];
    if (!Counts(a) || !a->isVisible() || RecentlyUsed(a)) continue;
    // The follower may be taken out as well. With B and C left out of A, B, C, the notes are (B,
    // C) and (C, null); going backwards, C is appended first and B then finds its place before it.
    left << Left{a, entries.value(i + 1)};
  }
  if (left.isEmpty()) return;
  for (const Left& l : left) menu->removeAction(l.action);
  // Separators left at the ends or doubled go too, and come back with the rest.
  QAction* previous = nullptr;
  const QList<QAction*> remaining = menu->actions();
  for (int i = 0; i < remaining.size(); ++i) {
    QAction* a = remaining[i];
    const bool lastShown = i + 1 == remaining.size();
    if (a->isSeparator() && (!previous || previous->isSeparator() || lastShown)) {
      left << Left{a, remaining.value(i + 1)};
      menu->removeAction(a);
      continue;
    }
    previous = a;
  }
  left_.insert(menu, left);
  auto* expand = new QWidgetAction(menu);
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("bShowAllItems"));
  button->setArrowType(Qt::DownArrow);
  button->setAutoRaise(true);
  button->setToolTip(tr("Show all items"));
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  expand->setDefaultWidget(button);
  connect(button, &QToolButton::clicked, menu, [this, menu] { ShowAll(menu); });
  menu->addAction(expand);
  expanders_.insert(menu, expand);
}

void RecentMenus::ShowAll(QMenu* menu) {
  if (QAction* expand = expanders_.take(menu)) {
    menu->removeAction(expand);
    // Deleted later because this can run inside the click of the button the action owns.
    expand->deleteLater();
  }
  const QList<Left> left = left_.take(menu);
  // Back in reverse, each before the entry that followed it.
  for (auto it = left.crbegin(); it != left.crend(); ++it) {
    // The action was destroyed while it was out of the menu.
    if (!it->action) continue;
    // A follower no longer in the menu becomes null, and insertAction then appends.
    QAction* before = it->before && menu->actions().contains(it->before) ? it->before.data() : nullptr;
    menu->insertAction(before, it->action);
  }
}

}  // namespace velm::shell
