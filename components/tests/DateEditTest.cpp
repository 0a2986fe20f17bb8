/*
 * Drives the date edit and its drop-down calendar through keys, mouse and focus changes, and
 * checks when a date is taken over and when it is dropped. The popup works on a date of its own:
 * the edit's Date() changes only once the popup closes with a choice, or when the focus leaves a
 * readable text. Timed behaviour runs on a ManualControlClock that the test advances by hand, so
 * no test waits for a repeat. The fixture's window must be active before a test starts, because
 * the edit needs the focus.
 */
#include "components/Qendateedit.h"

#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport/QtPrinters.h"

namespace {

// Collects error messages in place of the installed handler and puts that handler back at the end
// of the scope. The new handler holds this object's address, so the object must stay where it is
// while installed.
struct ErrorCatcher {
  ErrorCatcher() {
    saved = velm::ErrorMessage();
    velm::ErrorMessage() = [this](QWidget*, const QString& text) { messages << text; };
  }
  ~ErrorCatcher() { velm::ErrorMessage() = saved; }
  velm::ErrorMessageHandler saved;
  QStringList messages;
};

// Calls the popup's handler directly, in the popup's own coordinates, without going through Qt's
// event delivery.
void PressOn(TqenDatePopup& popup, const QPoint& pt) { popup.MouseDown(Qt::LeftButton, {}, pt); }
void ReleaseOn(TqenDatePopup& popup, const QPoint& pt) { popup.MouseUp(Qt::LeftButton, {}, pt); }

}  // namespace

TEST(DatePopup, HeldButtonRepeatsAfter400ThenEvery100Ms) {
  velm::ManualControlClock clock;
  TqenDatePopup popup(nullptr, &clock);
  popup.show();
  EXPECT_EQ(popup.DefaultColWidth(), 28);
  EXPECT_EQ(popup.DefaultRowHeight(), 16);
  popup.SetCalendarDate(QDate(2003, 3, 31));
  EXPECT_EQ(popup.TitleText(), "March, 2003");

  // Button 1 steps a month back. The press itself makes the first step, and the clock adds the
  // others.
  const QPoint prevMonth = popup.ButtonRect(1).center();
  PressOn(popup, prevMonth);
  EXPECT_EQ(popup.CalendarDate(), QDate(2003, 2, 28));
  clock.advance(399);
  EXPECT_EQ(popup.CalendarDate(), QDate(2003, 2, 28));
  clock.advance(1);
  // The day stays 28: once February has cut 31 down, longer months do not bring it back.
  EXPECT_EQ(popup.CalendarDate(), QDate(2003, 1, 28));
  clock.advance(100);
  EXPECT_EQ(popup.CalendarDate(), QDate(2002, 12, 28));
  clock.advance(100);
  EXPECT_EQ(popup.CalendarDate(), QDate(2002, 11, 28));

  // Moving off the button pauses the repeat; coming back resumes it.
  popup.MouseMove(Qt::LeftButton, {}, QPoint(100, 50));
  clock.advance(300);
  EXPECT_EQ(popup.CalendarDate(), QDate(2002, 11, 28));
  popup.MouseMove(Qt::LeftButton, {}, prevMonth);
  clock.advance(100);
  EXPECT_EQ(popup.CalendarDate(), QDate(2002, 10, 28));

  ReleaseOn(popup, prevMonth);
  EXPECT_FALSE(popup.RepeatTimerActive());
  // Letting go of a title button ends the repeat but does not count as choosing a day, which would
  // close the drop-down.
  EXPECT_FALSE(popup.DateChosen());
  clock.advance(1000);
  EXPECT_EQ(popup.CalendarDate(), QDate(2002, 10, 28));

  // Button 4 goes a year forward. A short press makes one step, from October 2002 to October 2003.
  PressOn(popup, popup.ButtonRect(4).center());
  ReleaseOn(popup, popup.ButtonRect(4).center());
  EXPECT_EQ(popup.CalendarDate(), QDate(2003, 10, 28));
}

// A window with the date edit under test and a plain line edit that can take the focus away from
// it.
class DateEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(300, 200);
    edit = new TqenDateEdit(&window, &clock);
    edit->setGeometry(10, 10, 150, 24);
    other = new QLineEdit(&window);
    other->setGeometry(10, 60, 150, 24);
    window.show();
    window.activateWindow();
    // Focus reaches a widget only in the active window. A failure here ends SetUp and keeps the
    // test body from running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    edit->setFocus();
    edit->SetDate(QDate(2003, 3, 15));
  }
  // Keys go to the edit even while the drop-down is open, since the drop-down does not take the
  // focus; the edit has to hand them on.
  void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(edit, Qt::Key(key), mods); }

  // Declared before the window so that it is destroyed after it: the edit, a child of the window,
  // was given the clock's address.
  velm::ManualControlClock clock;
  QWidget window;
  TqenDateEdit* edit = nullptr;
  QLineEdit* other = nullptr;
};

