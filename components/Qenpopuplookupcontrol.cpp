/*
 * Shows the rows of a lookup source in a borderless drop-down window and writes the chosen
 * record's text into a line edit that keeps the focus. The link object passes the source's signals
 * on; they end in ListLinkDataChanged, which copies the current row and row count that painting,
 * scrolling and hit testing rely on. Keys, mouse and scroll bar don't change those copies
 * themselves: they move the source's current record, and SelectCurrent then writes the edit for
 * keys and mouse. Heights snap to whole text rows plus the bottom band, and resizeEvent derives
 * the row count from the result.
 */
#include "components/Qenpopuplookupcontrol.h"

#include "components/DropDownWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace {
constexpr int kBorder = 1;  // the window's border, each side
// Limits sizing with the mouse only, for width and height alike; SetBounds and SetRowCount can go
// below it.
constexpr int kMinTrackSize = 100;
}  // namespace

// Height of the band under the list, which holds the close button and size grip: the larger of the
// two style metrics plus one pixel for the line along its top. With a scroll bar extent of 16 and
// a title button of 19 this gives max(18, 19) + 1 = 20. A null widget falls back to the
// application's style.
int qenDropDownNCHeight(const QWidget* w) {
  const QStyle* style = w ? w->style() : QApplication::style();
  const int scroll = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
  const int caption = style->pixelMetric(QStyle::PM_TitleBarButtonSize, nullptr, w);
  return std::max(scroll + 2, caption) + 1;
}

Qt::Corner GetHitTestByCorner(TqenCorner corner) {
  switch (corner) {
    case coTopLeft: return Qt::TopLeftCorner;
    case coTopRight: return Qt::TopRightCorner;
    case coBottomLeft: return Qt::BottomLeftCorner;
    default: return Qt::BottomRightCorner;
  }
}

TqenCorner GetCornerForRects(const QRect& a, const QRect& b) {
  // Edges as the window manager counts them: right and bottom outside.
  const bool bottom = a.y() + a.height() < b.y() + b.height();
  const bool right = a.x() < b.x() + b.width();
  if (bottom && right) return coBottomRight;
  if (bottom) return coBottomLeft;
  if (right) return coTopRight;
  return coTopLeft;
}

namespace velm {

// Rounds the height down to whole rows, with at least one row. With ncHeight 20, textHeight 16 and
// a height of 200, extra is 22, rows is 178 / 16 = 11 and the height becomes 198. A height that
// already fits comes back unchanged, which lets resizeEvent compare the result with its input to
// see whether anything is left to correct.
QRect SnapToRows(const QRect& proposed, int anchorY, int ncHeight, int textHeight) {
  if (textHeight <= 0) return proposed;
  const int extra = ncHeight + 2;
  const int rows = std::max(1, (proposed.height() - extra) / textHeight);
  const int height = rows * textHeight + extra;
  QRect r = proposed;
  // A window reaching below the anchor keeps its top and gives way at the bottom. One that ends at
  // or above the anchor keeps its bottom edge, so the top moves: y 100 with height 200 becomes y
  // 102 with height 198. An empty height in that second case stays as it is.
  if (r.y() + r.height() > anchorY) {
    r.setHeight(height);
  } else if (r.height() != 0) {
    r.moveTop(r.y() + r.height() - height);
    r.setHeight(height);
  }
  return r;
}

// Milliseconds until the next scroll step, shorter the further the pointer is outside the list:
// 185 at distance 1, 5 at 13, and 0 from 14 on, where the formula would turn negative.
int AutoScrollInterval(int distance) { return std::max(200 - 15 * distance, 0); }

// Translates a key into a distance for MoveBy, or into kToFirst or kToLast, which callers must
// test for before using the result as a distance. A page is one row less than the list shows, so
// with 7 rows Page Down gives 6. Zero means the key does not move the list.
int LookupKeyMove(int key, int rowCount) {
  switch (key) {
    case Qt::Key_PageUp: return 1 - rowCount;
    case Qt::Key_PageDown: return rowCount - 1;
    case Qt::Key_End: return kToLast;
    case Qt::Key_Home: return kToFirst;
    case Qt::Key_Left:
    case Qt::Key_Up: return -1;
    case Qt::Key_Right:
    case Qt::Key_Down: return 1;
    default: return 0;
  }
}

}  // namespace velm

