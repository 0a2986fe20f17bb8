/*
 * Keeps an edit style for grid cells in records keyed by column and row, and lets it steer
 * drawing, editing and checking. Moving off a cell or leaving the grid passes the current text to
 * CheckTypedCell, which refuses it or returns the text to store. The in-place editor adopts the
 * current cell's style in UpdateContents; DropDown then opens a calendar or pick list, and CloseUp
 * hides it and, if accepted, puts the choice into the editor's text. For check boxes the grid
 * hides the editor, tracks the press itself and toggles the cell text between empty and a blank.
 */
#include "components/Qentypestringgrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr qint64 kPrefixPauseMs = 2000;
constexpr int kMaxPrefix = 32;
constexpr int kPickListVisibleItems = 8;

// Column in the high half, row in the low: column 2, row 5 gives 0x0000000200000005. The cast
// through quint32 stops a negative row from spreading its sign bits over the column.
quint64 Key(int c, int r) { return (quint64(quint32(c)) << 32) | quint32(r); }

bool IsButtonStyle(TqenEditStyle s) { return s == esDate || s == esPickList || s == esCheckBox || s == esEllipsis; }

}  // namespace

namespace velm {

// Leading blanks and a sign are taken, trailing blanks are not, so " +7" gives 7 and "7 " gives
// nothing. The pattern does not limit the size; toInt does, so "2147483648" fails there.
std::optional<qint32> ParseWholeNumber(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+$"));
  if (!re.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const qint32 v = text.trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// Digits are needed on at least one side of the point: "5.", ".5" and "1e3" pass, while "." and
// empty text fail.
std::optional<double> ParseMoney(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
  if (!re.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);  // QString reads with "." always
  if (!ok) return std::nullopt;
  return v;
}

// Numbers come back in normal form: "007" becomes "7", and as money "1.5" becomes "1.50" and "1e3"
// becomes "1000.00". An accepted date stays as typed, and refused text is returned unchanged
// beside the error. Empty text fails for both number styles.
CellCheck CheckTypedCell(TqenEditStyle style, const QString& text, const ShortDateFormat& dates) {
  switch (style) {
    case esDate:
      if (!dates.Parse(text)) return {false, text, QStringLiteral("Incorrect date!")};
      return {true, text, {}};
    case esNumber:
      if (auto v = ParseWholeNumber(text)) return {true, QString::number(*v), {}};
      return {false, text, QStringLiteral("Incorrect integer value!")};
    case esMoney:
      if (auto v = ParseMoney(text)) return {true, QString::asprintf("%.2f", *v), {}};
      return {false, text, QStringLiteral("Incorrect value!")};
    default:
      return {true, text, {}};
  }
}

}  // namespace velm

// Grid ------------------------------------------------------------------------------

TqenTypeStringGrid::TqenTypeStringGrid(QWidget* owner, velm::ControlClock* clock)
    : velm::StringGrid(owner), clock_(clock ? clock : &velm::ControlClock::system()) {
  SetDefaultRowHeight(18);
  Editing = true;
  // BoxRect uses this one size for painting and for hit testing, so the two agree.
  boxSize_ = QSize(style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this),
                   style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this));
}

TqenTypeStringGrid::~TqenTypeStringGrid() = default;

// Asking creates: an unknown cell gets an esSimple record, even when the question comes from
// painting. Records are allocated separately, so a returned pointer survives a rehash of the map.
// The coordinates are not checked here.
TqenCellData* TqenTypeStringGrid::GetCellType(int c, int r) {
  auto& slot = records_[Key(c, r)];
  if (!slot) slot = std::make_unique<TqenCellData>();
  return slot.get();
}

