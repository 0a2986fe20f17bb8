/*
 * Draws a scrolling grid of cells with fixed rows and columns, tracks one current cell and edits
 * it through a single line edit laid over it. Mouse and keyboard events pass through MouseDown,
 * KeyDown and their like to MoveCurrent, which asks SelectCell, and then to FocusCell, which
 * scrolls, redraws and takes the editor along. The scroll bar value is the source of topRow_, the
 * first scrolling row shown. The base grid stores no text: it gets and hands over cell contents
 * through virtual methods, and StringGrid adds a sparse store for them.
 */
#include "components/CellGrid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace velm {

// In-place editor ---------------------------------------------------------------

GridInplaceEdit::GridInplaceEdit(CellGrid* grid) : QLineEdit(grid->viewport()), grid_(grid) {
  setFrame(false);
  hide();
  // Each change is written to the grid at once, so closing the editor needs no separate commit.
  // Changes made while loading or while hidden are not written back.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!loading_ && isVisible()) grid_->SetEditText(grid_->Col(), grid_->Row(), text);
  });
}

// Loads the current cell. The old text is cleared before the mask changes, so it is not forced
// into the new mask, and loading_ keeps these steps from being written to the cell. originalText_
// is read back from the edit, so it holds the text as the mask left it.
void GridInplaceEdit::UpdateContents() {
  loading_ = true;
  clear();
  setInputMask(grid_->GetEditMask(grid_->Col(), grid_->Row()));
  setText(grid_->GetEditText(grid_->Col(), grid_->Row()));
  originalText_ = text();
  loading_ = false;
}

void GridInplaceEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  BoundsChanged();
}

void GridInplaceEdit::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Navigation belongs to the grid; Tab leaves the grid, as focus moves.
      grid_->KeyDown(e);
      return;
    case Qt::Key_Escape:
      // The text is restored while the editor is still visible, so that the change handler writes
      // the original back to the cell. Hiding first would leave the edited text stored.
      setText(originalText_);
      grid_->HideEditor();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      grid_->HideEditor();
      return;
    default:
      QLineEdit::keyPressEvent(e);
  }
}

// Grid --------------------------------------------------------------------------

CellGrid::CellGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(false);
  // colWidths_ has exactly colCount_ entries; ColWidths and CellRect index it on that ground.
  colWidths_.assign(colCount_, defaultColWidth_);
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, &CellGrid::onFocusChanged);
}

// Disconnected here because the base destructors still delete child widgets, and a focus change
// then would call into a grid that is already half destroyed.
CellGrid::~CellGrid() { disconnect(focusConnection_); }

// Keeps at least one column, and at least one that is not fixed. With 2 fixed columns and column 4
// current, a count of 2 leaves 1 fixed column and makes column 1 current. SelectCell is not asked,
// since the old cell may no longer exist.
void CellGrid::SetColCount(int n) {
  const int oldCol = col_;
  colCount_ = std::max(1, n);
  colWidths_.resize(colCount_, defaultColWidth_);
  fixedCols_ = std::min(fixedCols_, colCount_ - 1);
  col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
  viewport()->update();
  // An open editor would otherwise go on showing the text of the old cell while writing to the new
  // one.
  if (col_ != oldCol) EditorFollowsCurrent();
}

void CellGrid::SetRowCount(int n) {
  const int oldRow = row_;
  rowCount_ = std::max(1, n);
  fixedRows_ = std::min(fixedRows_, rowCount_ - 1);
  row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
  UpdateScrollRange();
  viewport()->update();
  if (row_ != oldRow) EditorFollowsCurrent();
}

void CellGrid::SetFixedCols(int n) {
  const int oldCol = col_;
  fixedCols_ = std::clamp(n, 0, colCount_ - 1);
  col_ = std::max(col_, fixedCols_);
  viewport()->update();
  if (col_ != oldCol) EditorFollowsCurrent();
}

