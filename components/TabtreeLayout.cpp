// The layout pass of the tab tree: the linear map of visible nodes, one
// scrolling row or wrapping rows, placing the shown nodes, and the two
// scroll buttons.
#include "components/Tabtree.h"

#include <QFrame>
#include <QToolButton>

namespace {

// Sets a flag for the length of a scope, so that each way out of Arrange, early returns included,
// clears it again. It holds a reference, so the flag must outlive the guard.
struct PassGuard {
  bool& flag;
  explicit PassGuard(bool& f) : flag(f) { flag = true; }
  ~PassGuard() { flag = false; }
};

}  // namespace

// ---------------------------------------------------------------- map nodes

bool TTabTreeMapNode::IsInView() const {
  return QRect(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height).intersects(Controller->rect());
}

void TTabTreeMapNode::Place() {
  if (!Node) return;
  if (IsInView()) {
    AdjustBounds();
    Node->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width, Bounds.Height);
    Node->HandleNeeded();
  } else {
    Node->DestroyNodeHandle();
  }
}

// ---------------------------------------------------------------- the pass

void TTabTreeController::Arrange() {
  if (FArranging || FDestroyDepth > 0) return;
  PassGuard arranging(FArranging);
  if (FUpdateCount != 0) return;
  ++FArrangeCount;
  // Only the nodes placed by the last pass have windows. They lose them
  // here and the nodes placed again get them back, so the pass need not
  // visit every node it does not place a second time.
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next)
    if (mapNode->Node) LoseWindow(mapNode->Node);
  // The loop above still reads the old map, so it can be freed only now. The layout below then
  // starts from an empty list.
  FreeNodeMap();
  if (FScrollMode == ttsmVertical)
    ArrangeVertical();
  else
    ArrangeHorizontal();
  PlaceNodeMap();
}

inline void TTabTreeController::AddToLinearMap(TCustomTabTreeNode* ANode, int AWidth, int AHeight) {
  // Grows in steps of 50: with 50 entries in use and a size of 50, the next node makes it 100. The
  // vector keeps its size, so a later pass over no more nodes allocates nothing here.
  if (FMapCount >= static_cast<int>(FLinearMap.size())) FLinearMap.resize(static_cast<size_t>(FMapCount) + 50);
  FLinearMap[static_cast<size_t>(FMapCount)] = {ANode, AWidth, AHeight};
  if (!FHomeNode) FHomeNode = ANode;
  if (ANode == FHomeNode) FHomeIndex = FMapCount;
  ++FMapCount;
}

// Measures a node, or reuses the width from an earlier pass when the node's cache is valid, its
// generation matches the controller's and its measured height still holds. Hidden nodes are
// measured as well but stay out of the map.
inline void TTabTreeController::MapNode(TCustomTabTreeNode* ANode) {
  int width;
  int height = FRowHeight;
  if (ANode->FMeasureValid && ANode->FMeasureGeneration == FMeasureGeneration &&
      ANode->FMeasuredHeight == ANode->Height()) {
    width = ANode->FPassWidth;  // nothing the measure depends on changed
  } else {
    width = ANode->Width();
    ANode->Build(width, height);
    ANode->FPassWidth = width;
  }
  if (ANode->Visible()) AddToLinearMap(ANode, width, height);
}

// Only a node that has a window has one to lose.
void TTabTreeController::LoseWindow(TCustomTabTreeNode* ANode) {
  if (ANode->HandleAllocated()) ANode->DestroyNodeHandle();
}


// Pre-order over the whole tree, hidden subtrees included (each node counts
// by its own Visible). Walks the links instead of recursing, so a deep chain
// of pages cannot exhaust the stack.
void TTabTreeController::MapTree(TCustomTabTreeNode* ANode) {
  TCustomTabTreeNode* const stop = ANode->ParentNode();
  TCustomTabTreeNode* node = ANode;
  while (node) {
    MapNode(node);
    if (node->FirstChild()) {
      node = node->FirstChild();
      continue;
    }
    while (node && node != ANode && !node->NextSibling()) node = node->ParentNode();
    // Back at ANode the subtree is done. Its siblings are left to MapAll, which visits each root
    // itself, so going on here would map them twice.
    if (!node || node == ANode || node == stop) break;
    node = node->NextSibling();
  }
}

void TTabTreeController::ResetOrigin(int& X, int& Y) {
  X = 0;
  Y = 0;
}

void TTabTreeController::MapAll() {
  FMapCount = 0;
  FHomeIndex = 0;
  for (TCustomTabTreeNode* root = FTree->FirstChild(); root; root = root->NextSibling()) MapTree(root);
}