TEST_F(DateEditTest, KeysOpenMoveAcceptAndCancel) {
  const QString shortFormatBefore = QLocale().dateFormat(QLocale::ShortFormat);
  EXPECT_EQ(edit->text(), "15.03.2003");
  Key(Qt::Key_Down);
  EXPECT_FALSE(edit->Dropped()) << "Down alone does not open";
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(edit->Dropped());
  EXPECT_EQ(edit->Calendar()->CalendarDate(), QDate(2003, 3, 15));
  EXPECT_FALSE(edit->Calendar()->isActiveWindow()) << "the drop-down does not take the focus";
  Key(Qt::Key_Down);  // a week later, in the calendar
  // From the 15th, Down adds seven days and Right one more, which makes the 23rd.
  Key(Qt::Key_Right);
  EXPECT_EQ(edit->Calendar()->CalendarDate(), QDate(2003, 3, 23));
  Key(Qt::Key_Escape);
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 15)) << "Esc does not take the date";
  EXPECT_EQ(edit->text(), "15.03.2003");

  // Alt+Up opens the drop-down as well. The calendar starts again from the edit's date, not from
  // the cancelled 23rd, so Up leads from 15 to 8.
  Key(Qt::Key_Up, Qt::AltModifier);
  Key(Qt::Key_Up);
  Key(Qt::Key_Return);
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 8));
  EXPECT_EQ(edit->text(), "08.03.2003");
  EXPECT_EQ(QLocale().dateFormat(QLocale::ShortFormat), shortFormatBefore) << "no process-wide change";
}

TEST_F(DateEditTest, DayClickTakesTheDateReleaseOutsideDoesNot) {
  Key(Qt::Key_Down, Qt::AltModifier);
  TqenPopupCalendar* cal = edit->Calendar();
  // A press on a day, released inside: the day is taken.
  const QRect day20 = [&] {
    for (int r = 1; r < 7; ++r)
      for (int c = 0; c < 7; ++c)
        if (cal->GetCellText(c, r) == "20") return cal->CellRect(c, r);
    // An empty rectangle if no cell shows the 20th; the checks on the date below would then fail.
    return QRect();
  }();
  cal->MouseDown(Qt::LeftButton, {}, day20.center());
  cal->MouseUp(Qt::LeftButton, {}, day20.center());
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 20));

  // Dragged out of the calendar and released there: closed, nothing taken.
  Key(Qt::Key_Down, Qt::AltModifier);
  // The current cell is the 20th. One column left and two rows up is 20 - 1 - 14, the 5th.
  const QRect day5 = cal->CellRect(cal->Col() - 1, cal->Row() - 2);
  cal->MouseDown(Qt::LeftButton, {}, day5.center());
  // Twenty pixels past the right edge, so the press was on a day but the release is on none.
  cal->MouseUp(Qt::LeftButton, {}, QPoint(cal->width() + 20, 10));
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 20));

  // Header and title clicks neither pick a day nor close.
  Key(Qt::Key_Down, Qt::AltModifier);
  for (const QPoint pt : {QPoint(10, 5), cal->ButtonRect(5).center()}) {
    cal->MouseDown(Qt::LeftButton, {}, pt);
    cal->MouseUp(Qt::LeftButton, {}, pt);
    EXPECT_TRUE(edit->Dropped());
  }
  EXPECT_EQ(cal->CalendarDate(), QDate(2003, 3, 20));
}

TEST_F(DateEditTest, PressOnButtonAndDragIntoTheCalendar) {
  const QPoint button = edit->ButtonRect().center();
  QTest::mousePress(edit, Qt::LeftButton, {}, button);
  ASSERT_TRUE(edit->Dropped());
  TqenPopupCalendar* cal = edit->Calendar();
  QRect day12;
  for (int r = 1; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      if (cal->GetCellText(c, r) == "12") day12 = cal->CellRect(c, r);
  // The edit got the press, so Qt keeps sending it the moves and the release. The cell's centre is
  // therefore turned into the edit's coordinates by way of the screen.
  const QPoint inEdit = edit->mapFromGlobal(cal->mapToGlobal(day12.center()));
  // A move changes no button, hence NoButton, while the left one is still reported as held.
  QMouseEvent move(QEvent::MouseMove, inEdit, edit->mapToGlobal(inEdit), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(edit, &move);
  QTest::mouseRelease(edit, Qt::LeftButton, {}, inEdit);
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 12));
}

TEST_F(DateEditTest, LeavingWithoutADateWarnsAndKeepsTheDate) {
  ErrorCatcher errors;
  edit->selectAll();
  // Typed over the selected text, 99 lands in the day's place, and no month has such a day.
  QTest::keyClicks(edit, "99");
  other->setFocus();
  // Lets work queued by the focus change run before the result is checked.
  QCoreApplication::processEvents();
  ASSERT_EQ(errors.messages, QStringList{"Неправильна дата"});
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 15));
  EXPECT_TRUE(edit->hasFocus()) << "the focus comes back to the edit";

  edit->SetDate(QDate(2004, 2, 29));
  other->setFocus();
  QCoreApplication::processEvents();
  // Still the one message from before: leaving with a valid date adds none.
  EXPECT_EQ(errors.messages.size(), 1);
  EXPECT_EQ(edit->Date(), QDate(2004, 2, 29));
}

