#pragma once
// The drop-down calendar (a calendar with a strip of month and year buttons)
// and the masked date edit box that drops it down.

#include "components/ControlEvents.h"
#include "components/CancelModeWatcher.h"
#include "components/ControlClock.h"
#include "components/DropDownWindow.h"
#include "components/Qencalendar.h"
#include "components/ShortDate.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

class TqenDatePopup : public TqenCalendar {
  Q_OBJECT
 public:
  explicit TqenDatePopup(QWidget* owner = nullptr, velm::ControlClock* clock = nullptr);
  ~TqenDatePopup() override;

  // 1 previous month, 2 previous year, 3 next month, 4 next year, 5 title.
  QRect ButtonRect(int n) const;
  void ClickButton();
  int TrackedButton() const { return trackedButton_; }
  bool Hot() const { return hot_; }
  bool DateChosen() const { return dateChosen_; }
  bool RepeatTimerActive() const { return repeatTimer_ && repeatTimer_->isActive(); }
  QString TitleText() const;

  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;
  void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pt) override;
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;

  velm::MouseEvent OnMouseUp;

 protected:
  void DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void TrackButton(int x, int y, int button);
  void StopTracking();
  void TimerExpired();

 private:
  velm::ControlClock* clock_;
  std::unique_ptr<velm::ControlTimer> repeatTimer_;
  bool stripClick_ = false;
  bool headerClick_ = false;
  bool hot_ = false;
  int trackedButton_ = 0;
  bool dateChosen_ = false;
};

class TqenDateEdit;

class TqenPopupCalendar : public TqenDatePopup {
  Q_OBJECT
 public:
  TqenPopupCalendar(TqenDateEdit* owner, velm::ControlClock* clock);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) override;

 private:
  TqenDateEdit* owner_;
};

class TqenDateEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TqenDateEdit(QWidget* owner = nullptr, velm::ControlClock* clock = nullptr);
  ~TqenDateEdit() override;

  QDate Date() const { return date_; }
  void SetDate(const QDate& value);
  // The format this edit shows and reads; the rest of the program keeps its own.
  const velm::ShortDateFormat& DateFormat() const { return format_; }
  // Shows and reads dates in `format` from now on; its mask follows the format's order.
  void SetDateFormat(const velm::ShortDateFormat& format);

  void DropDown();
  void CloseUp(bool accept);
  // Handles the drop-down keys; sets key to 0 when it used it.
  void DoDropDownKeys(int& key, Qt::KeyboardModifiers shift);
  bool Dropped() const { return dropped_; }
  bool Pressed() const { return pressed_; }
  TqenPopupCalendar* Calendar() const { return calendar_; }
  QRect ButtonRect() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;
  virtual void DoExit();
  void TrackButton(int x, int y);
  void StopTracking();

 private:
  velm::ControlClock* clock_;
  velm::ShortDateFormat format_;
  QDate date_;
  bool tracking_ = false;
  bool forwarding_ = false;  // a press begun on the button goes on in the calendar
  TqenPopupCalendar* calendar_ = nullptr;
  int buttonWidth_;
  bool dropped_ = false;
  bool pressed_ = false;
  velm::CancelModeWatcher cancelWatcher_{[this] { CloseUp(false); }};
};

namespace velm {
inline const QString kDateEditMask = QStringLiteral("!99/99/0000;1; ");
}  // namespace velm
