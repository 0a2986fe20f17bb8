/*
 * Checks a button placed at the right end of a form's menu bar: its position, how it follows a
 * press, and what a click leads to. The buttons of one form share a strip, the bar's corner
 * widget, and line up from right to left in order of creation. A completed press posts the click
 * instead of calling the handler, so tests run the pending events before looking at the result. A
 * pop-up menu, when set, opens in place of the handler.
 */
#include "components/Widget.h"

#include "components/ClassLibraryErrors.h"
#include "testsupport/WaitUntil.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown main window with a menu bar, which the buttons need as their owner and their place.
// Tests create buttons with plain new and leave them to the window, deleting them by hand only
// where that is what is tested.
struct Form {
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
  Form() {
    window->menuBar()->addMenu("&File");
    window->resize(500, 300);
    window->show();
  }
};

// Delivers the event at once and straight to the widget, so the point may lie outside it, as it
// does while a pressed button holds the mouse. The last argument is the state after the event, so
// a release of the only button passes NoButton.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

TEST(CaptionButton, OwnerMustBeAForm) {
  QWidget plain;
  try {
    TWidget w(&plain);
    // FAIL returns from the test and does not throw, so it cannot end up in the handler below.
    FAIL() << "no error";
  } catch (const velm::EComponentError& e) {
    EXPECT_EQ(e.Message(), "A Widget must be owned by a form");
  }
}

TEST(CaptionButton, TwoButtonsStandApartAndTakeOnlyTheirOwnClicks) {
  Form f;
  auto* first = new TWidget(f.window.get());
  auto* second = new TWidget(f.window.get());
  second->SetGap(7);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(second->Index(), 1);
  QWidget* strip = first->Face()->parentWidget();
  EXPECT_EQ(f.window->menuBar()->cornerWidget(Qt::TopRightCorner), strip);
  // Lets the layout settle, as the positions read next are only final after that.
  QCoreApplication::processEvents();
  // At the right end of the bar, on view.
  EXPECT_TRUE(f.window->menuBar()->rect().contains(strip->geometry())) << strip->geometry().x();
  EXPECT_EQ(strip->geometry().right(), f.window->menuBar()->rect().right());
  EXPECT_TRUE(first->Face()->isVisible());
  // The first stands right (its Gap from the end), the second left of it.
  EXPECT_EQ(strip->width() - 1 - first->Face()->geometry().right(), first->Gap());
  // QRect's right() is the last column inside the rectangle, hence the extra 1. If the second
  // button ends at column 92 and the first begins at 100, then 100 - 1 - 92 leaves 7 free columns,
  // the gap set on the second.
  EXPECT_EQ(first->Face()->geometry().left() - 1 - second->Face()->geometry().right(), 7);

  QStringList clicks;
  first->OnClick = [&](QObject*) { clicks << "first"; };
  second->OnClick = [&](QObject*) { clicks << "second"; };
  QTest::mouseClick(second->Face(), Qt::LeftButton);
  EXPECT_TRUE(clicks.isEmpty());  // the click is posted, not called
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, QStringList({"second"}));
  QTest::mouseClick(first->Face(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, QStringList({"second", "first"}));
}

TEST(CaptionButton, ReleaseOffTheButtonDoesNothing) {
  Form f;
  auto* button = new TWidget(f.window.get());
  int clicks = 0;
  button->OnClick = [&](QObject*) { ++clicks; };
  QWidget* face = button->Face();
  // The point is 20 pixels left of the button and 20 below its lower edge.
  const QPoint on = face->rect().center(), off(-20, face->height() + 20);

  Send(face, QEvent::MouseButtonPress, on, Qt::LeftButton);
  EXPECT_TRUE(button->Tracking());
  EXPECT_TRUE(button->PressedLook());
  // Moving off takes back the pressed look while the button is still held. The release decides by
  // where the pointer is then, so this press comes to nothing.
  Send(face, QEvent::MouseMove, off, Qt::LeftButton);
  EXPECT_FALSE(button->PressedLook());
  Send(face, QEvent::MouseButtonRelease, off, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->Tracking());

  // Back on the button before the release: pushed again, and it counts.
  Send(face, QEvent::MouseButtonPress, on, Qt::LeftButton);
  Send(face, QEvent::MouseMove, off, Qt::LeftButton);
  Send(face, QEvent::MouseMove, on, Qt::LeftButton);
  EXPECT_TRUE(button->PressedLook());
  Send(face, QEvent::MouseButtonRelease, on, Qt::NoButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

TEST(CaptionButton, DisabledButtonSwallowsThePress) {
  Form f;
  auto* button = new TWidget(f.window.get());
  int clicks = 0;
  button->OnClick = [&](QObject*) { ++clicks; };
  button->SetEnabled(false);
  QWidget* face = button->Face();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(face->rect().center()),
                    QPointF(face->mapToGlobal(face->rect().center())), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // Events are created as accepted. The flag is cleared first, so that finding it set afterwards
  // shows that the disabled button took the press and did not pass it on.
  press.ignore();
  QCoreApplication::sendEvent(face, &press);
  EXPECT_TRUE(press.isAccepted());
  EXPECT_FALSE(button->Tracking());
  Send(face, QEvent::MouseButtonRelease, face->rect().center(), Qt::NoButton);
  button->Click();  // a click in code is ignored too
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 0);
}

TEST(CaptionButton, PopupMenuTakesThePlaceOfOnClick) {
  Form f;
  auto* button = new TWidget(f.window.get());
  int clicks = 0;
  // Set along with the menu, so the count of 0 below shows that the menu takes precedence.
  button->OnClick = [&](QObject*) { ++clicks; };
  velm::TPopupMenu menu;
  menu.addAction("Into a new tab");
  button->SetPopupMenu(&menu);
  QTest::mouseClick(button->Face(), Qt::LeftButton);
  // The menu opens while pending events run, and the test carries on with it on screen, so opening
  // it must not block.
  QCoreApplication::processEvents();
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.PopupComponent, button);
  EXPECT_EQ(clicks, 0);
  menu.close();
  {
    // Freed at the end of the block while the button still refers to it.
    velm::TPopupMenu gone;
    button->SetPopupMenu(&gone);
  }
  EXPECT_EQ(button->PopupMenu(), nullptr);  // a freed menu is dropped
}