// Besides the style this resets the text to a start value: today, the first list item, "0" or
// "0.00". The last two pass CheckTypedCell, which would refuse an empty number cell. Other styles
// leave the text alone.
void TqenTypeStringGrid::SetCellType(int c, int r, const TqenCellData& cellTemplate) {
  auto& slot = records_[Key(c, r)];
  if (!slot) {
    slot = std::make_unique<TqenCellData>();
    slot->ownList_ = std::make_unique<QStringList>();
    slot->PickList = slot->ownList_.get();
  }
  TqenCellData& cell = *slot;
  cell.EditStyle = cellTemplate.EditStyle;
  switch (cell.EditStyle) {
    case esDate:
      SetCells(c, r, DateFormat.Format(Today()));
      break;
    case esPickList:
      // A record made by GetCellType has no list yet, unlike one made above, so it gets its own
      // here.
      if (!cell.PickList) {
        cell.ownList_ = std::make_unique<QStringList>();
        cell.PickList = cell.ownList_.get();
      }
      // The cell keeps a copy; the template's list stays the caller's.
      *cell.PickList = cellTemplate.PickList ? *cellTemplate.PickList : QStringList();
      // An empty list offers no start value, and the old text stays.
      if (!cell.PickList->isEmpty()) SetCells(c, r, cell.PickList->first());
      break;
    case esNumber:
      SetCells(c, r, QStringLiteral("0"));
      break;
    case esMoney:
      SetCells(c, r, QStringLiteral("0.00"));
      break;
    default:
      break;
  }
  // An editor open on this very cell would otherwise go on with the old style, button and list.
  if (EditorMode() && c == Col() && r == Row()) InplaceEditor()->UpdateContents();
}

// Uses find instead of GetCellType, so asking for a mask adds no record and the method can stay
// const.
QString TqenTypeStringGrid::GetEditMask(int c, int r) const {
  auto it = records_.find(Key(c, r));
  if (it != records_.end() && it->second->EditStyle == esDate)
    return velm::QtInputMaskOf(velm::kDateEditMask, DateFormat.separator);
  return {};
}

void TqenTypeStringGrid::EditButtonClick() {
  if (OnEditButtonClick) OnEditButtonClick(this);
}

velm::GridInplaceEdit* TqenTypeStringGrid::CreateEditor() { return new TTypeGridInplaceEdit(this); }

// Checks the cell that Col() and Row() name at the time of the call; false tells the caller that
// the user must stay there. Stored text is written back only if the check changed its form.
bool TqenTypeStringGrid::CheckCurrentCell() {
  const TqenEditStyle style = GetCellType(Col(), Row())->EditStyle;
  const velm::CellCheck check = velm::CheckTypedCell(style, Cells(Col(), Row()), DateFormat);
  if (!check.ok) {
    // The message box takes the focus; that is no leaving of the grid.
    checking_ = true;
    velm::ErrorMessage()(this, check.error);
    checking_ = false;
    return false;
  }
  if (check.text != Cells(Col(), Row())) SetCells(Col(), Row(), check.text);
  return true;
}

// The check concerns the cell being left, not the target c, r. A move the base class refuses skips
// it, so no message appears for a move that will not happen.
bool TqenTypeStringGrid::SelectCell(int c, int r) {
  if (!StringGrid::SelectCell(c, r)) return false;
  return CheckCurrentCell();
}

void TqenTypeStringGrid::DoExit() {
  // Without this, the focus lost to the error message would start the same check again while the
  // first is still running.
  if (checking_) return;
  StringGrid::DoExit();
  // Queued so that the focus returns after the present focus change has run its course. With the
  // grid as context object, Qt drops the call if the grid is destroyed first.
  if (!CheckCurrentCell()) QMetaObject::invokeMethod(this, [this] { setFocus(); }, Qt::QueuedConnection);
}

// The range test comes first because GetCellType would create a record for a position outside the
// grid.
bool TqenTypeStringGrid::IsCheckBox(int c, int r) {
  return c >= 0 && r >= 0 && c < ColCount() && r < RowCount() && GetCellType(c, r)->EditStyle == esCheckBox;
}

// Centres the box in the cell: with a left edge of 10, a width of 50 and a box 13 wide it starts
// at 10 + 37 / 2 = 28. An empty cell rectangle gives a null one, which contains no point.
QRect TqenTypeStringGrid::BoxRect(int c, int r) const {
  const QRect cell = CellRect(c, r);
  if (cell.isEmpty()) return {};
  return QRect(cell.left() + (cell.width() - boxSize_.width()) / 2, cell.top() + (cell.height() - boxSize_.height()) / 2,
               boxSize_.width(), boxSize_.height());
}

void TqenTypeStringGrid::DrawCell(QPainter& p, int c, int r, const QRect& rect, bool selected, bool focused,
                                  bool fixed) {
  if (!fixed && GetCellType(c, r)->EditStyle == esCheckBox) {
    QStyleOptionButton box;
    box.initFrom(this);
    box.rect = BoxRect(c, r);
    // Whatever text is not empty counts as checked, not just the blank that StopTracking writes.
    box.state = QStyle::State_Enabled | (Cells(c, r).isEmpty() ? QStyle::State_Off : QStyle::State_On);
    if (boxPressed_ && c == Col() && r == Row()) box.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    return;
  }
  StringGrid::DrawCell(p, c, r, rect, selected, focused, fixed);
}

void TqenTypeStringGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  // The base class goes first so that the current cell can move to the clicked one. TrackButton
  // measures against the current cell, so if the move was refused, a click on another box presses
  // nothing.
  StringGrid::MouseDown(button, shift, pt);
  int c, r;
  if (!MouseToCell(pt, c, r) || !IsCheckBox(c, r)) return;
  HideEditor();
  if (button == Qt::LeftButton && IsCheckBox(Col(), Row()) && BoxRect(c, r).contains(pt)) {
    mouseTracking_ = true;
    TrackButton(pt.x(), pt.y());
  }
}

void TqenTypeStringGrid::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, const QPoint& pt) {
  if (mouseTracking_) {
    TrackButton(pt.x(), pt.y());
    return;  // a press on a box does not drag the current cell along
  }
  StringGrid::MouseMove(buttons, shift, pt);
}

void TqenTypeStringGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  // Does nothing unless a press on a box is being tracked; otherwise the toggle happens here,
  // before the base class sees the release.
  StopTracking();
  StringGrid::MouseUp(button, shift, pt);
}

void TqenTypeStringGrid::KeyDown(QKeyEvent* e) {
  // The base class may move the current cell, so the check box test below applies to the cell
  // reached, not the one left.
  StringGrid::KeyDown(e);
  if (!IsCheckBox(Col(), Row())) return;
  HideEditor();
  // Space acts as a press on the centre of the box and so shares the mouse path through
  // TrackButton; KeyUp ends it. Repeats from a held key start no new press.
  if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
    keyTracking_ = true;
    const QPoint centre = BoxRect(Col(), Row()).center();
    TrackButton(centre.x(), centre.y());
  }
}

void TqenTypeStringGrid::KeyUp(QKeyEvent* e) {
  StringGrid::KeyUp(e);
  if (e->key() == Qt::Key_Space && IsCheckBox(Col(), Row())) StopTracking();
}

void TqenTypeStringGrid::KeyPress(QKeyEvent* e) {
  // A check box takes no characters: the editor does not open for them.
  if (IsCheckBox(Col(), Row())) return;
  StringGrid::KeyPress(e);
}

// Called for each move while the mouse is tracked, so it repaints only when the point enters or
// leaves the box.
void TqenTypeStringGrid::TrackButton(int x, int y) {
  const bool pressed = BoxRect(Col(), Row()).contains(x, y);
  if (pressed == boxPressed_) return;
  boxPressed_ = pressed;
  InvalidateCell(Col(), Row());
}

void TqenTypeStringGrid::StopTracking() {
  if (!mouseTracking_ && !keyTracking_) return;
  // Toggles only if the press still stands, so dragging off the box before the release cancels it.
  // This must come before TrackButton(-1, -1), whose point outside the box clears boxPressed_.
  if (boxPressed_) SetCells(Col(), Row(), Cells(Col(), Row()).isEmpty() ? QStringLiteral(" ") : QString());
  TrackButton(-1, -1);
  mouseTracking_ = keyTracking_ = false;
}

// Drop-downs -------------------------------------------------------------------------

TPopupListbox::TPopupListbox(TTypeGridInplaceEdit* owner, velm::ControlClock* clock)
    : QListWidget(owner), owner_(owner), clock_(clock) {
  velm::MakeDropDownWindow(this);
  setUniformItemSizes(true);
  // DropDown makes the window wide enough for the longest item, so a horizontal bar would only
  // take room from the rows.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TPopupListbox::KeyPress(QChar ch) {
  // Backspace and Escape drop the whole prefix, not its last character, and leave the selection as
  // it is.
  if (ch == QChar(8) || ch == QChar(27)) {
    prefix_.clear();
    return;
  }
  if (ch.unicode() < 32) return;
  const qint64 now = clock_->nowMs();
  // A gap of exactly 2000 ms still extends the prefix; a longer one starts afresh with this
  // character.
  if (now - lastKeyMs_ > kPrefixPauseMs) prefix_.clear();
  lastKeyMs_ = now;
  if (prefix_.size() < kMaxPrefix) prefix_ += ch;
  // The search restarts at the top and the first match wins: with Apple before Apricot, "ap"
  // selects Apple and "apr" moves on to Apricot. Without a match the selection stays, but the
  // character remains in the prefix.
  for (int i = 0; i < count(); ++i) {
    if (item(i)->text().startsWith(prefix_, Qt::CaseInsensitive)) {
      setCurrentRow(i);
      return;
    }
  }
}