// Places tabs on one row from the home node until one would reach the right edge. With the edge at
// 300 and tabs of 100, two are placed and the third, ending at exactly 300, counts as overflow.
void TTabTreeController::ArrangeHorizontal() {
  int x, y;
  FOverflowed = false;
  MapAll();
  ResetOrigin(x, y);
  const int edge = RightCutoffEdge();
  for (int i = FHomeIndex; i < FMapCount; ++i) {
    const TTabTreeLinearMapEntry& entry = FLinearMap[static_cast<size_t>(i)];
    if (x + entry.Width >= edge) FOverflowed = true;
    if (FOverflowed) break;  // the rest stay without windows
    AddToLayout(entry.Node, x, 0, entry.Width, entry.Height);
    x += entry.Width;
    if (x >= edge) FOverflowed = true;
  }
  // Scrolling moves by one node. Forward needs both an overflow and a node after home, so the last
  // node cannot be scrolled out of the row.
  FScrollForwardNode =
      FOverflowed && FHomeIndex < FMapCount - 1 ? FLinearMap[static_cast<size_t>(FHomeIndex) + 1].Node : nullptr;
  FScrollBackNode = FHomeIndex > 0 ? FLinearMap[static_cast<size_t>(FHomeIndex) - 1].Node : nullptr;
  UpdateScrollButtonState();
}

// Decides whether a node of AWidth at X starts a new row; returns true when
// it does and sets AOverflow when that row no longer fits the height.
bool TTabTreeController::UpdateOrigin(int& X, int& Y, int AWidth, bool AKeepRow, bool& AOverflow) {
  AOverflow = false;
  // A tab that ends exactly at the edge still fits. With the edge at 300, X at 250 and a width of
  // 100, the sum of 350 starts a new row.
  if (X + AWidth <= RightCutoffEdge() || AKeepRow) return false;
  X = 0;
  Y += FRowHeight;
  const int bottom = Y + FRowHeight;
  bool limited = true;
  int limit = height();
  if (FAutoAdjustHeight) {
    limited = FMaxHeight != 0;
    limit = std::max(FMaxHeight, FRowHeight);
  }
  if (!limited) {
    FComputedHeight = bottom;
    return true;
  }
  // With rows of 30 and a limit of 75, the third row ends at 90. FIntegralHeight rejects it for
  // that, while without it only a row whose top lies past 75 is rejected.
  AOverflow = (FIntegralHeight && bottom > limit) || Y > limit;
  if (AOverflow)
    FComputedHeight = FIntegralHeight ? Y - 1 : limit;
  else
    FComputedHeight = bottom;
  return true;
}

void TTabTreeController::ArrangeVertical() {
  int x, y;
  MapAll();
  ResetOrigin(x, y);
  FOverflowed = false;
  FScrollForwardNode = nullptr;
  FComputedHeight = FAutoAdjustHeight ? FRowHeight : height();
  // The home node stays on the first row even if it is wider than the control, as wrapping it
  // would leave that row empty.
  bool keepRow = true;
  for (int i = FHomeIndex; i < FMapCount; ++i) {
    const TTabTreeLinearMapEntry& entry = FLinearMap[static_cast<size_t>(i)];
    if (FOverflowed) break;
    bool overflow = false;
    const bool wrapped = UpdateOrigin(x, y, entry.Width, keepRow, overflow);
    if (wrapped && !FScrollForwardNode) FScrollForwardNode = entry.Node;
    if (overflow) {
      FOverflowed = true;
    } else {
      AddToLayout(entry.Node, x, y, entry.Width, entry.Height);
      x += entry.Width;
    }
    keepRow = wrapped;
  }

  FScrollBackNode = nullptr;
  // Going back moves by about one row: widths before home are added up while they fit. With an
  // edge of 250 and tabs of 100, two fit and the second one back is the target. The node just
  // before home is set first, so even one that is too wide can be reached.
  if (FHomeIndex > 0) {
    FScrollBackNode = FLinearMap[static_cast<size_t>(FHomeIndex) - 1].Node;
    const int edge = RightCutoffEdge();
    int sum = 0;
    for (int i = FHomeIndex - 1; i >= 0; --i) {
      const TTabTreeLinearMapEntry& entry = FLinearMap[static_cast<size_t>(i)];
      sum += entry.Width;
      if (sum > edge) break;
      FScrollBackNode = entry.Node;
    }
  }

  if (height() != FComputedHeight) {
    // A call to Arrange made in answer to this resize returns at once, because FArranging is still
    // set.
    resize(width(), FComputedHeight);
    FLastSize = size();
    updateGeometry();
    AlignScrollButtons();
  }
  // Mirroring uses the control's height, so it has to follow the resize.
  TranslateNodeMap();
  UpdateScrollButtonState();
}

void TTabTreeController::AddToLayout(TCustomTabTreeNode* ANode, int ALeft, int ATop, int AWidth, int AHeight) {
  auto* mapNode = new TTabTreeMapNode(this, ANode, {ALeft, ATop, AWidth, AHeight});
  mapNode->Next = FNodeMap;
  FNodeMap = mapNode;
}