void CellGrid::SetFixedRows(int n) {
  const int oldRow = row_;
  fixedRows_ = std::clamp(n, 0, rowCount_ - 1);
  row_ = std::max(row_, fixedRows_);
  // The first scrolling row can never be one of the fixed rows.
  topRow_ = std::max(topRow_, fixedRows_);
  UpdateScrollRange();
  viewport()->update();
  if (row_ != oldRow) EditorFollowsCurrent();
}

// Also discards widths set for single columns.
void CellGrid::SetDefaultColWidth(int w) {
  defaultColWidth_ = std::max(0, w);
  colWidths_.assign(colCount_, defaultColWidth_);
  PlaceEditor();
  viewport()->update();
}

void CellGrid::SetDefaultRowHeight(int h) {
  defaultRowHeight_ = std::max(1, h);
  UpdateScrollRange();
  PlaceEditor();
  viewport()->update();
}

int CellGrid::ColWidths(int c) const { return c >= 0 && c < colCount_ ? colWidths_[c] : 0; }

void CellGrid::SetColWidths(int c, int w) {
  if (c < 0 || c >= colCount_) return;
  colWidths_[c] = std::max(0, w);
  PlaceEditor();
  viewport()->update();
}

void CellGrid::SetGridLineWidth(int w) {
  gridLineWidth_ = std::max(0, w);
  viewport()->update();
}

// Counts whole scrolling rows only. A viewport 100 high with rows of 19, lines of 1 and one fixed
// row gives (100 - 20) / 20 = 4. The result is at least 1 even in a tiny viewport, so paging
// always moves.
int CellGrid::VisibleRowCount() const {
  const int step = defaultRowHeight_ + gridLineWidth_;
  const int free = viewport()->height() - fixedRows_ * step;
  return std::max(1, free / step);
}

// The scroll bar counts from the first scrolling row. With 50 rows, 1 fixed and 4 visible, its
// maximum is 49 - 4 = 45, so topRow_ reaches 46 and rows 46 to 49 fill the last page. Needed
// whenever row counts, row height or viewport height change.
void CellGrid::UpdateScrollRange() {
  const int scrollable = rowCount_ - fixedRows_;
  const int maxTop = std::max(0, scrollable - VisibleRowCount());
  verticalScrollBar()->setRange(0, maxTop);
  verticalScrollBar()->setPageStep(VisibleRowCount());
  topRow_ = fixedRows_ + std::min(verticalScrollBar()->value(), maxTop);
}

// Nothing is shifted on screen; the viewport is repainted from the new topRow_ and the editor
// moves with its cell.
void CellGrid::scrollContentsBy(int, int) {
  topRow_ = fixedRows_ + verticalScrollBar()->value();
  PlaceEditor();
  viewport()->update();
}

// Scrolls by the least amount needed. With row 1 on top and 4 visible, going to row 7 makes row 4
// the top one. Setting the scroll bar updates topRow_ through scrollContentsBy. Fixed rows are
// always on screen and need no scrolling.
void CellGrid::MakeCurrentVisible() {
  if (row_ < fixedRows_) return;
  const int visible = VisibleRowCount();
  int top = topRow_;
  if (row_ < top) top = row_;
  else if (row_ >= top + visible) top = row_ - visible + 1;
  if (top != topRow_) verticalScrollBar()->setValue(top - fixedRows_);
}

// Gives the cell in viewport coordinates, without its grid lines, and an empty rectangle for cells
// that do not exist or are scrolled away. With a step of 20, one fixed row and topRow_ 4, row 5
// starts at (1 + 5 - 4) * 20 = 40. Columns are never scrolled, so x simply adds up the widths
// before it.
QRect CellGrid::CellRect(int c, int r) const {
  if (c < 0 || c >= colCount_ || r < 0 || r >= rowCount_) return {};
  if (r >= fixedRows_ && r < topRow_) return {};
  int x = 0;
  for (int i = 0; i < c; ++i) x += colWidths_[i] + gridLineWidth_;
  const int step = defaultRowHeight_ + gridLineWidth_;
  const int y = r < fixedRows_ ? r * step : (fixedRows_ + r - topRow_) * step;
  // A row that is cut off by the lower edge still counts as visible.
  if (y >= viewport()->height() && viewport()->height() > 0) return {};
  return QRect(x, y, colWidths_[c], defaultRowHeight_);
}

