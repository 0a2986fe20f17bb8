/*
 * Lays out one month in a cell grid and keeps the focused cell and the held date in step. Setters
 * change date_, then UpdateqenCalendar works out monthOffset_ and moves the focus, and Change
 * reports it where the setter calls for that. GetCellText turns a cell into its day through the
 * same offset, for drawing, for refusing blank cells and for clicks.
 */
#include "components/Qencalendar.h"

#include <QLocale>
#include <QPainter>
#include <QResizeEvent>

TqenCalendar::TqenCalendar(QWidget* owner) : velm::CellGrid(owner) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetColCount(7);
  SetRowCount(7);
  SetFixedCols(0);
  SetFixedRows(1);
  DrawFocusSelected = true;
  date_ = Today();
  UpdateqenCalendar();
}

bool TqenCalendar::IsLeapYear(int year) const { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int TqenCalendar::DaysPerMonth(int year, int month) const {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int TqenCalendar::DaysThisMonth() const { return DaysPerMonth(date_.year(), date_.month()); }

void TqenCalendar::UpdateqenCalendar() {
  updating_ = true;
  const QDate first(date_.year(), date_.month(), 1);
  const int w = first.dayOfWeek() % 7 + 1;  // 1 Sunday … 7 Saturday
  // The offset is the number that falls in the top left day cell, from -5 to 1. A month starting
  // on Wednesday with Sunday first has w = 4 and offset -2, so the 1 lands in column 3. A
  // remainder of 0 gives 2, which would leave the 1st out, so it becomes -5 and the 1 goes to
  // column 6.
  monthOffset_ = 2 - ((w - startOfWeek_ + 7) % 7);
  if (monthOffset_ == 2) monthOffset_ = -5;
  // The 15th with offset -2 gives slot 17: column 3, row 3.
  const int slot = date_.day() - monthOffset_;
  FocusCell(slot % 7, slot / 7 + 1);
  viewport()->update();
  updating_ = false;
}

QString TqenCalendar::GetCellText(int c, int r) const {
  if (r == 0) {
    const int day = (startOfWeek_ + c) % 7;  // 0 Sunday
    return QLocale().dayName(day == 0 ? 7 : day, QLocale::ShortFormat);
  }
  const int n = monthOffset_ + c + (r - 1) * 7;
  if (n < 1 || n > DaysThisMonth()) return {};
  return QString::number(n);
}

bool TqenCalendar::SelectCell(int c, int r) {
  // updating_ lifts ReadOnly while the calendar places its own focus.
  if (ReadOnly && !updating_) return false;
  if (GetCellText(c, r).isEmpty()) return false;
  return CellGrid::SelectCell(c, r);
}

void TqenCalendar::DrawCell(QPainter& p, int c, int r, const QRect& rect, bool, bool, bool) {
  p.drawText(rect, Qt::AlignCenter, GetCellText(c, r));
}

void TqenCalendar::Click() {
  CellGrid::Click();
  // OnClick runs before SetDay, so its handler still sees the old date.
  if (OnClick) OnClick(this);
  const QString text = GetCellText(Col(), Row());
  if (!text.isEmpty()) SetDay(text.toInt());
}

void TqenCalendar::Change() {
  if (OnChange) OnChange(this);
}

void TqenCalendar::SetCalendarDate(const QDate& value) {
  if (!value.isValid()) return;
  date_ = value;
  UpdateqenCalendar();
  Change();
}

int TqenCalendar::GetDateElement(int index) const {
  switch (index) {
    case 1: return date_.year();
    case 2: return date_.month();
    case 3: return date_.day();
    default: return -1;
  }
}

bool TqenCalendar::SetDateElement(int index, int value) {
  if (value < 1) return false;
  int y = date_.year(), m = date_.month(), d = date_.day();
  switch (index) {
    case 1:
      if (value == y) return false;
      y = value;
      break;
    case 2:
      if (value > 12 || value == m) return false;
      m = value;
      break;
    case 3:
      if (value > DaysThisMonth() || value == d) return false;
      d = value;
      break;
    default:
      return false;
  }
  const QDate next(y, m, d);
  if (!next.isValid()) return false;  // 31 January with Month := 2
  date_ = next;
  useCurrentDate_ = false;
  UpdateqenCalendar();
  Change();
  return true;
}

void TqenCalendar::SetStartOfWeek(TqenDayOfWeek value) {
  if (value < 0 || value > 6 || value == startOfWeek_) return;
  startOfWeek_ = value;
  UpdateqenCalendar();
}

void TqenCalendar::SetUseCurrentDate(bool value) {
  if (value == useCurrentDate_) return;
  useCurrentDate_ = value;
  if (value) {
    date_ = Today();
    UpdateqenCalendar();
  }
}

void TqenCalendar::ChangeMonth(int delta) { SetCalendarDate(velm::ShiftMonthKeepingDay(date_, delta)); }

void TqenCalendar::NextYear() {
  // 29 February has no match in the next year and SetYear would refuse it, so the day goes to 28
  // first; OnChange is then called for both steps.
  if (IsLeapYear(Year()) && Month() == 2 && Day() == 29) SetDay(28);
  SetYear(Year() + 1);
}

void TqenCalendar::PrevYear() {
  if (IsLeapYear(Year()) && Month() == 2 && Day() == 29) SetDay(28);
  SetYear(Year() - 1);
}

void TqenCalendar::resizeEvent(QResizeEvent* e) {
  const int line = GridLineWidth();
  SetDefaultColWidth((e->size().width() - 6 * line) / 7);
  SetDefaultRowHeight((e->size().height() - 6 * line) / 7);
  CellGrid::resizeEvent(e);
}

namespace velm {

QDate ShiftMonthKeepingDay(const QDate& date, int delta) {
  const int d = date.day();
  // Starting from the month's edge, one day more or less lands in the neighbouring month: 31
  // January with delta 1 reaches 1 February, and the day is cut to 28, or 29 in a leap year.
  QDate edge = delta > 0 ? QDate(date.year(), date.month(), date.daysInMonth()) : QDate(date.year(), date.month(), 1);
  const QDate reached = edge.addDays(delta);
  return QDate(reached.year(), reached.month(), std::min(d, reached.daysInMonth()));
}

}  // namespace velm