TqenPopupLookupControl::TqenPopupLookupControl(QWidget* owner, velm::ControlClock* clock)
    : QWidget(owner), clock_(clock ? clock : &velm::ControlClock::system()) {
  // A top-level tool window over everything, shown without taking the focus.
  velm::MakeDropDownWindow(this);
  setMouseTracking(true);
  link_ = new TqenPopupLookupLink(this);
  timer_ = clock_->createTimer([this] { TimerScroll(); });
  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  // Clicking the bar must not take the focus from the edit, because eventFilter closes the list
  // when that happens.
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  connect(scrollBar_, &QScrollBar::actionTriggered, this, &TqenPopupLookupControl::ScrollAction);
  connect(scrollBar_, &QScrollBar::sliderReleased, this, &TqenPopupLookupControl::ThumbReleased);
  // Comes last because the resize it asks for is handled in resizeEvent, which uses both the link
  // and the scroll bar.
  SetRowCount(rowCount_);
}

TqenPopupLookupControl::~TqenPopupLookupControl() {
  // No timer may fire into a control that is going away.
  StopTracking();
  timer_.reset();
  // The link's handlers do nothing without an owner, so the owner is cleared before the source is
  // taken away and the link deleted.
  link_->ClearOwner();
  link_->SetDataSource(nullptr);
  delete link_;
  if (watchedEdit_) watchedEdit_->removeEventFilter(this);
}

// SetDataSource only rewires the link and does not call back into the control, so the fields and
// rows are refreshed here. The fields go first, since ListLinkDataChanged depends on the
// listActive_ they set.
void TqenPopupLookupControl::SetListSource(velm::LookupSource* source) {
  link_->SetDataSource(source);
  UpdateListFields();
  ListLinkDataChanged();
}

void TqenPopupLookupLink::SetDataSource(velm::LookupSource* source) {
  // Old connections go first, so setting the same source twice does not deliver each signal twice.
  for (const auto& c : connections_) disconnect(c);
  connections_.clear();
  Source = source;
  Reset();
  if (!source) return;
  connections_ << connect(source, &velm::LookupSource::activeChanged, this, &TqenPopupLookupLink::ActiveChanged);
  connections_ << connect(source, &velm::LookupSource::layoutChanged, this, &TqenPopupLookupLink::LayoutChanged);
  connections_ << connect(source, &velm::LookupSource::dataSetChanged, this, &TqenPopupLookupLink::DataSetChanged);
  connections_ << connect(source, &velm::LookupSource::scrolled, this, &TqenPopupLookupLink::DataSetScrolled);
  // A source going away leaves the list without one.
  connections_ << connect(source, &QObject::destroyed, this, [this] {
    connections_.clear();
    // Cleared before ActiveChanged runs, so that the refresh it starts finds no source and empties
    // the list.
    Source = nullptr;
    ActiveChanged();
  });
}

void TqenPopupLookupLink::ActiveChanged() {
  if (!owner_) return;
  Reset();
  owner_->UpdateListFields();
  owner_->ListLinkDataChanged();
}

// The control keeps its fields as positions in the source's field list, which a new layout can
// shift, so the names are looked up again before the rows are read.
void TqenPopupLookupLink::LayoutChanged() {
  if (!owner_) return;
  owner_->UpdateListFields();
  owner_->ListLinkDataChanged();
}

void TqenPopupLookupLink::DataSetChanged() {
  if (owner_) owner_->ListLinkDataChanged();
}

void TqenPopupLookupLink::DataSetScrolled() {
  if (owner_) owner_->ListLinkDataChanged();
}

void TqenPopupLookupControl::SetListFieldName(const QString& name) {
  if (name == listFieldName_) return;
  listFieldName_ = name;
  UpdateListFields();
  ListLinkDataChanged();
}