bool CellGrid::MouseToCell(const QPoint& pt, int& c, int& r) const {
  c = r = -1;
  if (pt.x() < 0 || pt.y() < 0) return false;
  int x = 0;
  for (int i = 0; i < colCount_; ++i) {
    const int next = x + colWidths_[i] + gridLineWidth_;
    if (pt.x() < next) {
      c = i;
      break;
    }
    x = next;
  }
  const int step = defaultRowHeight_ + gridLineWidth_;
  const int line = pt.y() / step;
  r = line < fixedRows_ ? line : topRow_ + line - fixedRows_;
  if (c < 0 || r >= rowCount_) {
    c = r = -1;
    return false;
  }
  return true;
}

void CellGrid::InvalidateCell(int c, int r) {
  const QRect rect = CellRect(c, r);
  if (!rect.isEmpty()) viewport()->update(rect.adjusted(0, 0, gridLineWidth_, gridLineWidth_ + 1));
}

// Derived grids can refuse a move by returning false.
bool CellGrid::SelectCell(int, int) { return true; }

// Out-of-range targets are clamped, so paging up from row 3 by 4 stops at the first scrolling row.
// Returns true only if the current cell changed.
bool CellGrid::MoveCurrent(int c, int r) {
  c = std::clamp(c, fixedCols_, colCount_ - 1);
  r = std::clamp(r, fixedRows_, rowCount_ - 1);
  if (c == col_ && r == row_) return false;
  if (!SelectCell(c, r)) return false;
  FocusCell(c, r);
  return true;
}

// Moves without asking SelectCell, and unlike MoveCurrent it accepts fixed cells. Click comes
// last, so its receivers find the new cell current and the editor already loaded.
void CellGrid::FocusCell(int c, int r) {
  InvalidateCell(col_, row_);
  col_ = std::clamp(c, 0, colCount_ - 1);
  row_ = std::clamp(r, 0, rowCount_ - 1);
  MakeCurrentVisible();
  InvalidateCell(col_, row_);
  EditorFollowsCurrent();
  Click();
}

void CellGrid::EditorFollowsCurrent() {
  if (!EditorMode()) return;
  if (CanEditShow()) {
    PlaceEditor();
    editor_->UpdateContents();
  } else {
    HideEditor();
  }
}

bool CellGrid::CanEditShow() const { return Editing; }

GridInplaceEdit* CellGrid::CreateEditor() { return new GridInplaceEdit(this); }

// Stays true while the editor is merely scrolled out of view.
bool CellGrid::EditorMode() const { return editor_ && editorShown_; }

void CellGrid::PlaceEditor() {
  if (!editor_ || !editorShown_) return;
  const QRect rect = CellRect(col_, row_);
  // editorShown_ is left set, so the editor comes back when its cell scrolls into view again.
  if (rect.isEmpty()) {
    editor_->hide();
    return;
  }
  editor_->setGeometry(rect);
  editor_->show();
}

void CellGrid::ShowEditor() {
  if (!CanEditShow()) return;
  if (!editor_) editor_ = CreateEditor();
  // The cell is loaded only when the editor opens. Calling this on an open editor just gives it
  // the focus and keeps Escape's original text.
  const bool wasShown = editorShown_;
  editorShown_ = true;
  if (!wasShown) editor_->UpdateContents();
  PlaceEditor();
  editor_->setFocus();
}

void CellGrid::HideEditor() {
  if (!editor_ || !editorShown_) return;
  // Asked before hiding, because hiding a focused widget moves the focus on. The grid takes it
  // back only if the editor had it.
  const bool hadFocus = editor_->hasFocus();
  editorShown_ = false;
  editor_->hide();
  if (hadFocus) setFocus();
}

QString CellGrid::GetEditText(int, int) const { return {}; }
void CellGrid::SetEditText(int, int, const QString&) {}
QString CellGrid::GetEditMask(int, int) const { return {}; }

void CellGrid::Click() { emit clicked(); }

void CellGrid::DoExit() { emit exited(); }