TEST(CaptionButton, KeepsWorkingAfterTheWindowIsRecreated) {
  Form f;
  auto* button = new TWidget(f.window.get());
  int clicks = 0;
  button->OnClick = [&](QObject*) { ++clicks; };
  f.window->setWindowFlags(Qt::Tool);  // a new native window
  // Changing the window flags hides the window, so it has to be shown again before it can be
  // clicked.
  f.window->show();
  QTest::mouseClick(button->Face(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
}

TEST(CaptionButton, HintAppearsAfterThePauseAndGoesWhenThePointerLeaves) {
  Form f;
  auto* button = new TWidget(f.window.get());
  button->SetHint("Move this pop-up window into a new browser tab");
  // Long enough that a loaded machine cannot pass it between two sent events.
  button->HintWindow().HintPause = 300;
  QWidget* face = button->Face();
  Send(face, QEvent::MouseMove, face->rect().center(), Qt::NoButton);
  EXPECT_FALSE(button->HintWindow().Active());  // ShowHint is off
  button->SetShowHint(true);
  // From here the hint is active but not yet shown: the pause has begun and the text appears only
  // when it ends.
  Send(face, QEvent::MouseMove, face->rect().center(), Qt::NoButton);
  EXPECT_TRUE(button->HintWindow().Active());
  EXPECT_FALSE(button->HintWindow().Shown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->HintWindow().Shown(); }, 60000));
  EXPECT_EQ(QToolTip::text(), button->Hint());
  // A move to a point outside the button counts as leaving, and takes the hint away at once.
  Send(face, QEvent::MouseMove, QPoint(-30, -30), Qt::NoButton);
  EXPECT_FALSE(button->HintWindow().Active());
  EXPECT_FALSE(button->HintWindow().Shown());

  // Leaving before the pause ends shows nothing.
  Send(face, QEvent::MouseMove, face->rect().center(), Qt::NoButton);
  Send(face, QEvent::MouseMove, QPoint(-30, -30), Qt::NoButton);
  // Waits for the length of the pause, so that a timer left running would have had time to show
  // the hint before the check.
  ASSERT_TRUE(velm::test::LetTimersRun(button->HintWindow().HintPause));
  EXPECT_FALSE(button->HintWindow().Shown());
}

TEST(CaptionButton, CursorMarginIsMeasuredFromTheHotSpot) {
  QPixmap image(32, 32);
  image.fill(Qt::transparent);
  // The painter is a temporary that ends with this statement, so the image is finished before a
  // cursor is made from it.
  QPainter(&image).fillRect(0, 0, 10, 20, Qt::black);  // rows 0 … 19 visible
  // The visible part ends after row 19 and the hot spot is in row 2, which leaves 20 - 2 = 18 rows
  // below it.
  EXPECT_EQ(velm::CursorMargin(QCursor(image, 0, 2)), 18);
  QPixmap blank(32, 32);
  blank.fill(Qt::transparent);
  // An image with nothing visible counts with its full height of 32.
  EXPECT_EQ(velm::CursorMargin(QCursor(blank, 0, 0)), 32);
}

TEST(CaptionButton, DestroyingButtonsInAnyOrderLeavesTheOthersWorking) {
  Form f;
  auto* first = new TWidget(f.window.get());
  auto* second = new TWidget(f.window.get());
  int clicks = 0;
  second->OnClick = [&](QObject*) { ++clicks; };
  // The first button to be created goes first, and the one that remains must still get its clicks.
  delete first;
  QTest::mouseClick(second->Face(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(clicks, 1);
  delete second;
  QCoreApplication::processEvents();
  // With the last button gone, the shared strip has to leave the menu bar's corner as well.
  EXPECT_EQ(f.window->menuBar()->cornerWidget(Qt::TopRightCorner), nullptr);
}