// Turns the semicolon-separated names into indexes into Fields(), ignoring case and surrounding
// blanks. With fields Code, Name, City the text "name; City" gives 1 and 2, in the order they are
// shown. listActive_ ends up true only with at least one field found, and other methods rely on
// that when they take the first entry.
void TqenPopupLookupControl::UpdateListFields() {
  listFields_.clear();
  listActive_ = false;
  // Without the highlight the next Down shows the current record again instead of moving on.
  highlight_ = false;
  if (!link_->Active()) return;
  const QList<velm::LookupField> fields = link_->Source->Fields();
  for (const QString& part : listFieldName_.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    auto it = std::find_if(fields.begin(), fields.end(),
                           [&](const velm::LookupField& f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == fields.end()) {
      listFields_.clear();  // one unknown name leaves the list empty
      return;
    }
    listFields_ << int(it - fields.begin());
  }
  listActive_ = !listFields_.isEmpty();
}

int TqenPopupLookupControl::GetTextHeight() const { return fontMetrics().height(); }

// The area of the rows: inside the border, above the band and left of the scroll bar if there is
// one. A 200 by 220 window with a band of 20 and a bar of 16 leaves 182 by 198. isHidden asks for
// the bar's own state, so the width is also right while the window itself is not on screen.
QRect TqenPopupLookupControl::ListRect() const {
  const int bandHeight = qenDropDownNCHeight(this);
  const int bar = scrollBar_->isHidden() ? 0 : scrollBar_->width();
  return QRect(kBorder, kBorder, std::max(0, width() - 2 * kBorder - bar),
               std::max(0, height() - 2 * kBorder - bandHeight));
}

QRect TqenPopupLookupControl::SizeGripRect() const {
  const int bandHeight = qenDropDownNCHeight(this);
  const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The extra pixel skips the line painted along the top of the band.
  const int bandTop = height() - kBorder - bandHeight + 1;
  return QRect(width() - kBorder - w, bandTop, w, bandHeight - 1);
}

QRect TqenPopupLookupControl::CloseButtonRect() const {
  const int bandHeight = qenDropDownNCHeight(this);
  const int bandTop = height() - kBorder - bandHeight + 1;
  // A square with one free pixel above and below it under the band's line: a band of 20 gives a
  // side of 17.
  const int size = bandHeight - 3;
  return QRect(kBorder + 1, bandTop + 1, size, size);
}

// Only asks for a height, with n held to 1 to 100. rowCount_ is not written here; resizeEvent
// works it out from the height that results.
void TqenPopupLookupControl::SetRowCount(int n) {
  n = std::clamp(n, 1, 100);
  const int t = GetTextHeight();
  resize(width(), n * t + 2);
}

void TqenPopupLookupControl::SetBounds(const QRect& r) {
  setGeometry(velm::SnapToRows(r, AnchorY, qenDropDownNCHeight(this), GetTextHeight()));
}

void TqenPopupLookupControl::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Corrects a size that did not come through SetBounds, such as one set by resize. The flag lets
  // the resize event caused by this setGeometry go straight on to the layout below instead of
  // snapping again.
  if (!snapping_) {
    const QRect snapped = velm::SnapToRows(geometry(), AnchorY, qenDropDownNCHeight(this), GetTextHeight());
    if (snapped != geometry()) {
      snapping_ = true;
      setGeometry(snapped);
      snapping_ = false;
      return;
    }
  }
  const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const QRect list(kBorder, kBorder, width() - 2 * kBorder, height() - 2 * kBorder - qenDropDownNCHeight(this));
  // Placed even while hidden, so that UpdateScrollBar only has to show it. QRect::right() is the
  // last column inside, hence the + 1.
  scrollBar_->setGeometry(list.right() + 1 - sbw, list.top(), sbw, std::max(0, list.height()));
  const int t = GetTextHeight();
  if (t <= 0) return;
  // A snapped window of height 198 with a band of 20 leaves 176 pixels, or 11 rows of 16. The
  // link's buffer must hold as many records as there are rows, so a change there means reading the
  // rows again.
  rowCount_ = std::max(1, ListRect().height() / t);
  if (rowCount_ != link_->BufferCount()) {
    link_->SetBufferCount(rowCount_);
    ListLinkDataChanged();
  }
}

