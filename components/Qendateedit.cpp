/*
 * Runs a masked date edit whose button drops a month calendar in its own window. The window does
 * not take the focus, so the edit passes keys to the open calendar and, when a press on its button
 * is dragged there, the mouse as well. A release on a day, Enter or Esc ends in CloseUp, which
 * copies the calendar's date into the edit or leaves the edit alone. A strip below the days holds
 * month and year buttons that repeat while held. Typed text is parsed when the edit loses the
 * focus.
 */
#include "components/Qendateedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int kStripHeight = 20;
// A held strip button acts at the press, again after 400 ms and then every 100 ms.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;

const char* const kDayNames[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

// A rectangle given by its left, top, right and bottom edges (right and
// bottom outside it).
QRect Edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

void DrawArrowButton(QPainter& p, QWidget* w, const QRect& rect, QStyle::PrimitiveElement arrow, bool pushed,
                     bool enabled) {
  QStyleOptionButton button;
  button.initFrom(w);
  button.rect = rect;
  // This replaces the state that initFrom took from the widget, so the enabled flag has to be put
  // back below.
  button.state = QStyle::State_Raised;
  if (pushed) button.state = QStyle::State_Sunken;
  if (enabled) button.state |= QStyle::State_Enabled;
  else button.state &= ~QStyle::State_Enabled;
  w->style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, w);
  QStyleOption opt;
  opt.initFrom(w);
  opt.rect = rect.adjusted(3, 3, -3, -3).translated(pushed ? 1 : 0, pushed ? 1 : 0);
  if (!enabled) opt.state &= ~QStyle::State_Enabled;
  w->style()->drawPrimitive(arrow, &opt, &p, w);
}

}  // namespace


// Drop-down calendar ------------------------------------------------------------

TqenDatePopup::TqenDatePopup(QWidget* owner, velm::ControlClock* clock)
    : TqenCalendar(owner), clock_(clock ? clock : &velm::ControlClock::system()) {
  AlwaysShowFocus = true;
  resize(205, 140);
  SetStartOfWeek(1);
}

TqenDatePopup::~TqenDatePopup() {
  if (repeatTimer_) repeatTimer_->stop();
}

// From the left the areas are 1 previous month, 2 previous year, 5 title, 4 next year and 3 next
// month. At the default width of 205, 4 spans x 170 to 185 and 3 spans 186 to 201.
QRect TqenDatePopup::ButtonRect(int n) const {
  const int w = width(), h = height();
  switch (n) {
    case 1: return Edges(2, h - 19, 18, h - 3);
    case 2: return Edges(18, h - 19, 34, h - 3);
    case 3: return Edges(w - 19, h - 19, w - 3, h - 3);
    case 4: return Edges(w - 35, h - 19, w - 19, h - 3);
    case 5: return Edges(34, h - 19, w - 35, h - 3);
    default: return {};
  }
}

void TqenDatePopup::ClickButton() {
  switch (trackedButton_) {
    case 1: PrevMonth(); break;
    case 2: PrevYear(); break;
    case 3: NextMonth(); break;
    case 4: NextYear(); break;
    default: break;
  }
}

QString TqenDatePopup::TitleText() const {
  return QString::fromLatin1(kMonthNames[Month() - 1]) + QStringLiteral(", ") + QString::number(Year());
}

void TqenDatePopup::resizeEvent(QResizeEvent* e) {
  const int line = GridLineWidth();
  SetDefaultColWidth((e->size().width() - 6 * line) / 7);
  // The strip's height is taken off first: with a 1-pixel grid line, a height of 140 gives (140 -
  // 6 - 20) / 7 = 16.
  SetDefaultRowHeight((e->size().height() - 6 * line - kStripHeight) / 7);
  // The call skips TqenCalendar's handler, which would set the row height again without the strip.
  CellGrid::resizeEvent(e);
}

void TqenDatePopup::DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused, bool fixed) {
  if (r != 0) {
    TqenCalendar::DrawCell(p, c, r, rect, selected, focused, fixed);
    return;
  }
  // Column 0 with StartOfWeek 1 reads Mo, and column 6 wraps round to Su.
  p.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
             QString::fromLatin1(kDayNames[(c + StartOfWeek()) % 7]));
}

void TqenDatePopup::paintEvent(QPaintEvent* e) {
  TqenCalendar::paintEvent(e);
  QPainter p(viewport());
  p.fillRect(Edges(0, height() - kStripHeight, width(), height()), palette().color(QPalette::Window));
  for (int n = 1; n <= 4; ++n) {
    const QRect rect = ButtonRect(n);
    // A held button is drawn raised again while the pointer is off it.
    const bool pushed = hot_ && trackedButton_ == n;
    DrawArrowButton(p, this, rect, n <= 2 ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowRight, pushed,
                    true);
    // The year buttons carry a bar beside the arrow.
    const int shift = pushed ? 1 : 0;
    if (n == 2) p.fillRect(QRect(rect.right() + 1 - 6 + shift, rect.top() + 4 + shift, 2, 7), Qt::black);
    if (n == 4) p.fillRect(QRect(rect.left() + 3 + shift, rect.top() + 4 + shift, 2, 7), Qt::black);
  }
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawText(ButtonRect(5), Qt::AlignHCenter | Qt::AlignTop, TitleText());
}