bool CellGrid::ownsWidget(QWidget* w) const {
  return w && (w == this || isAncestorOf(w) || (editor_ && (w == editor_ || editor_->isAncestorOf(w))));
}

// Focus passing between the grid and its editor stays inside and does not count as leaving either.
void CellGrid::onFocusChanged(QWidget* old, QWidget* now) {
  // Focus going to another window (a dialog, another program) is no leaving.
  if (now && ownsWidget(old) && !ownsWidget(now) && now->window() == window()) DoExit();
}

void CellGrid::DrawCell(QPainter&, int, int, const QRect&, bool, bool, bool) {}

void CellGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette pal = palette();
  p.fillRect(viewport()->rect(), pal.color(QPalette::Base));
  // One row beyond the whole ones, to fill a partly visible line at the bottom.
  const int lastVisible = std::min(rowCount_, topRow_ + VisibleRowCount() + 1);
  auto paintRow = [&](int r) {
    for (int c = 0; c < colCount_; ++c) {
      const QRect rect = CellRect(c, r);
      if (rect.isEmpty()) continue;
      const bool fixed = c < fixedCols_ || r < fixedRows_;
      const bool current = c == col_ && r == row_;
      // While the editor is open its cell is not highlighted.
      const bool selected = current && !fixed && !EditorMode();
      p.fillRect(rect, fixed ? pal.color(QPalette::Button)
                             : selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base));
      p.setPen(fixed ? pal.color(QPalette::ButtonText)
                     : selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
      // DrawCell may change the painter freely: the clip keeps it within the cell, and restore
      // undoes its settings before the frame and lines are drawn.
      p.save();
      p.setClipRect(rect);
      DrawCell(p, c, r, rect, selected, current && (hasFocus() || AlwaysShowFocus), fixed);
      p.restore();
      if (selected && DrawFocusSelected && (hasFocus() || AlwaysShowFocus)) {
        QPen pen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine);
        p.setPen(pen);
        // An outline drawn with a one-pixel pen reaches one pixel past the rectangle, hence the
        // smaller size.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
      }
      if (gridLineWidth_ > 0) {
        p.fillRect(QRect(rect.right() + 1, rect.top(), gridLineWidth_, rect.height() + gridLineWidth_),
                   pal.color(QPalette::Mid));
        p.fillRect(QRect(rect.left(), rect.bottom() + 1, rect.width(), gridLineWidth_), pal.color(QPalette::Mid));
      }
    }
  };
  for (int r = 0; r < fixedRows_; ++r) paintRow(r);
  for (int r = topRow_; r < lastVisible; ++r) paintRow(r);
}

// The first press on a cell only makes it current; a press on the cell that is already current
// opens the editor. Presses on fixed cells do nothing and start no drag.
void CellGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pt) {
  if (button != Qt::LeftButton) return;
  int c, r;
  if (!MouseToCell(pt, c, r) || c < fixedCols_ || r < fixedRows_) return;
  const bool wasCurrent = c == col_ && r == row_;
  selecting_ = true;
  if (!wasCurrent) {
    MoveCurrent(c, r);
  } else if (Editing && !EditorMode()) {
    ShowEditor();
  }
}

// Dragging with the left button held carries the current cell along.
void CellGrid::MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, const QPoint& pt) {
  if (!selecting_ || !(buttons & Qt::LeftButton)) return;
  int c, r;
  if (MouseToCell(pt, c, r) && c >= fixedCols_ && r >= fixedRows_) MoveCurrent(c, r);
}

void CellGrid::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint&) {
  if (button == Qt::LeftButton) selecting_ = false;
}