// Refreshes the copies of the link's state. recordIndex_ is the current record's row within the
// visible rows, not its number in the source, and recordCount_ is how many rows are filled. The
// link is synchronised first because both values are read from it.
void TqenPopupLookupControl::ListLinkDataChanged() {
  link_->Sync();
  if (listActive_) {
    recordIndex_ = link_->ActiveRecord();
    recordCount_ = link_->RecordCount();
  } else {
    recordIndex_ = recordCount_ = 0;
  }
  UpdateScrollBar();
  update();
}

void TqenPopupLookupControl::UpdateScrollBar() {
  if (!link_->Active()) return;
  velm::LookupSource* src = link_->Source;
  const QSignalBlocker block(scrollBar_);
  // As a window's own scroll bar: shown only while there is something to scroll.
  const bool needed = !src->IsSequenced() || src->RecordCount() > rowCount_;
  // Equal values mean the bar's state is the opposite of what is needed. Showing or hiding it
  // changes the width of ListRect, so the rows are repainted.
  if (needed == scrollBar_->isHidden()) {
    scrollBar_->setVisible(needed);
    update();
  }
  if (src->IsSequenced()) {
    scrollBar_->setPageStep(rowCount_);
    // RecNo counts from 0 and the bar from 1, so record 0 of 250 stands at 1 in a range of 1 to
    // 250. An empty source still gets the valid range 1 to 1.
    scrollBar_->setRange(1, std::max(1, src->RecordCount()));
    scrollBar_->setValue(src->RecNo() + 1);
  } else {
    scrollBar_->setPageStep(1);
    // Without usable record numbers the bar has just five positions: 0 at the first record, 4 at
    // the last and 2 anywhere between. ThumbReleased reads 1 and 3 as one page up or down.
    scrollBar_->setRange(0, 4);
    const int cur = src->RecNo();
    scrollBar_->setValue(cur <= 0 ? 0 : cur >= src->RecordCount() - 1 ? 4 : 2);
  }
}

// MoveBy counts from the current record, while a scroll step is meant from the edge of the visible
// rows, so recordIndex_ is taken out of each distance. With 7 rows and the current record in row
// 3, a step up is -4, to the row just above the first, and a step down is 4, to the row just below
// the last. The page moves are -9 and 9, which reach 6 rows beyond the first and the last row.
void TqenPopupLookupControl::ScrollAction(int action) {
  if (!link_->Active()) return;
  velm::LookupSource* src = link_->Source;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: src->MoveBy(-recordIndex_ - 1); break;
    case QAbstractSlider::SliderSingleStepAdd: src->MoveBy(recordCount_ - recordIndex_); break;
    case QAbstractSlider::SliderPageStepSub: src->MoveBy(1 - recordIndex_ - recordCount_); break;
    case QAbstractSlider::SliderPageStepAdd: src->MoveBy(2 * recordCount_ - recordIndex_ - 2); break;
    case QAbstractSlider::SliderToMinimum: src->First(); break;
    case QAbstractSlider::SliderToMaximum: src->Last(); break;
    default: break;  // thumb tracking does nothing
  }
  UpdateScrollBar();
}

void TqenPopupLookupControl::ThumbReleased() {
  if (!link_->Active()) return;
  velm::LookupSource* src = link_->Source;
  const int pos = scrollBar_->sliderPosition();
  if (src->IsSequenced()) {
    if (pos <= 1) src->First();
    else if (pos >= src->RecordCount()) src->Last();
    else src->MoveBy(pos - 1 - src->RecNo());
  } else if (pos == 0) {
    src->First();
  } else if (pos == 1) {
    ScrollAction(QAbstractSlider::SliderPageStepSub);
  } else if (pos == 3) {
    ScrollAction(QAbstractSlider::SliderPageStepAdd);
  } else if (pos == 4) {
    src->Last();
  }
  UpdateScrollBar();
}

void TqenPopupLookupControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette pal = palette();
  p.setPen(pal.color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect list = ListRect();
  const int t = GetTextHeight();
  if (!listActive_ || t <= 0) {
    p.fillRect(list, Color);
  } else {
    const int u = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
    // Keeps the column lines visible when the list's background is itself the button colour.
    const QColor separator = Color == pal.color(QPalette::Button) ? pal.color(QPalette::Dark) : pal.color(QPalette::Button);
    const QList<velm::LookupField> fields = link_->Source->Fields();
    for (int i = 0; i < rowCount_; ++i) {
      const QRect row(list.left(), list.top() + i * t, list.width(), t);
      if (row.top() >= list.bottom() + 1) break;
      const bool selected = i < recordCount_ && i == recordIndex_ && highlight_;
      p.fillRect(row, selected ? pal.color(QPalette::Highlight) : Color);
      // Rows after the last record get the background only.
      if (i >= recordCount_) continue;
      const int record = link_->FirstRecord() + i;
      int left = row.left();
      for (int j = 0; j < listFields_.size(); ++j) {
        const velm::LookupField& f = fields[listFields_[j]];
        const bool last = j == listFields_.size() - 1;
        // The last column takes what is left of the row; the others are sized by their display
        // width in digits. With a digit 7 pixels wide, a display width of 10 gives 74 pixels, then
        // one for the separator, and the next column starts 75 pixels further on.
        const int width = last ? row.right() + 1 - left : u * f.displayWidth + 4;
        const QRect cell(left, row.top(), width, t);
        p.setPen(selected ? pal.color(QPalette::HighlightedText) : QColor(Qt::black));
        p.drawText(cell.adjusted(2, 0, -3, 0), int(f.alignment) | Qt::AlignVCenter,
                   link_->Source->DisplayText(record, listFields_[j]));
        if (last) break;
        p.setPen(separator);
        p.drawLine(cell.right() + 1, cell.top(), cell.right() + 1, cell.bottom());
        left = cell.right() + 2;
        if (left >= row.right() + 1) break;
      }
      if (selected) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = row;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
      }
    }
    const int below = list.top() + rowCount_ * t;
    // Covers the strip left when the list height is not a whole number of rows.
    if (below <= list.bottom()) p.fillRect(QRect(list.left(), below, list.width(), list.bottom() + 1 - below), Color);
  }
  // The band: a line, the close button and the size grip.
  const int bandHeight = qenDropDownNCHeight(this);
  const QRect band(kBorder, height() - kBorder - bandHeight, width() - 2 * kBorder, bandHeight);
  p.fillRect(band, pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::WindowText));
  p.drawLine(band.left(), band.top(), band.right(), band.top());
  const QRect close = CloseButtonRect();
  // The frame appears while the button is hot or held. It looks sunken only when both are true, so
  // dragging off a held button shows it raised, and dragging back presses it again.
  if (closeHot_ || closePressed_) {
    QStyleOptionButton b;
    b.initFrom(this);
    b.rect = close;
    b.state = QStyle::State_Enabled | (closeHot_ && closePressed_ ? QStyle::State_Sunken : QStyle::State_Raised);
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &b, &p, this);
  }
  const int shift = closeHot_ && closePressed_ ? 1 : 0;
  const QRect glyph = close.adjusted(4 + shift, 4 + shift, -4 + shift, -4 + shift);
  p.setPen(QPen(pal.color(QPalette::ButtonText), 1.5));
  p.drawLine(glyph.topLeft(), glyph.bottomRight());
  p.drawLine(glyph.topRight(), glyph.bottomLeft());
  QStyleOptionSizeGrip grip;
  grip.initFrom(this);
  grip.rect = SizeGripRect();
  grip.corner = Qt::BottomRightCorner;
  style()->drawControl(QStyle::CE_SizeGrip, &grip, &p, this);
}

// Writes the first list field of the current record into the edit and selects all of it. Without
// an edit, an active list or a current record the edit stays as it is.
void TqenPopupLookupControl::SelectCurrent() {
  if (!EditHandle || !listActive_ || !link_->Active() || link_->Source->RecNo() < 0) return;
  const QString text = link_->Source->DisplayText(link_->Source->RecNo(), listFields_.first());
  EditHandle->setText(text);
  EditHandle->setSelection(0, int(text.size()));
}