void TPopupListbox::HandleKey(QKeyEvent* e) {
  const QString text = e->text();
  if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Escape) {
    KeyPress(QChar(e->key() == Qt::Key_Backspace ? 8 : 27));
    return;
  }
  // Printable text goes to the prefix search before the key code is looked at, so the switch below
  // sees only keys that carry none.
  if (!text.isEmpty() && text.at(0).isPrint()) {
    KeyPress(text.at(0));
    return;
  }
  // With nothing selected this is -1, from which both Up and Down lead to row 0. A page moves 7
  // rows so that one stays in view: from row 10, PageUp goes to 3 and PageDown to 17, within the
  // ends of the list.
  int row = currentRow();
  switch (e->key()) {
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = std::min(count() - 1, row + 1); break;
    case Qt::Key_PageUp: row = std::max(0, row - kPickListVisibleItems + 1); break;
    case Qt::Key_PageDown: row = std::min(count() - 1, row + kPickListVisibleItems - 1); break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    default: return;
  }
  if (count() > 0) setCurrentRow(row);
}

// The item is made current first because CloseUp reads the selection. For the left button
// OnMouseUp may already have closed the list through ListMouseUp; the CloseUp here then returns at
// once. A release outside the list closes it without a choice.
void TPopupListbox::MouseUp(Qt::MouseButton button, const QPoint& pt) {
  if (button == Qt::LeftButton) {
    if (QListWidgetItem* it = itemAt(pt)) setCurrentItem(it);
  }
  if (OnMouseUp) OnMouseUp(this, button, {}, pt);
  owner_->CloseUp(rect().contains(pt));
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  // The event counts from the viewport, while the rect() test in MouseUp needs the coordinates of
  // the list itself.
  MouseUp(e->button(), viewport()->mapTo(this, e->position().toPoint()));
}

TPopupCalendar::TPopupCalendar(TTypeGridInplaceEdit* owner, velm::ControlClock* clock)
    : TqenDatePopup(owner, clock), owner_(owner) {
  velm::MakeDropDownWindow(this);
  resize(205, 140);
}

void TPopupCalendar::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& pt) {
  TqenDatePopup::MouseUp(button, shift, pt);
  // Asked only after the base class has handled the release. Should the calendar be closed by
  // then, CloseUp has no further effect.
  if (DateChosen()) owner_->CloseUp(rect().contains(pt));
}

// Editor -----------------------------------------------------------------------------

TTypeGridInplaceEdit::TTypeGridInplaceEdit(TqenTypeStringGrid* grid) : velm::GridInplaceEdit(grid) {
  buttonWidth_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  setMouseTracking(true);  // the cursor turns to an arrow over the button
}

// The cast holds because the constructor accepts no other kind of grid.
TqenTypeStringGrid* TTypeGridInplaceEdit::typedGrid() const { return static_cast<TqenTypeStringGrid*>(Grid()); }

bool TTypeGridInplaceEdit::HasButton() const { return IsButtonStyle(editStyle_); }

QRect TTypeGridInplaceEdit::ButtonRect() const { return QRect(width() - buttonWidth_, 0, buttonWidth_, height()); }

// The style is applied before the base class loads the text, so that read-only state and margins
// already suit the new cell.
void TTypeGridInplaceEdit::UpdateContents() {
  TqenTypeStringGrid* grid = typedGrid();
  const TqenEditStyle style = grid->GetCellType(grid->Col(), grid->Row())->EditStyle;
  UpdateEditStyle(style);
  velm::GridInplaceEdit::UpdateContents();
  // Cuts a longer selection to its first character, so that a typed key replaces one place of the
  // masked date instead of the whole.
  if (style == esDate && selectedText().size() > 1) setSelection(selectionStart(), 1);
}

