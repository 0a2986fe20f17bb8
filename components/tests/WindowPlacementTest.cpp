#include "components/ScreenFit.h"
#include "components/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

TEST(ScreenFit, AWindowIsMovedAndIfNeedBeMadeSmallerToLieInsideTheScreen) {
  const QRect screen(0, 30, 1280, 994);  // a bar above the windows
  struct Case {
    QRect wanted, placed;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}},     // inside already
      {{-223, 200, 720, 520}, {0, 200, 720, 520}},      // cut off on the left
      {{1000, 800, 400, 300}, {880, 724, 400, 300}},    // past the right and the bottom
      {{100, 0, 400, 300}, {100, 30, 400, 300}},        // under the bar
      {{-50, -50, 2000, 1200}, {0, 30, 1280, 994}},     // larger than the screen
      {{1300, 40, 2000, 100}, {0, 40, 1280, 100}},      // wider only
      {{0, 30, 1280, 994}, {0, 30, 1280, 994}},         // exactly the screen
  };
  for (const Case& c : cases) EXPECT_EQ(velm::FitInside(c.wanted, screen), c.placed) << Text(c.wanted);
  // A second screen to the right of the first keeps its own coordinates.
  EXPECT_EQ(velm::FitInside({1200, 10, 400, 300}, {1280, 0, 1024, 768}), QRect(1280, 10, 400, 300));
  // No screen known: the window stays as it asked.
  EXPECT_EQ(velm::FitInside({-5, -5, 10, 10}, QRect()), QRect(-5, -5, 10, 10));
}

// A dialog opened over a small widget inside a window near the screen's
// corner: centred over that window, it would stand partly off the screen.
TEST(WindowPlacement, ADialogOverAWindowAtTheScreensEdgeOpensInsideTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  QWidget owner;
  owner.setGeometry(available.left(), available.top(), 200, 150);
  auto* inner = new QWidget(&owner);
  inner->setGeometry(150, 100, 40, 40);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));

  QDialog dialog(&owner);
  dialog.resize(500, 400);
  velm::CentreOver(&dialog, inner);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_TRUE(available.contains(dialog.frameGeometry())) << Text(dialog.frameGeometry()) << Text(available);

  // With room round the owner's window, the dialog stands in its middle.
  owner.setGeometry(QRect(QPoint(), QSize(600, 500)).translated(available.center() - QPoint(300, 250)));
  dialog.hide();
  velm::CentreOver(&dialog, inner);
  EXPECT_LE((dialog.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 2)
      << Text(dialog.frameGeometry()) << Text(owner.frameGeometry());

  // A window larger than the screen is made to fit it.
  QDialog large;
  large.resize(available.width() + 300, available.height() + 200);
  velm::CentreOver(&large, nullptr);
  EXPECT_TRUE(available.contains(large.frameGeometry())) << Text(large.frameGeometry()) << Text(available);
}

// A dialog resized smaller than its contents need grows to its layout's
// minimum as it shows: placed by the size it had before, it would pass the
// edge of the screen over a window in the bottom right corner.
TEST(WindowPlacement, ADialogThatGrowsToItsLayoutAsItShowsStaysInsideTheScreen) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  QWidget owner;
  owner.resize(640, 480);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  owner.move(available.bottomRight() - QPoint(200, 100));

  QDialog dialog(&owner);
  auto* column = new QVBoxLayout(&dialog);
  auto* contents = new QWidget(&dialog);
  contents->setMinimumSize(300, 250);
  column->addWidget(contents);
  dialog.resize(200, 100);
  velm::CentreOver(&dialog, &owner);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_GE(dialog.height(), 250);
  EXPECT_TRUE(available.contains(dialog.frameGeometry())) << Text(dialog.frameGeometry()) << Text(available);
}

}  // namespace