TEST(DateEdit, OpensAboveNearTheBottomOfTheScreen) {
  QWidget window;
  const QRect screen = window.screen()->geometry();
  // The edit ends about 26 pixels above the screen's lower edge, too little room for a calendar of
  // seven rows.
  window.setGeometry(screen.left() + 10, screen.bottom() - 60, 200, 40);
  // Declared after its parent, so it is destroyed first and has left the window before the window
  // deletes its children.
  TqenDateEdit edit(&window);
  edit.setGeometry(0, 10, 150, 24);
  window.show();
  edit.DropDown();
  ASSERT_TRUE(edit.Dropped());
  // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge that must
  // touch the top of the edit.
  EXPECT_EQ(edit.Calendar()->geometry().bottom() + 1, edit.mapToGlobal(QPoint(0, 0)).y());
  edit.CloseUp(false);

  window.move(screen.left() + 10, screen.top() + 10);
  edit.DropDown();
  EXPECT_EQ(edit.Calendar()->y(), edit.mapToGlobal(QPoint(0, edit.height())).y());
}

TEST(ShortDate, ParsesInTheFormatsOrder) {
  const velm::ShortDateFormat f;
  struct Row {
    const char* text;
    QDate expected;
  };
  const Row rows[] = {
      {"31.01.2003", QDate(2003, 1, 31)}, {" 1. 2.2003", QDate(2003, 2, 1)}, {"29.02.2004", QDate(2004, 2, 29)},
      {"29.02.2003", QDate()},            {"12.13.2003", QDate()},           {"  .  .    ", QDate()},
      {"1.2.03", QDate(2003, 2, 1)},      {"1.2", QDate()},                  {"a.b.c", QDate()},
  };
  // An empty result is compared as an invalid QDate, so a refused text and a row without a date
  // match. A two-digit year such as 03 is read as 2003.
  for (const Row& row : rows) EXPECT_EQ(f.Parse(row.text).value_or(QDate()), row.expected) << row.text;
  // The digits trade places because the two notations use them the other way round: in a Qt mask 9
  // demands a digit and 0 lets it be left out. The slash becomes the escaped separator, and the
  // blank character moves behind the only semicolon.
  EXPECT_EQ(velm::QtInputMaskOf("!99/99/0000;1; ", '.'), "00\\.00\\.9999; ");
}

TEST_F(DateEditTest, APressOutsideClosesWithoutTakingTheDate) {
  Key(Qt::Key_Down, Qt::AltModifier);
  // Moves the calendar to the 16th, so a date wrongly taken by the press outside would show.
  Key(Qt::Key_Right);
  ASSERT_TRUE(edit->Dropped());
  QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(250, 150));
  EXPECT_FALSE(edit->Dropped());
  EXPECT_EQ(edit->Date(), QDate(2003, 3, 15));
}

TEST_F(DateEditTest, WindowShortcutsStillWorkInTheEdit) {
  int fired = 0;
  auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), &window);
  QObject::connect(menuKey, &QShortcut::activated, [&] { ++fired; });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
  // Escape adds 10 and Alt+F adds 1, so the sum tells which shortcut fired: 11 means each did so
  // once.
  QObject::connect(escape, &QShortcut::activated, [&] { fired += 10; });
  Key(Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(fired, 1);
  Key(Qt::Key_Down, Qt::AltModifier);
  Key(Qt::Key_Escape);
  EXPECT_EQ(fired, 1) << "Esc closes the drop-down only";
  EXPECT_FALSE(edit->Dropped());
  Key(Qt::Key_Escape);
  EXPECT_EQ(fired, 11);
}

TEST_F(DateEditTest, TypingOverwritesTheMaskAndLeavingReadsTheDate) {
  edit->selectAll();
  // Digits only: the mask supplies the dots.
  QTest::keyClicks(edit, "01012004");
  EXPECT_EQ(edit->text(), "01.01.2004");
  other->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(edit->Date(), QDate(2004, 1, 1));
}

// A format of another order shows, masks and reads the date in that order.
TEST_F(DateEditTest, AnotherFormatShowsAndReadsInItsOrder) {
  const struct {
    const char *format, *separator, *shown, *typed;
    QDate read;
  } cases[] = {
      {"yyyy-MM-dd", "-", "2003-03-15", "2004-02-29", QDate(2004, 2, 29)},
      {"MM/dd/yyyy", "/", "03/15/2003", "12/31/2005", QDate(2005, 12, 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // Both cases start from the same date, so changing the format alone must rewrite the text.
    edit->SetDate(QDate(2003, 3, 15));
    edit->SetDateFormat({c.format, QLatin1Char(c.separator[0])});
    EXPECT_EQ(edit->text(), c.shown);
    edit->setFocus();
    edit->selectAll();
    // Setting the cursor also clears the selection, so the digits overwrite the mask from its
    // first place.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QString(c.typed).remove(QLatin1Char(c.separator[0])));
    EXPECT_EQ(edit->text(), c.typed);
    // The focus has not left the edit, so the text is parsed here instead of asking for Date().
    EXPECT_EQ(edit->DateFormat().Parse(edit->text()).value_or(QDate()), c.read);
  }
}
