#pragma once
// The tab window under the tab control: the one place where the tabs live
// (caption, image, attached object, highlight), the selection, the style
// bits and the geometry of the tab rows. It has no widget of its own: the
// control paints what it lays out and feeds it the mouse, and throws it away
// and builds a new one when a style change needs a new window.
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace velm {

// Style bits, with the values the control composes (see the control's
// window creation).
enum TabStyleBit : unsigned {
  tcsScrollOpposite = 0x1,
  tcsBottom = 0x2,  // with tcsVertical: the strip stands on the right
  tcsMultiSelect = 0x4,
  tcsFlatButtons = 0x8,
  tcsHotTrack = 0x40,
  tcsVertical = 0x80,
  tcsButtons = 0x100,
  tcsMultiLine = 0x200,
  tcsFixedWidth = 0x400,
  tcsRaggedRight = 0x800,
  tcsOwnerDrawFixed = 0x2000,
  tcsFocusNever = 0x8000,
};

// Hit-test flags of the tab window.
enum TabHitFlag : unsigned { tchtNowhere = 1, tchtOnItemIcon = 2, tchtOnItemLabel = 4, tchtOnItem = 6 };

struct TabItem {
  QString text;
  int image = -1;
  QObject* param = nullptr;
  bool highlighted = false;
};

class TabWindow {
 public:
  using TextWidthFn = std::function<int(const QString&)>;

  explicit TabWindow(unsigned style = 0);

  unsigned Style() const { return style_; }
  // Only bits that can change on a live window (ragged right) are expected here.
  void SetStyle(unsigned style);

  int ItemCount() const { return int(items_.size()); }
  const TabItem* Item(int index) const;  // null outside the items
  bool SetItemText(int index, const QString& text);
  bool SetItemImage(int index, int image);
  bool SetItemParam(int index, QObject* param);
  bool HighlightItem(int index, bool on);
  // Past the end appends; a negative index fails with -1. Returns the new index.
  int InsertItem(int index, const TabItem& item);
  bool DeleteItem(int index);
  void DeleteAllItems();

  int CurSel() const { return curSel_; }
  // Selects index (-1 clears) without notifications; returns the previous
  // selection, or -1 and no change when index is outside the items.
  int SetCurSel(int index);
  int HotItem() const { return hot_; }
  void SetHotItem(int index) { hot_ = index; }

  // Geometry inputs.
  void SetClientSize(int width, int height);
  void SetTextMetrics(int textHeight, TextWidthFn textWidth);
  void SetImageSize(int width, int height);  // 0, 0: no image list
  void SetItemSize(int width, int height);   // 0 = automatic
  int ItemWidth() const { return itemW_; }
  int ItemHeight() const { return itemH_; }

  // Geometry outputs.
  QRect ItemRect(int index) const;
  int RowCount() const;
  // Tab under a client point among the tabs on view; flags gets TabHitFlag bits.
  int HitTest(int x, int y, unsigned* flags = nullptr) const;
  // The client rectangle less the tab rows and frame (window to display).
  QRect DisplayRect() const;
  // Single row that does not fit: the arrows stand at the strip's end.
  bool ArrowsNeeded() const;
  QRect ArrowsRect() const;
  int FirstVisible() const;
  // Scrolls a single row by whole tabs; returns whether it moved.
  bool ScrollBy(int delta);
  void EnsureVisible(int index);

 private:
  bool Vertical() const { return style_ & tcsVertical; }
  bool ButtonLook() const { return style_ & tcsButtons; }
  int StripLength() const;
  int TabDepth() const;
  int TabLength(int index) const;
  int ButtonGap() const { return ButtonLook() ? 3 : 0; }
  void Invalidate() { dirty_ = true; }
  void Layout() const;
  int MaxFirstVisible() const;
  QRect ToClient(int along, int depthOffset, int length, int depth) const;

  unsigned style_;
  std::vector<TabItem> items_;
  mutable std::vector<int> textWidths_;  // measured once per caption; -1 = not yet
  int curSel_ = -1;
  int hot_ = -1;
  int clientW_ = 0, clientH_ = 0;
  int textHeight_ = 13;
  TextWidthFn textWidth_;
  int imageW_ = 0, imageH_ = 0;
  int itemW_ = 0, itemH_ = 0;
  int first_ = 0;

  // Layout cache.
  struct Slot {
    int along = 0, length = 0, row = 0;  // row counted from the display side
  };
  mutable bool dirty_ = true;
  mutable std::vector<Slot> slots_;
  mutable std::vector<int> starts_;  // single row: start of each tab along the strip
  mutable int rows_ = 0;
  mutable int total_ = 0;
};

}  // namespace velm