void TqenPopupLookupControl::SelectItemAt(int, int y) {
  const int t = GetTextHeight();
  if (t <= 0 || !listActive_) return;
  const QRect list = ListRect();
  // Positions outside the list count as its first or last pixel row, so dragging beyond an edge
  // picks the nearest row. With rows of 16, y 83 is row 5, and with the current record in row 2
  // the source moves by 3.
  y = std::clamp(y - list.top(), 0, std::max(0, list.height() - 1));
  const int row = y / t;
  link_->Source->MoveBy(row - recordIndex_);
  SelectCurrent();
}

void TqenPopupLookupControl::KeyDown(int key, Qt::KeyboardModifiers) {
  if (!listActive_) return;
  const int move = velm::LookupKeyMove(key, rowCount_);
  if (move == 0) return;
  if (move == 1 && !highlight_) {
    // The first Down shows and writes the current record without moving.
    highlight_ = true;
    SelectCurrent();
    update();
    return;
  }
  highlight_ = true;
  // These two are markers rather than distances and must be sorted out before MoveBy.
  if (move == velm::kToFirst) link_->Source->First();
  else if (move == velm::kToLast) link_->Source->Last();
  else link_->Source->MoveBy(move);
  SelectCurrent();
  update();
}

void TqenPopupLookupControl::keyPressEvent(QKeyEvent* e) { KeyDown(e->key(), e->modifiers()); }

void TqenPopupLookupControl::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() != Qt::LeftButton) return;
  if (CloseButtonRect().contains(pt)) {
    closeHot_ = closePressed_ = true;
    update();
    return;
  }
  if (SizeGripRect().contains(pt)) {
    sizing_ = true;
    // Kept in global coordinates, because resizing can move the window's top and local positions
    // would shift with it.
    sizingStart_ = e->globalPosition().toPoint();
    sizingGeometry_ = geometry();
    return;
  }
  if (!ListRect().contains(pt)) return;
  tracking_ = true;
  SelectItemAt(pt.x(), pt.y());
}

// Qt sends this event in place of the second press. Anywhere but on the current row it is
// therefore handled as an ordinary press, or fast clicks on different rows would be lost.
void TqenPopupLookupControl::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int t = GetTextHeight();
  if (e->button() == Qt::LeftButton && t > 0 && ListRect().contains(pt) &&
      (pt.y() - ListRect().top()) / t == recordIndex_) {
    if (OnDblClick) OnDblClick(this);
    return;
  }
  mousePressEvent(e);
}

void TqenPopupLookupControl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (sizing_) {
    const QPoint delta = e->globalPosition().toPoint() - sizingStart_;
    // Each move starts from the geometry at the press, so the rounding to rows does not add up
    // during the drag.
    QRect r = sizingGeometry_;
    r.setWidth(std::max(kMinTrackSize, sizingGeometry_.width() + delta.x()));
    r.setHeight(std::max(kMinTrackSize, sizingGeometry_.height() + delta.y()));
    // Whole rows, and never below the smallest size: round up by a row there.
    QRect snapped = velm::SnapToRows(r, AnchorY, qenDropDownNCHeight(this), GetTextHeight());
    // Snapping loses less than one row, so one more row is enough. With rows of 16 and a band of
    // 20, a height of 100 snaps to 86; 116 snaps to 102.
    if (snapped.height() < kMinTrackSize) {
      r.setHeight(r.height() + GetTextHeight());
      snapped = velm::SnapToRows(r, AnchorY, qenDropDownNCHeight(this), GetTextHeight());
    }
    setGeometry(snapped);
    return;
  }
  // With the left button down the close button reacts only if the press began on it, not when a
  // row drag passes over it.
  const bool hot = CloseButtonRect().contains(pt) && (closePressed_ || !(e->buttons() & Qt::LeftButton));
  if (hot != closeHot_) {
    closeHot_ = hot;
    update();
  }
  if (tracking_) {
    SelectItemAt(pt.x(), pt.y());
    // Not clamped, unlike the position in SelectItemAt: TimerScroll needs to know how far outside
    // the list the pointer is. It is called directly so that scrolling starts with the move
    // itself.
    lastMouseY_ = pt.y() - ListRect().top();
    TimerScroll();
  }
}

