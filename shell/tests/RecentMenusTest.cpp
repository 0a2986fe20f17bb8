// Menus that show the recently used commands first: what opens, the arrow
// that shows the rest, and the order that comes back.
#include "shell/RecentMenus.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace {

QStringList Entries(const QMenu& menu) {
  QStringList names;
  for (const QAction* a : menu.actions())
    names << (a->isSeparator() ? "-" : qobject_cast<const QWidgetAction*>(a) ? "v" : a->objectName());
  return names;
}

// Chooses a command as a user does: the arrow first when it is left out.
void Choose(QMenu& menu, const char* name) {
  menu.popup(QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, 60000));
  if (!Entries(menu).contains(QLatin1String(name))) menu.findChild<QToolButton*>("bShowAllItems")->click();
  for (QAction* a : menu.actions())
    if (a->objectName() == name) QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 60000));
}

TEST(RecentMenus, OnlyUsedCommandsOpenUntilTheArrowShowsTheRest) {
  QWidget owner;
  QMenu menu(&owner);
  QToolBar bar(&owner);
  for (const char* name : {"aOne", "aTwo", "", "aThree", "aFour"}) {
    if (!*name) {
      menu.addSeparator();
      continue;
    }
    auto* a = new QAction(QString::fromLatin1(name).mid(1), &menu);
    a->setObjectName(name);
    menu.addAction(a);
    bar.addAction(a);
  }
  const QStringList full = {"aOne", "aTwo", "-", "aThree", "aFour"};
  velm::shell::RecentMenus recent;
  recent.Follow(&menu);
  recent.SetEnabled(true);

  // Nothing used yet: the whole menu.
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(Entries(menu), full);
  menu.hide();

  Choose(menu, "aThree");
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(Entries(menu), QStringList({"aThree", "v"})) << Entries(menu).join(",").toStdString();
  for (QAction* a : bar.actions()) EXPECT_TRUE(a->isVisible()) << "the tool bar keeps every command";
  auto* arrow = menu.findChild<QToolButton*>("bShowAllItems");
  ASSERT_NE(arrow, nullptr);
  arrow->click();
  EXPECT_TRUE(menu.isVisible()) << "shown in place";
  EXPECT_EQ(Entries(menu), full);
  menu.hide();

  Choose(menu, "aOne");  // left out: through the arrow
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(Entries(menu), QStringList({"aOne", "-", "aThree", "v"}));
  menu.hide();
  EXPECT_EQ(Entries(menu), full) << "the order comes back";

  recent.SetEnabled(false);
  menu.popup(QPoint(10, 10));
  EXPECT_EQ(Entries(menu), full);
  menu.hide();
}

}  // namespace