void TTypeGridInplaceEdit::UpdateEditStyle(TqenEditStyle style) {
  TqenTypeStringGrid* grid = typedGrid();
  // Read from the grid, because UpdateContents calls this before the editor holds the new cell's
  // text.
  const QString editText = grid->GetEditText(grid->Col(), grid->Row());
  // An open drop-down was filled for its own cell: loaded for another cell,
  // the editor closes it taking nothing, as a pick must land in the row it
  // was made in.
  const QPoint cell(grid->Col(), grid->Row());
  if (listVisible_ && (style != editStyle_ || cell != listCell_)) CloseUp(false);
  editStyle_ = style;
  switch (style) {
    case esDate:
      // Made at the first need and then reused; as a child of the editor it is deleted with it.
      if (!calendar_) {
        calendar_ = new TPopupCalendar(this, grid->Clock());
        calendar_->hide();
        calendar_->OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, const QPoint& p) {
          ListMouseUp(s, b, k, p);
        };
      }
      // One editor serves many cells, so the read-only state left by a pick list cell must be
      // undone.
      setReadOnly(false);
      activeList_ = calendar_;
      break;
    case esPickList: {
      if (!pickList_) {
        pickList_ = new TPopupListbox(this, grid->Clock());
        pickList_->hide();
        pickList_->OnMouseUp = [this](QObject* s, Qt::MouseButton b, Qt::KeyboardModifiers k, const QPoint& p) {
          ListMouseUp(s, b, k, p);
        };
      }
      setReadOnly(true);
      activeList_ = pickList_;
      const TqenCellData* cell = grid->GetCellType(grid->Col(), grid->Row());
      if (cell->PickList) {
        pickList_->clear();
        pickList_->addItems(*cell->PickList);
        // Text that is not in the list gives -1 and leaves nothing selected; accepting the list in
        // that state yields an empty value.
        const int match = cell->PickList->indexOf(editText);
        pickList_->setCurrentRow(match);
        if (match < 0) pickList_->clearSelection();
      }
      break;
    }
    default:
      activeList_ = nullptr;
      setReadOnly(false);
  }
  BoundsChanged();
  update();
}

// The right margin keeps the text from running under the button. It depends on editStyle_, so
// UpdateEditStyle calls this after setting the style.
void TTypeGridInplaceEdit::BoundsChanged() { setTextMargins(0, 0, HasButton() ? buttonWidth_ : 0, 0); }

void TTypeGridInplaceEdit::paintEvent(QPaintEvent* e) {
  velm::GridInplaceEdit::paintEvent(e);
  if (!HasButton()) return;
  QPainter p(this);
  const QRect rect = ButtonRect();
  QStyleOptionButton button;
  button.initFrom(this);
  button.rect = rect;
  button.state = (pressed_ ? QStyle::State_Sunken : QStyle::State_Raised) | QStyle::State_Enabled;
  if ((editStyle_ == esDate || editStyle_ == esPickList) && !activeList_) button.state &= ~QStyle::State_Enabled;
  style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &p, this);
  if (editStyle_ == esDate || editStyle_ == esPickList) {
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = rect.adjusted(3, 3, -3, -3).translated(pressed_ ? 1 : 0, pressed_ ? 1 : 0);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    return;
  }
  // Three dots of the ellipsis button.
  const int s = std::max(1, height() / 8);
  // With height 18 and a button 16 wide, s is 2 and c is 7, so the dots start at 3, 7 and 11. A
  // pressed button moves them by one pixel right and down.
  const int c = buttonWidth_ / 2 - 1 + (pressed_ ? 1 : 0);
  for (int dx : {c - 2 * s, c, c + 2 * s}) p.fillRect(QRect(rect.left() + dx, rect.top() + c, s, s), Qt::black);
}

bool TTypeGridInplaceEdit::event(QEvent* e) {
  // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
  // firing a shortcut.
  if (e->type() == QEvent::ShortcutOverride && (editStyle_ == esDate || editStyle_ == esPickList)) {
    // The drop-down keys are ours, not shortcuts'.
    if (velm::IsDropDownKey(*static_cast<QKeyEvent*>(e), listVisible_)) e->accept();
  }
  return velm::GridInplaceEdit::event(e);
}

// The key is passed by reference because keyPressEvent reads it back and treats 0 as used up.
void TTypeGridInplaceEdit::DoDropDownKeys(int& key, Qt::KeyboardModifiers shift) {
  if (velm::DoDropDownKey(key, shift, listVisible_, [this](bool accept) { CloseUp(accept); },
                          [this] { DropDown(); }))
    return;
  if (editStyle_ == esDate && selectedText().size() > 1) setSelection(selectionStart(), 1);
}