void TqenPopupLookupControl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (sizing_) {
    sizing_ = false;
    return;
  }
  if (closePressed_) {
    closePressed_ = false;
    // Only a release over the button closes the list; dragging away first cancels the click.
    if (CloseButtonRect().contains(pt)) HideList();
    else update();
    return;
  }
  if (!tracking_) {
    if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), pt);
    return;
  }
  // Ends the automatic scrolling before the final pick, and the pick comes before HideList so that
  // the edit already holds the chosen text.
  StopTracking();
  SelectItemAt(pt.x(), pt.y());
  if (!EditHandle) return;
  const int t = GetTextHeight();
  if (t <= 0) return;
  const QRect list = ListRect();
  const int row = std::clamp(pt.y() - list.top(), 0, std::max(0, list.height() - 1)) / t;
  // A release below the last record leaves the list shown.
  if (row < link_->RecordCount()) {
    HideList();
    if (OnMouseUp) OnMouseUp(this, e->button(), e->modifiers(), pt);
  }
}

void TqenPopupLookupControl::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  if (closeHot_) {
    closeHot_ = false;
    update();
  }
}

// Moves one record towards the pointer and sets the timer for the next step; back inside the list
// it stops. In a list 176 high, a pointer at 180 has distance 5 and the next step follows after
// 125 ms. The + 1 below the list makes the first pixel outside count as 1, as it does above.
void TqenPopupLookupControl::TimerScroll() {
  if (!listActive_) {
    StopTimer();
    return;
  }
  const int height = ListRect().height();
  int direction = 0, distance = 0;
  if (lastMouseY_ < 0) {
    direction = -1;
    distance = -lastMouseY_;
  } else if (lastMouseY_ >= height) {
    direction = 1;
    distance = lastMouseY_ - height + 1;
  } else {
    StopTimer();
    return;
  }
  if (link_->Source->MoveBy(direction) != 0) SelectCurrent();
  timer_->start(velm::AutoScrollInterval(distance));
}

void TqenPopupLookupControl::StopTimer() { timer_->stop(); }

void TqenPopupLookupControl::StopTracking() {
  // The timer runs only during a row drag, so there is nothing to stop otherwise.
  if (!tracking_) return;
  StopTimer();
  tracking_ = false;
}

void TqenPopupLookupControl::HideList() {
  StopTracking();
  hide();
}

// Clears the mouse state here rather than in HideList, since the window can also be hidden by
// other means and must not reappear in the middle of a drag or with a pressed button.
void TqenPopupLookupControl::hideEvent(QHideEvent* e) {
  cancelWatcher_.Stop();
  StopTracking();
  closeHot_ = closePressed_ = sizing_ = false;
  QWidget::hideEvent(e);
}

// Moves the event filter to another edit, so that at most one is watched. Null just ends the
// watching.
void TqenPopupLookupControl::WatchEdit(QLineEdit* edit) {
  if (watchedEdit_ == edit) return;
  if (watchedEdit_) watchedEdit_->removeEventFilter(this);
  watchedEdit_ = edit;
  if (edit) edit->installEventFilter(this);
}

bool TqenPopupLookupControl::eventFilter(QObject* watched, QEvent* e) {
  // The edit losing the focus closes the list (the list never holds it).
  if (watched == watchedEdit_ && e->type() == QEvent::FocusOut && isVisible()) HideList();
  // The edit still has to handle its own events, so none is held back.
  return false;
}

void TqenPopupLookupControl::showEvent(QShowEvent* e) {
  WatchEdit(EditHandle);
  cancelWatcher_.Start({this, EditHandle.data()});
  QWidget::showEvent(e);
}

// Takes up an EditHandle that was changed since the list was shown, then reads the rows again.
void TqenPopupLookupControl::RefreshList() {
  WatchEdit(EditHandle);
  ListLinkDataChanged();
}
