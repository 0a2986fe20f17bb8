/*
 * Holds a strip of tabs and works out where each one stands, without drawing anything. Changes to
 * the captions, images or measurements mark the layout stale, and the geometry queries call
 * Layout, which recomputes the slots only then. A slot is a distance along the strip plus a row
 * number; ToClient turns both into a client rectangle for whichever side the strip stands on. A
 * single row that is too long scrolls by whole tabs through first_, while a multi-line strip
 * wraps.
 */
#include "components/TabWindow.h"

#include <algorithm>

namespace velm {

namespace {
constexpr int kTextPadding = 12;  // both sides of a caption together
constexpr int kImageGap = 3;      // between a tab's image and its caption
constexpr int kIconLead = 6;      // from the tab's start to its image
constexpr int kFrame = 2;         // frame of the display area in tab look
}  // namespace

TabWindow::TabWindow(unsigned style) : style_(style) {}

void TabWindow::SetStyle(unsigned style) {
  if (style == style_) return;
  style_ = style;
  Invalidate();
}

// Doubles as the range check of the methods that take an index.
const TabItem* TabWindow::Item(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return &items_[size_t(index)];
}

bool TabWindow::SetItemText(int index, const QString& text) {
  if (!Item(index)) return false;
  items_[size_t(index)].text = text;
  // Makes TabLength measure the new caption at the next layout.
  textWidths_[size_t(index)] = -1;
  Invalidate();
  return true;
}

bool TabWindow::SetItemImage(int index, int image) {
  if (!Item(index)) return false;
  items_[size_t(index)].image = image;
  Invalidate();
  return true;
}

bool TabWindow::SetItemParam(int index, QObject* param) {
  if (!Item(index)) return false;
  items_[size_t(index)].param = param;
  return true;
}

bool TabWindow::HighlightItem(int index, bool on) {
  if (!Item(index)) return false;
  items_[size_t(index)].highlighted = on;
  return true;
}

int TabWindow::InsertItem(int index, const TabItem& item) {
  if (index < 0) return -1;
  index = std::min(index, ItemCount());
  items_.insert(items_.begin() + index, item);
  textWidths_.insert(textWidths_.begin() + index, -1);
  // Keeps the same tab selected: with tab 2 selected, an insertion at 1 makes it tab 3.
  if (curSel_ >= index) ++curSel_;
  // The hot index could now name another tab, so it is cleared.
  hot_ = -1;
  Invalidate();
  return index;
}

bool TabWindow::DeleteItem(int index) {
  if (!Item(index)) return false;
  items_.erase(items_.begin() + index);
  textWidths_.erase(textWidths_.begin() + index);
  if (curSel_ == index)
    curSel_ = -1;
  else if (curSel_ > index)
    --curSel_;
  hot_ = -1;
  Invalidate();
  // Has to follow Invalidate, because MaxFirstVisible lays out again and must see the shorter
  // strip.
  first_ = std::clamp(first_, 0, std::max(0, MaxFirstVisible()));
  return true;
}

void TabWindow::DeleteAllItems() {
  items_.clear();
  textWidths_.clear();
  curSel_ = -1;
  hot_ = -1;
  first_ = 0;
  Invalidate();
}

int TabWindow::SetCurSel(int index) {
  if (index < -1 || index >= ItemCount()) return -1;
  const int previous = curSel_;
  curSel_ = index;
  if (style_ & tcsMultiLine) Invalidate();  // the selected row moves next to the display
  if (index >= 0) EnsureVisible(index);
  return previous;
}

void TabWindow::SetClientSize(int width, int height) {
  if (width == clientW_ && height == clientH_) return;
  clientW_ = width;
  clientH_ = height;
  Invalidate();
  // A longer strip needs less scrolling, so the first tab on view is pulled back to the new limit.
  first_ = std::clamp(first_, 0, std::max(0, MaxFirstVisible()));
}

void TabWindow::SetTextMetrics(int textHeight, TextWidthFn textWidth) {
  textHeight_ = textHeight;
  textWidth_ = std::move(textWidth);
  // Widths measured with the old function no longer hold.
  std::fill(textWidths_.begin(), textWidths_.end(), -1);
  Invalidate();
}

void TabWindow::SetImageSize(int width, int height) {
  imageW_ = width;
  imageH_ = height;
  Invalidate();
}

void TabWindow::SetItemSize(int width, int height) {
  itemW_ = width;
  itemH_ = height;
  Invalidate();
}

int TabWindow::StripLength() const { return Vertical() ? clientH_ : clientW_; }

int TabWindow::TabDepth() const {
  if (itemH_ > 0) return itemH_;
  return std::max(textHeight_, imageH_) + 6;
}

int TabWindow::TabLength(int index) const {
  // Fixed width applies only once an item width is set; otherwise the caption and image decide.
  if ((style_ & tcsFixedWidth) && itemW_ > 0) return itemW_;
  const TabItem& item = items_[size_t(index)];
  int& text = textWidths_[size_t(index)];
  // Without a measuring function a caption counts 7 per character.
  if (text < 0) text = textWidth_ ? textWidth_(item.text) : int(item.text.size()) * 7;
  int length = text + kTextPadding;
  if (imageW_ > 0 && item.image >= 0) length += imageW_ + kImageGap;
  return length;
}

void TabWindow::Layout() const {
  if (!dirty_) return;
  dirty_ = false;
  const int n = ItemCount();
  slots_.assign(size_t(n), Slot{});
  starts_.clear();
  total_ = 0;
  if (n == 0) {
    rows_ = 0;
    return;
  }
  const int gap = ButtonGap();
  if (!(style_ & tcsMultiLine)) {
    starts_.resize(size_t(n));
    int along = 0;
    for (int i = 0; i < n; ++i) {
      const int length = TabLength(i);
      starts_[size_t(i)] = along;
      slots_[size_t(i)] = Slot{along, length, 0};
      along += length + gap;
    }
    // The gap added after the last tab is not part of the row.
    total_ = along - gap;
    rows_ = 1;
    return;
  }
  // Wrap into rows, in item order.
  const int strip = StripLength();
  int along = 0, row = 0;
  for (int i = 0; i < n; ++i) {
    const int length = TabLength(i);
    // The check on along lets a tab longer than the strip take the current empty row instead of
    // leaving that row blank.
    if (along > 0 && along + length > strip) {
      ++row;
      along = 0;
    }
    slots_[size_t(i)] = Slot{along, length, row};
    along += length + gap;
  }
  rows_ = row + 1;
  // Several rows fill the strip's length unless they are ragged.
  if (rows_ > 1 && !(style_ & tcsRaggedRight)) {
    for (int begin = 0; begin < n;) {
      int end = begin;
      while (end < n && slots_[size_t(end)].row == slots_[size_t(begin)].row) ++end;
      const int count = end - begin;
      const Slot& last = slots_[size_t(end - 1)];
      const int extra = strip - (last.along + last.length);
      if (extra > 0) {
        int pos = 0;
        for (int i = begin; i < end; ++i) {
          Slot& s = slots_[size_t(i)];
          // The last tab takes the remainder, so the row ends exactly at the strip's end: 10 spare
          // over three tabs adds 3, 3 and 4.
          s.length += extra / count + (i == end - 1 ? extra % count : 0);
          s.along = pos;
          pos += s.length + gap;
        }
      }
      begin = end;
    }
  }
  // Tabs keep the selected row next to the display; buttons keep their order
  // from the outer edge.
  const int selectedRow = (curSel_ >= 0 && !ButtonLook()) ? slots_[size_t(curSel_)].row : 0;
  // Row 0 is next to the display. With three rows and row 1 selected, tab rows 0, 1, 2 become 2,
  // 0, 1, a rotation that keeps their cyclic order; button rows are simply reversed to 2, 1, 0.
  for (Slot& s : slots_)
    s.row = ButtonLook() ? rows_ - 1 - s.row : (s.row - selectedRow + rows_) % rows_;
}

int TabWindow::RowCount() const {
  Layout();
  return rows_;
}

QRect TabWindow::ToClient(int along, int row, int length, int depth) const {
  const int step = depth + ButtonGap();
  // With three rows of depth 20 and no gap, row 0 lies 40 from the outer edge and row 2 lies on
  // it.
  const int fromOuter = (rows_ - 1 - row) * step;  // distance from the strip's outer edge
  if (!Vertical()) {
    const int y = (style_ & tcsBottom) ? clientH_ - fromOuter - depth : fromOuter;
    return QRect(along, y, length, depth);
  }
  const int x = (style_ & tcsBottom) ? clientW_ - fromOuter - depth : fromOuter;
  return QRect(x, along, depth, length);
}

QRect TabWindow::ItemRect(int index) const {
  if (!Item(index)) return {};
  Layout();
  const Slot& s = slots_[size_t(index)];
  int along = s.along;
  // Scrolling moves the whole row back by the start of the first tab on view, so the tabs before
  // it get negative positions.
  if (!(style_ & tcsMultiLine) && !starts_.empty()) along -= starts_[size_t(std::min(first_, ItemCount() - 1))];
  return ToClient(along, s.row, s.length, TabDepth());
}

bool TabWindow::ArrowsNeeded() const {
  if (style_ & tcsMultiLine) return false;
  Layout();
  return ItemCount() > 0 && total_ > StripLength();
}

QRect TabWindow::ArrowsRect() const {
  if (!ArrowsNeeded()) return {};
  const int depth = TabDepth();
  // Room for two arrows as long as the tab is deep, but no more than the strip has.
  const int length = std::min(2 * depth, StripLength());
  return ToClient(StripLength() - length, 0, length, depth);
}

int TabWindow::MaxFirstVisible() const {
  if (!ArrowsNeeded()) return 0;
  const int visible = StripLength() - std::min(2 * TabDepth(), StripLength());
  const int n = ItemCount();
  // Finds the first tab from which the rest of the row fits beside the arrows. With a total of 300
  // and 200 visible, it is the first tab starting at 100 or later; if even the last tab is too
  // long, that one is the limit.
  for (int k = 0; k < n; ++k)
    if (total_ - starts_[size_t(k)] <= visible) return k;
  return n - 1;
}

int TabWindow::FirstVisible() const { return ArrowsNeeded() ? first_ : 0; }

bool TabWindow::ScrollBy(int delta) {
  // The upper limit is 0 when no arrows are needed, so the row then goes back to its start.
  const int target = std::clamp(first_ + delta, 0, MaxFirstVisible());
  if (target == first_) return false;
  first_ = target;
  return true;
}

void TabWindow::EnsureVisible(int index) {
  if (!Item(index) || !ArrowsNeeded()) return;
  const int visible = StripLength() - std::min(2 * TabDepth(), StripLength());
  // A tab before the view becomes the first one; for a later tab the row advances one tab at a
  // time until its end fits. ArrowsNeeded has already brought slots_ and starts_ up to date.
  if (index < first_) {
    first_ = index;
    return;
  }
  const int maxFirst = MaxFirstVisible();
  while (first_ < maxFirst && slots_[size_t(index)].along + slots_[size_t(index)].length -
                                      starts_[size_t(first_)] > visible)
    ++first_;
}

int TabWindow::HitTest(int x, int y, unsigned* flags) const {
  if (flags) *flags = tchtNowhere;
  const int n = ItemCount();
  if (n == 0) return -1;
  const QPoint p(x, y);
  const bool arrows = ArrowsNeeded();
  const QRect arrowsRect = ArrowsRect();
  // The arrows lie over the tabs, so a point on them hits none.
  if (arrows && arrowsRect.contains(p)) return -1;
  const int visibleEnd = arrows ? StripLength() - (Vertical() ? arrowsRect.height() : arrowsRect.width())
                                : StripLength();
  for (int i = arrows ? first_ : 0; i < n; ++i) {
    const QRect r = ItemRect(i);
    const int start = Vertical() ? r.top() : r.left();
    // A tab partly under the arrows can still be hit on its free part; one that starts beyond that
    // is not on view.
    if (arrows && start >= visibleEnd) break;
    if (!r.contains(p)) continue;
    if (flags) {
      if (style_ & tcsOwnerDrawFixed) {
        *flags = tchtOnItem;
      } else {
        const int into = Vertical() ? y - r.top() : x - r.left();
        // The lead before the image counts as icon too: an image 16 wide claims the first 22 of
        // the tab.
        const bool onIcon = imageW_ > 0 && items_[size_t(i)].image >= 0 && into < kIconLead + imageW_;
        *flags = onIcon ? tchtOnItemIcon : tchtOnItemLabel;
      }
    }
    return i;
  }
  return -1;
}

QRect TabWindow::DisplayRect() const {
  Layout();
  QRect r(0, 0, clientW_, clientH_);
  const int strip = rows_ == 0 ? 0 : rows_ * (TabDepth() + ButtonGap());
  const bool opposite = style_ & tcsBottom;
  if (!Vertical()) {
    if (opposite)
      r.setBottom(r.bottom() - strip);
    else
      r.setTop(r.top() + strip);
  } else {
    if (opposite)
      r.setRight(r.right() - strip);
    else
      r.setLeft(r.left() + strip);
  }
  if (!ButtonLook()) r.adjust(kFrame, kFrame, -kFrame, -kFrame);
  // A client area smaller than the rows and the frame gives an empty size, not a negative one.
  if (r.width() < 0) r.setWidth(0);
  if (r.height() < 0) r.setHeight(0);
  return r;
}

}  // namespace velm