void TTypeGridInplaceEdit::keyPressEvent(QKeyEvent* e) {
  if (editStyle_ == esDate || editStyle_ == esPickList) {
    int key = e->key();
    DoDropDownKeys(key, e->modifiers());
    if (key == 0) return;
    // The focus stays in the editor while a drop-down is open, so keys are handed on from here and
    // do not reach the text.
    if (listVisible_) {
      if (activeList_ == pickList_) pickList_->HandleKey(e);
      else if (activeList_ == calendar_) calendar_->KeyDown(e);
      return;
    }
  }
  // Ctrl+Enter does the work of a click on the ellipsis button. The keypad flag is masked out so
  // that Enter on the number pad counts too.
  if (editStyle_ == esEllipsis && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
    typedGrid()->EditButtonClick();
    return;
  }
  const QString text = e->text();
  // Keys without printable text, such as Backspace, pass to the base class. Signs and exponents
  // cannot be typed, though the parsers read them.
  if ((editStyle_ == esNumber || editStyle_ == esMoney) && !text.isEmpty() && text.at(0).isPrint()) {
    const QChar ch = text.at(0);
    const bool allowed = ch.isDigit() || (editStyle_ == esMoney && ch == QLatin1Char('.'));
    // isDigit also accepts digits of other scripts, which the patterns in the parsers do not
    // match.
    if (!allowed || ch.unicode() > 127) return;  // dropped
  }
  velm::GridInplaceEdit::keyPressEvent(e);
}

void TTypeGridInplaceEdit::TrackButton(int x, int y) {
  const bool pressed = ButtonRect().contains(x, y);
  if (pressed == pressed_) return;
  pressed_ = pressed;
  update(ButtonRect());
}

void TTypeGridInplaceEdit::StopTracking() {
  if (!tracking_) return;
  TrackButton(-1, -1);
  tracking_ = false;
}

void TTypeGridInplaceEdit::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const bool onButton = (editStyle_ == esDate || editStyle_ == esPickList || editStyle_ == esEllipsis) &&
                        ButtonRect().contains(pt);
  if (!onButton) {
    velm::GridInplaceEdit::mousePressEvent(e);
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  // A second press on the button closes the open list and takes nothing.
  if (listVisible_) {
    CloseUp(false);
    return;
  }
  // Tracking starts before the list opens, so that a drag with the button held can move on into
  // it. An ellipsis button has no list and acts on release.
  tracking_ = true;
  TrackButton(pt.x(), pt.y());
  if (activeList_) DropDown();
}

void TTypeGridInplaceEdit::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  setCursor(editStyle_ != esSimple && ButtonRect().contains(pt) ? Qt::ArrowCursor : Qt::IBeamCursor);
  QWidget* list = activeList_;
  // Since the press began in the editor, Qt keeps sending it the moves; they are converted through
  // global coordinates and passed to the list.
  if (forwarding_ && list) {
    const QPoint inList = list->mapFromGlobal(mapToGlobal(pt));
    if (list == calendar_) calendar_->MouseMove(e->buttons(), e->modifiers(), inList);
    else if (QListWidgetItem* it = pickList_->itemAt(pickList_->viewport()->mapFrom(pickList_, inList)))
      pickList_->setCurrentItem(it);
    return;
  }
  if (tracking_) {
    TrackButton(pt.x(), pt.y());
    if (listVisible_ && list) {
      const QPoint inList = list->mapFromGlobal(mapToGlobal(pt));
      if (list->rect().contains(inList)) {
        // The drag has reached the list: the button pops up and the list takes over. The calendar
        // also gets a press of its own, to pair with the release forwarded later.
        StopTracking();
        forwarding_ = true;
        if (list == calendar_) calendar_->MouseDown(Qt::LeftButton, e->modifiers(), inList);
        else if (QListWidgetItem* it = pickList_->itemAt(pickList_->viewport()->mapFrom(pickList_, inList)))
          pickList_->setCurrentItem(it);
      }
    }
    return;
  }
  velm::GridInplaceEdit::mouseMoveEvent(e);
}