void TqenDatePopup::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  if (pt.y() < height() - kStripHeight) {
    // A press on the weekday names is just noted, so that its release does not count as choosing a
    // day.
    if (pt.y() < DefaultRowHeight()) headerClick_ = true;
    else TqenCalendar::MouseDown(button, shift, pt);
    return;
  }
  stripClick_ = true;
  trackedButton_ = 0;
  for (int n = 1; n <= 4; ++n)
    if (ButtonRect(n).contains(pt)) trackedButton_ = n;
  if (!trackedButton_) return;
  TrackButton(pt.x(), pt.y(), trackedButton_);
  if (!repeatTimer_) repeatTimer_ = clock_->createTimer([this] { TimerExpired(); });
  // The first step is made at once; the timer covers the repeats.
  ClickButton();
  repeatTimer_->start(kFirstRepeatMs);
}

void TqenDatePopup::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pt) {
  TrackButton(pt.x(), pt.y(), trackedButton_);
  TqenCalendar::MouseMove(buttons, shift, pt);
}

void TqenDatePopup::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  // The flags tell where the press began, not where the release fell, so they are read before
  // being cleared.
  const bool onDay = !stripClick_ && !headerClick_;
  if (onDay) {
    TqenCalendar::MouseUp(button, shift, pt);
    if (OnMouseUp) OnMouseUp(this, button, shift, pt);
  }
  dateChosen_ = onDay;
  stripClick_ = headerClick_ = false;
  StopTracking();
  trackedButton_ = 0;
  if (repeatTimer_) repeatTimer_->stop();
}

void TqenDatePopup::TrackButton(int x, int y, int button) {
  const bool hot = button != 0 && ButtonRect(button).contains(x, y);
  if (hot == hot_) return;
  hot_ = hot;
  viewport()->update();
}

void TqenDatePopup::StopTracking() {
  TrackButton(-1, -1, trackedButton_);
  if (QWidget::mouseGrabber() == this) releaseMouse();
}

void TqenDatePopup::TimerExpired() {
  if (repeatTimer_->interval() != kRepeatMs) repeatTimer_->start(kRepeatMs);
  // With the pointer off the button the timer keeps running without a step, and stepping resumes
  // when it comes back.
  if (trackedButton_ && hot_) ClickButton();
}

TqenPopupCalendar::TqenPopupCalendar(TqenDateEdit* owner, velm::ControlClock* clock)
    : TqenDatePopup(owner, clock), owner_(owner) {
  velm::MakeDropDownWindow(this);
  resize(205, 140);
}

void TqenPopupCalendar::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  TqenDatePopup::MouseUp(button, shift, pt);
  // A release outside the window after a press on a day closes the calendar without taking the
  // date; a click on the strip leaves it open.
  if (DateChosen()) owner_->CloseUp(rect().contains(pt));
}

// Date edit ------------------------------------------------------------------------

TqenDateEdit::TqenDateEdit(QWidget* owner, velm::ControlClock* clock)
    : QLineEdit(owner), clock_(clock ? clock : &velm::ControlClock::system()) {
  buttonWidth_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  setMouseTracking(true);  // the cursor turns to an arrow over the button
  // The mask comes before SetDate, because QLineEdit fits the text to the mask in force.
  setInputMask(velm::QtInputMaskOf(velm::kDateEditMask, format_.separator));
  setTextMargins(0, 0, buttonWidth_ + 2, 0);
  SetDate(QDate::currentDate());
}

TqenDateEdit::~TqenDateEdit() = default;

void TqenDateEdit::SetDate(const QDate& value) {
  date_ = value;
  if (value.isValid()) setText(format_.Format(value));
}

void TqenDateEdit::SetDateFormat(const velm::ShortDateFormat& format) {
  format_ = format;
  setInputMask(velm::QtInputMaskOf(velm::EditMaskOf(format_), format_.separator));
  // Writes the held date again in the new format, since the old text was laid out for the former
  // mask.
  SetDate(date_);
}

QRect TqenDateEdit::ButtonRect() const { return QRect(width() - buttonWidth_, 0, buttonWidth_, height()); }

void TqenDateEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  setTextMargins(0, 0, buttonWidth_ + 2, 0);
}

void TqenDateEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  QPainter p(this);
  DrawArrowButton(p, this, ButtonRect(), QStyle::PE_IndicatorArrowDown, pressed_, isEnabled() && !isReadOnly());
}

// Once ShortcutOverride is accepted, Qt sends the key as an ordinary press, which then reaches
// keyPressEvent.
bool TqenDateEdit::event(QEvent* e) {
  // Alt+arrows and Enter/Esc belong to the drop-down, not to shortcuts or dialogs.
  if (e->type() == QEvent::ShortcutOverride && (true)) {
    // The drop-down keys are ours, not shortcuts'.
    if (velm::IsDropDownKey(*static_cast<QKeyEvent*>(e), dropped_)) e->accept();
  }
  return QLineEdit::event(e);
}