// Called by the grid and, for the vertical keys, by the editor. Left, Right, Home and End are
// ignored while editing, since they belong to the text cursor then.
void CellGrid::KeyDown(QKeyEvent* e) {
  const int visible = VisibleRowCount();
  switch (e->key()) {
    case Qt::Key_Up: MoveCurrent(col_, row_ - 1); break;
    case Qt::Key_Down: MoveCurrent(col_, row_ + 1); break;
    case Qt::Key_Left:
      if (!EditorMode()) MoveCurrent(col_ - 1, row_);
      break;
    case Qt::Key_Right:
      if (!EditorMode()) MoveCurrent(col_ + 1, row_);
      break;
    case Qt::Key_PageUp: MoveCurrent(col_, row_ - visible); break;
    case Qt::Key_PageDown: MoveCurrent(col_, row_ + visible); break;
    case Qt::Key_Home:
      if (!EditorMode()) MoveCurrent(fixedCols_, row_);
      break;
    case Qt::Key_End:
      if (!EditorMode()) MoveCurrent(colCount_ - 1, row_);
      break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (Editing) {
        if (EditorMode()) HideEditor();
        else ShowEditor();
      }
      break;
    default: break;
  }
}

void CellGrid::KeyUp(QKeyEvent*) {}

void CellGrid::KeyPress(QKeyEvent* e) {
  // A character typed on the grid opens the editor, which takes it.
  if (!Editing || EditorMode()) return;
  ShowEditor();
  // ShowEditor may decline when CanEditShow refuses the cell.
  if (EditorMode()) {
    QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
    // With everything selected, the typed character replaces the old text.
    editor_->selectAll();
    QApplication::sendEvent(editor_, &copy);
  }
}

void CellGrid::keyPressEvent(QKeyEvent* e) {
  KeyDown(e);
  const QString text = e->text();
  // Ctrl and Alt combinations are left out, so shortcuts do not start editing.
  const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (printable) KeyPress(e);
  // Keys the grid has no use for (Esc, Enter without editing…) go on to the
  // window, so that a dialog's buttons still answer them.
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      e->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
      e->setAccepted(Editing);
      return;
    default:
      e->setAccepted(printable);
  }
}

void CellGrid::keyReleaseEvent(QKeyEvent* e) {
  // A held key sends repeated releases; KeyUp is called only for the real one.
  if (!e->isAutoRepeat()) KeyUp(e);
  e->accept();
}

void CellGrid::mousePressEvent(QMouseEvent* e) {
  // The focus is taken first, because MouseDown may open the editor, which must keep the focus.
  setFocus(Qt::MouseFocusReason);
  MouseDown(e->button(), e->modifiers(), e->position().toPoint());
}

void CellGrid::mouseMoveEvent(QMouseEvent* e) { MouseMove(e->buttons(), e->modifiers(), e->position().toPoint()); }

void CellGrid::mouseReleaseEvent(QMouseEvent* e) { MouseUp(e->button(), e->modifiers(), e->position().toPoint()); }

void CellGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  if (Editing && e->button() == Qt::LeftButton) ShowEditor();
}

void CellGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The range comes first: it can change topRow_, on which the editor's place depends.
  UpdateScrollRange();
  PlaceEditor();
}

// String grid --------------------------------------------------------------------

StringGrid::StringGrid(QWidget* parent) : CellGrid(parent) {}

// Packs the column into the upper and the row into the lower 32 bits: column 2, row 5 gives 2 *
// 2^32 + 5. The casts keep a negative row from spilling into the column bits.
static quint64 CellKey(int c, int r) { return (quint64(quint32(c)) << 32) | quint32(r); }

QString StringGrid::Cells(int c, int r) const { return cells_.value(CellKey(c, r)); }

// Only non-empty cells are stored, and a missing one reads as empty. The open editor is reloaded
// only if its text differs, so storing what it already shows does not disturb the cursor.
void StringGrid::SetCells(int c, int r, const QString& text) {
  if (text.isEmpty()) cells_.remove(CellKey(c, r));
  else cells_.insert(CellKey(c, r), text);
  InvalidateCell(c, r);
  // A program change of the current cell shows in an open editor too.
  if (EditorMode() && c == Col() && r == Row() && InplaceEditor()->text() != text) InplaceEditor()->UpdateContents();
}

// The text colour is the pen paintEvent has set, so the state flags are not needed.
void StringGrid::DrawCell(QPainter& p, int c, int r, const QRect& rect, bool, bool, bool) {
  p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, Cells(c, r));
}

}  // namespace velm