void TTypeGridInplaceEdit::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (forwarding_ && activeList_) {
    forwarding_ = false;
    const QPoint inList = activeList_->mapFromGlobal(mapToGlobal(pt));
    if (activeList_ == calendar_) calendar_->MouseUp(e->button(), e->modifiers(), inList);
    else pickList_->MouseUp(e->button(), inList);
    return;
  }
  // Saved because StopTracking clears both. The ellipsis button fires only when released over
  // itself, and the base class gets the release only when the press was not the button's.
  const bool wasPressed = pressed_;
  const bool wasTracking = tracking_;
  StopTracking();
  if (e->button() == Qt::LeftButton && editStyle_ == esEllipsis && wasPressed) typedGrid()->EditButtonClick();
  if (!wasTracking) velm::GridInplaceEdit::mouseReleaseEvent(e);
}

void TTypeGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  if (editStyle_ != esSimple && ButtonRect().contains(e->position().toPoint())) return;
  velm::GridInplaceEdit::mouseDoubleClickEvent(e);
}

void TTypeGridInplaceEdit::moveEvent(QMoveEvent* e) {
  velm::GridInplaceEdit::moveEvent(e);
  // The drop-down stays where it was shown: once the grid scrolls the editor
  // away, it would hang under another row.
  CloseUp(false);
}

void TTypeGridInplaceEdit::focusOutEvent(QFocusEvent* e) {
  velm::GridInplaceEdit::focusOutEvent(e);
  // The open list depends on the editor for its keys, so it closes with no choice taken once the
  // focus goes.
  CloseUp(false);
}

void TTypeGridInplaceEdit::DropDown() {
  if (editStyle_ == esDate && calendar_) {
    // Text that is no date only causes a beep; the calendar still opens, on the date it already
    // had.
    if (auto parsed = typedGrid()->DateFormat.Parse(text()))
      calendar_->SetCalendarDate(*parsed);
    else
      QApplication::beep();
    calendar_->move(velm::DropDownPosition(this, calendar_->height()));
    calendar_->show();
  } else if (editStyle_ == esPickList && pickList_ && !listVisible_) {
    pickList_->setFont(font());
    pickList_->setPalette(palette());
    int widest = width();
    const QFontMetrics fm(pickList_->font());
    for (int i = 0; i < pickList_->count(); ++i)
      widest = std::max(widest, fm.horizontalAdvance(pickList_->item(i)->text()) + 8);
    // An empty list has no row 0 and the hint is -1, hence the minimum of 1. Three items give
    // three rows; twenty give eight, and the rest scroll.
    const int rowHeight = std::max(1, pickList_->sizeHintForRow(0));
    const int rows = std::clamp(pickList_->count(), 1, kPickListVisibleItems);
    const int frame = 2 * pickList_->frameWidth();
    pickList_->resize(widest + frame, rows * rowHeight + frame);
    pickList_->move(velm::DropDownPosition(this, pickList_->height()));
    pickList_->show();
  } else {
    return;
  }
  // The watcher's callback is CloseUp(false), so a cancel it reports takes no value.
  cancelWatcher_.Start({this, activeList_});
  listCell_ = QPoint(typedGrid()->Col(), typedGrid()->Row());
  listVisible_ = true;
  update();
  // Brings the focus back to the editor, which routes the keys to the list.
  setFocus();
}

void TTypeGridInplaceEdit::CloseUp(bool accept) {
  // Several paths can close the list for one event, such as ListMouseUp followed by the list's own
  // MouseUp. Only the first has an effect.
  if (!listVisible_) return;
  cancelWatcher_.Stop();
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  forwarding_ = false;
  QString value;
  if (activeList_ == calendar_ && calendar_) {
    value = typedGrid()->DateFormat.Format(calendar_->CalendarDate());
  } else if (activeList_ == pickList_ && pickList_) {
    const QList<QListWidgetItem*> selected = pickList_->selectedItems();
    value = selected.isEmpty() ? QString() : selected.first()->text();
  }
  if (activeList_) activeList_->hide();
  listVisible_ = false;
  update();
  // Comes last, when the list is hidden and listVisible_ is false, so calls that setText sets off
  // find it closed. Only the editor's text changes here; CheckCurrentCell tests the cell when it
  // is left.
  if (accept) setText(value);
}

void TTypeGridInplaceEdit::ListMouseUp(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers,
                                       const QPoint& pt) {
  auto* list = qobject_cast<QWidget*>(sender);
  // A release outside the list closes it without taking the value; other buttons are ignored here.
  if (button == Qt::LeftButton && list) CloseUp(list->rect().contains(pt));
}