void TqenDateEdit::TrackButton(int x, int y) {
  const bool pressed = ButtonRect().contains(x, y);
  if (pressed == pressed_) return;
  pressed_ = pressed;
  update(ButtonRect());
}

void TqenDateEdit::StopTracking() {
  if (!tracking_) return;
  TrackButton(-1, -1);
  tracking_ = false;
}

void TqenDateEdit::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::LeftButton && ButtonRect().contains(pt)) {
    tracking_ = true;
    TrackButton(pt.x(), pt.y());
    DropDown();
    return;  // a press on the button does not move the caret
  }
  QLineEdit::mousePressEvent(e);
}

void TqenDateEdit::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  setCursor(ButtonRect().contains(pt) ? Qt::ArrowCursor : Qt::IBeamCursor);
  // Qt keeps sending the mouse to the widget that was pressed, so after a drag the edit gets the
  // calendar's moves and has to translate the points through the screen.
  if (forwarding_ && calendar_) {
    calendar_->MouseMove(e->buttons(), e->modifiers(), calendar_->mapFromGlobal(mapToGlobal(pt)));
    return;
  }
  if (tracking_) {
    TrackButton(pt.x(), pt.y());
    if (dropped_ && calendar_) {
      const QPoint inCalendar = calendar_->mapFromGlobal(mapToGlobal(pt));
      if (calendar_->rect().contains(inCalendar)) {
        // The edit's button lets go and the calendar gets a press made up at this point, as if the
        // drag had begun there.
        StopTracking();
        forwarding_ = true;
        calendar_->MouseDown(Qt::LeftButton, e->modifiers(), inCalendar);
      }
    }
    return;
  }
  QLineEdit::mouseMoveEvent(e);
}

void TqenDateEdit::mouseReleaseEvent(QMouseEvent* e) {
  if (forwarding_ && calendar_) {
    // Cleared first, since MouseUp may run CloseUp and hide the calendar.
    forwarding_ = false;
    calendar_->MouseUp(e->button(), e->modifiers(), calendar_->mapFromGlobal(mapToGlobal(e->position().toPoint())));
    return;
  }
  // The press was kept from QLineEdit, so its release is too.
  const bool wasTracking = tracking_;
  StopTracking();
  if (!wasTracking) QLineEdit::mouseReleaseEvent(e);
}

void TqenDateEdit::DropDown() {
  if (!isEnabled() || isReadOnly()) return;
  // Made at the first drop-down and reused after that.
  if (!calendar_) {
    calendar_ = new TqenPopupCalendar(this, clock_);
    calendar_->hide();
  }
  // Text that does not parse gives a beep, and the calendar opens on the date it already had.
  if (auto parsed = format_.Parse(text()))
    calendar_->SetCalendarDate(*parsed);
  else
    QApplication::beep();
  calendar_->move(velm::DropDownPosition(this, calendar_->height()));
  calendar_->show();
  cancelWatcher_.Start({this, calendar_});
  dropped_ = true;
  update();
  setFocus();
}

void TqenDateEdit::CloseUp(bool accept) {
  if (!dropped_) return;
  cancelWatcher_.Stop();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  forwarding_ = false;
  calendar_->hide();
  dropped_ = false;
  update();
  if (accept) SetDate(calendar_->CalendarDate());
}

void TqenDateEdit::DoDropDownKeys(int& key, Qt::KeyboardModifiers shift) {
  // True does not mean used: a plain Down with the calendar open keeps its value, and
  // keyPressEvent passes it to the calendar.
  if (velm::DoDropDownKey(key, shift, dropped_, [this](bool accept) { CloseUp(accept); }, [this] { DropDown(); }))
    return;
  // Typing overwrites one mask position.
  if (selectedText().size() > 1) setSelection(selectionStart(), 1);
}

void TqenDateEdit::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  DoDropDownKeys(key, e->modifiers());
  if (key == 0) {
    e->accept();
    return;
  }
  // While the calendar is open, keys not used above go to it and leave the text untouched.
  if (dropped_ && calendar_) {
    calendar_->KeyDown(e);
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TqenDateEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  CloseUp(false);
  // Switching windows is no leaving of the edit.
  if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason) DoExit();
}

void TqenDateEdit::DoExit() {
  // Text that parses sets date_ and is left as typed; otherwise date_ keeps its value.
  if (auto parsed = format_.Parse(text())) {
    date_ = *parsed;
    return;
  }
  velm::ErrorMessage()(this, QStringLiteral("Неправильна дата"));
  // Queued because the focus is still moving during the focus-out event; with this as context, the
  // call is dropped if the edit is destroyed first.
  QMetaObject::invokeMethod(this, [this] { setFocus(); }, Qt::QueuedConnection);
}
