/*
 * Checks the month grid of TqenCalendar: where the days fall, how the date steps, and how clicks
 * and keys change it. CellOfDay finds a day by searching the cell texts, which gives an
 * independent answer to hold against Col() and Row(). Dates are fixed, and the one test that needs
 * a current date replaces Today, so results do not depend on the day of the run.
 */
#include "components/Qencalendar.h"

#include <QDialog>
#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport/QtPrinters.h"

namespace {

// The column and row of a day number in the calendar's grid.
std::pair<int, int> CellOfDay(const TqenCalendar& cal, int day) {
  // Row 0 holds the day names, so the search starts at row 1. A day that is not shown gives {-1,
  // -1}.
  for (int r = 1; r < 7; ++r)
    for (int c = 0; c < 7; ++c)
      if (cal.GetCellText(c, r) == QString::number(day)) return {c, r};
  return {-1, -1};
}

}  // namespace

TEST(Calendar, DayOneFollowsTheFirstDayOfTheWeek) {
  struct Row {
    int startOfWeek;
    QDate date;
    int column;
    // The number column 0 of row 1 would carry if days were counted back past the first: 1 minus
    // the column of day 1, so column 6 gives -5.
    int offset;
  };
  const Row rows[] = {
      {0, QDate(2026, 2, 10), 0, 1},   // month begins on a Sunday
      {0, QDate(2026, 8, 10), 6, -5},  // begins on a Saturday
      {1, QDate(2026, 6, 10), 0, 1},   // begins on a Monday, weeks from Monday
      {1, QDate(2026, 2, 10), 6, -5},  // Sunday is the last column
  };
  for (const Row& row : rows) {
    TqenCalendar cal;
    cal.SetStartOfWeek(row.startOfWeek);
    cal.SetCalendarDate(row.date);
    EXPECT_EQ(CellOfDay(cal, 1), std::make_pair(row.column, 1)) << row.date.toString().toStdString();
    EXPECT_EQ(cal.MonthOffset(), row.offset);
    EXPECT_EQ(std::make_pair(cal.Col(), cal.Row()), CellOfDay(cal, row.date.day())) << "the date is the current cell";
  }
  TqenCalendar monday;
  monday.SetStartOfWeek(1);
  // QLocale counts days from 1 for Monday to 7 for Sunday, whatever day the grid starts on.
  EXPECT_EQ(monday.GetCellText(0, 0), QLocale().dayName(1, QLocale::ShortFormat));
  EXPECT_EQ(monday.GetCellText(6, 0), QLocale().dayName(7, QLocale::ShortFormat));
}

TEST(Calendar, MonthAndYearSteps) {
  struct Row {
    const char* name;
    QDate from;
    std::function<void(TqenCalendar&)> step;
    QDate to;
    // Calls of OnChange expected: one for a month step, two for the year steps here, none for a
    // refused value.
    int changes;
  };
  const Row rows[] = {
      {"next month from 31 Jan", QDate(2003, 1, 31), [](TqenCalendar& c) { c.NextMonth(); }, QDate(2003, 2, 28), 1},
      {"previous month from 31 Mar", QDate(2004, 3, 31), [](TqenCalendar& c) { c.PrevMonth(); }, QDate(2004, 2, 29),
       1},
      {"next month over the year", QDate(2003, 12, 15), [](TqenCalendar& c) { c.NextMonth(); }, QDate(2004, 1, 15),
       1},
      {"next year from 29 Feb", QDate(2004, 2, 29), [](TqenCalendar& c) { c.NextYear(); }, QDate(2005, 2, 28), 2},
      {"previous year from 29 Feb", QDate(2004, 2, 29), [](TqenCalendar& c) { c.PrevYear(); }, QDate(2003, 2, 28), 2},
      {"month shorter than the day is refused", QDate(2003, 1, 31), [](TqenCalendar& c) { c.SetMonth(2); },
       QDate(2003, 1, 31), 0},
      {"day past the month is ignored", QDate(2003, 4, 10), [](TqenCalendar& c) { c.SetDay(31); },
       QDate(2003, 4, 10), 0},
      {"month 13 is ignored", QDate(2003, 4, 10), [](TqenCalendar& c) { c.SetMonth(13); }, QDate(2003, 4, 10), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TqenCalendar cal;
    cal.SetCalendarDate(row.from);
    int changes = 0;
    // Attached after the starting date is set, so that only the step itself is counted.
    cal.OnChange = [&](QObject*) { ++changes; };
    row.step(cal);
    EXPECT_EQ(cal.CalendarDate(), row.to);
    EXPECT_EQ(changes, row.changes);
  }
}

TEST(Calendar, UseCurrentDate) {
  TqenCalendar cal;
  cal.Today = [] { return QDate(2010, 5, 5); };
  EXPECT_TRUE(cal.UseCurrentDate());
  cal.SetCalendarDate(QDate(2003, 1, 1));
  EXPECT_TRUE(cal.UseCurrentDate()) << "setting the date keeps it";
  // Setting a single part ends the use of the current date; turning it on again reads Today once
  // more.
  cal.SetDay(2);
  EXPECT_FALSE(cal.UseCurrentDate());
  cal.SetUseCurrentDate(true);
  EXPECT_EQ(cal.CalendarDate(), QDate(2010, 5, 5));
}

TEST(Calendar, ClicksPickDaysUnlessEmptyOrReadOnly) {
  TqenCalendar cal;
  cal.resize(210, 140);
  cal.show();
  EXPECT_EQ(cal.DefaultColWidth(), 29);
  EXPECT_EQ(cal.DefaultRowHeight(), 19);
  cal.SetCalendarDate(QDate(2026, 8, 20));  // day 1 in column 6: columns 0 … 5 of row 1 are empty
  auto clickCell = [&](int c, int r) {
    const QPoint pt = cal.CellRect(c, r).center();
    QTest::mouseClick(cal.viewport(), Qt::LeftButton, {}, pt);
  };
  clickCell(2, 1);
  EXPECT_EQ(cal.CalendarDate(), QDate(2026, 8, 20));
  clickCell(6, 2);  // day 8
  EXPECT_EQ(cal.CalendarDate(), QDate(2026, 8, 8));

  cal.ReadOnly = true;
  // Cell (6, 3) is day 15. ReadOnly stops the click, while SetCalendarDate below still moves both
  // the date and the current cell.
  clickCell(6, 3);
  EXPECT_EQ(cal.CalendarDate(), QDate(2026, 8, 8));
  cal.SetCalendarDate(QDate(2026, 8, 30));
  EXPECT_EQ(std::make_pair(cal.Col(), cal.Row()), CellOfDay(cal, 30));
}

TEST(Calendar, KeysItDoesNotUseReachTheDialog) {
  QDialog dialog;
  auto* cal = new TqenCalendar(&dialog);
  cal->resize(210, 140);
  dialog.show();
  cal->setFocus();
  cal->SetCalendarDate(QDate(2026, 8, 20));
  QTest::keyClick(cal, Qt::Key_Right);
  EXPECT_EQ(cal->CalendarDate(), QDate(2026, 8, 21)) << "arrows move the day";
  // The calendar has to leave Escape unhandled: Qt then offers it to the parent dialog, which
  // closes on it.
  QTest::keyClick(cal, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
}
