#pragma once
// A month calendar: a 7 × 7 grid with a header row of weekday names and six
// rows of day numbers, holding one date.

#include "components/ControlEvents.h"
#include "components/CellGrid.h"

#include <QDate>
#include <functional>

using TqenDayOfWeek = int;  // 0 Sunday … 6 Saturday

class TqenCalendar : public velm::CellGrid {
  Q_OBJECT
 public:
  explicit TqenCalendar(QWidget* owner = nullptr);

  QDate CalendarDate() const { return date_; }
  void SetCalendarDate(const QDate& value);
  int Day() const { return GetDateElement(3); }
  int Month() const { return GetDateElement(2); }
  int Year() const { return GetDateElement(1); }
  // Setting an element to a new valid value turns UseCurrentDate off. A value
  // that would give no valid date is refused; the answer tells whether the
  // date changed.
  bool SetDay(int v) { return SetDateElement(3, v); }
  bool SetMonth(int v) { return SetDateElement(2, v); }
  bool SetYear(int v) { return SetDateElement(1, v); }
  int GetDateElement(int index) const;
  bool SetDateElement(int index, int value);

  TqenDayOfWeek StartOfWeek() const { return startOfWeek_; }
  void SetStartOfWeek(TqenDayOfWeek value);
  bool UseCurrentDate() const { return useCurrentDate_; }
  void SetUseCurrentDate(bool value);
  bool StoreCalendarDate() const { return !useCurrentDate_; }
  bool ReadOnly = false;
  velm::NotifyEvent OnChange;
  velm::NotifyEvent OnClick;

  void ChangeMonth(int delta);
  void NextMonth() { ChangeMonth(1); }
  void PrevMonth() { ChangeMonth(-1); }
  void NextYear();
  void PrevYear();

  virtual int DaysPerMonth(int year, int month) const;
  virtual int DaysThisMonth() const;
  virtual bool IsLeapYear(int year) const;
  virtual void UpdateqenCalendar();

  QString GetCellText(int c, int r) const;
  int MonthOffset() const { return monthOffset_; }
  // "Today" for UseCurrentDate; tests fix it.
  std::function<QDate()> Today = [] { return QDate::currentDate(); };

 protected:
  bool SelectCell(int c, int r) override;
  void DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed) override;
  void Click() override;
  virtual void Change();
  void resizeEvent(QResizeEvent* e) override;

  bool updating_ = false;

 private:
  QDate date_;
  int monthOffset_ = 0;
  TqenDayOfWeek startOfWeek_ = 0;
  bool useCurrentDate_ = true;
};

namespace velm {
// The date delta months away from date, keeping its day where the month allows.
QDate ShiftMonthKeepingDay(const QDate& date, int delta);
}  // namespace velm