// Turns the rows upside down so that the first one sits at the bottom. With a height of 60 and
// rows of 30, a top of 0 becomes 30 and a top of 30 becomes 0.
void TTabTreeController::TranslateNodeMap() {
  if (FNewRowDirection != nrUp) return;
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next)
    mapNode->Bounds.Top = height() - mapNode->Bounds.Top - mapNode->Bounds.Height;
}

void TTabTreeController::PlaceNodeMap() {
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next) mapNode->Place();
  // A node scrolled away from under the mouse is left by it.
  if (FMouseNode && !FMouseNode->HandleAllocated()) SetMouseNode(nullptr);
  update();
}

void TTabTreeController::FreeNodeMap() {
  while (FNodeMap) {
    TTabTreeMapNode* next = FNodeMap->Next;
    delete FNodeMap;
    FNodeMap = next;
  }
}

// ---------------------------------------------------------------- scrolling

void TTabTreeController::ScrollForward() {
  if (!FScrollForwardNode) return;
  FHomeNode = FScrollForwardNode;
  Arrange();
}

void TTabTreeController::ScrollBack() {
  if (!FScrollBackNode) return;
  FHomeNode = FScrollBackNode;
  Arrange();
}

// With rows stacked upwards, later rows lie above, so the upper button scrolls forward.
// UpdateScrollButtonState swaps its arguments under the same condition, and the two must stay in
// step.
void TTabTreeController::LeftScrollClick() {
  if (FScrollMode == ttsmVertical && FNewRowDirection == nrUp)
    ScrollForward();
  else
    ScrollBack();
}

void TTabTreeController::RightScrollClick() {
  if (FScrollMode == ttsmVertical && FNewRowDirection == nrUp)
    ScrollBack();
  else
    ScrollForward();
}

void TTabTreeController::Loaded() { CreateScrollButtons(); }

void TTabTreeController::CreateScrollButtons() {
  if (FScrollButtonPanel) return;
  FScrollButtonPanel = new QFrame(this);
  FScrollButtonPanel->setFrameShape(QFrame::NoFrame);
  FScrollButtonPanel->setAutoFillBackground(true);
  FScrollButtonPanel->resize(36, height());
  auto makeButton = [this] {
    auto* button = new QToolButton(FScrollButtonPanel);
    button->setFixedSize(16, 16);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->hide();
    return button;
  };
  FLeftScrollButton = makeButton();
  FRightScrollButton = makeButton();
  connect(FLeftScrollButton, &QToolButton::clicked, this, [this] { LeftScrollClick(); });
  connect(FRightScrollButton, &QToolButton::clicked, this, [this] { RightScrollClick(); });
  FScrollButtonPanel->hide();
  // A pass that ran before the panel existed could not show the buttons, so its result is applied
  // now.
  UpdateScrollButtons();
  UpdateScrollButtonState();
}

void TTabTreeController::AlignScrollButtons() {
  if (!FScrollButtonPanel) return;
  if (FScrollMode == ttsmVertical) {
    FScrollButtonPanel->setGeometry(width() - 20, 0, 20, height());
    // With a height of 90 and rows going up, the buttons stand at 48 and 65, near the first row at
    // the bottom. Each is 16 high, so the step of 17 leaves a gap of one pixel.
    const int top = FNewRowDirection == nrUp ? height() - 42 : 5;
    FLeftScrollButton->move(2, top);
    FRightScrollButton->move(2, top + 17);
  } else {
    FScrollButtonPanel->setGeometry(width() - 36, 0, 36, height());
    FLeftScrollButton->move(2, 5);
    FRightScrollButton->move(18, 5);
  }
  FScrollButtonPanel->raise();
}

void TTabTreeController::UpdateScrollButtons() {
  if (!FScrollButtonPanel) return;
  const bool vertical = FScrollMode == ttsmVertical;
  FLeftScrollButton->setIcon(QIcon(velm::TabTreeBitmap(vertical ? TT_SCROLL_UP : TT_SCROLL_LEFT)));
  FRightScrollButton->setIcon(QIcon(velm::TabTreeBitmap(vertical ? TT_SCROLL_DOWN : TT_SCROLL_RIGHT)));
  FLeftScrollButton->setIconSize(QSize(8, 8));
  FRightScrollButton->setIconSize(QSize(8, 8));
  AlignScrollButtons();
}

void TTabTreeController::EnableScrollButtons(bool AFirst, bool ASecond) {
  if (!FScrollButtonPanel) return;
  FLeftScrollButton->setVisible(AFirst);
  FRightScrollButton->setVisible(ASecond);
  FScrollButtonPanel->setVisible(AFirst || ASecond);
  FScrollButtonPanel->raise();
  FLeftScrollButton->raise();
  FRightScrollButton->raise();
}

void TTabTreeController::UpdateScrollButtonState() {
  const bool back = FScrollBackNode != nullptr;
  const bool forward = FScrollForwardNode != nullptr && FOverflowed;
  if (FScrollMode == ttsmVertical && FNewRowDirection == nrUp)
    EnableScrollButtons(forward, back);
  else
    EnableScrollButtons(back, forward);
}
