// The tab tree controller: settings, activation with its veto, removal of
// nodes, linear navigation, update grouping, messages and the widget side
// (painting the placed nodes, routing mouse, hints and drops to them).
#include "components/Tabtree.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Restores a flag when a scope ends, also by an exception from a handler.
struct FlagGuard {
  bool& flag;
  // The destructor sets the flag to false whatever it was before, so one flag takes one guard at a
  // time.
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
};

}  // namespace

TTabTreeController::TTabTreeController(QWidget* AParent) : QWidget(AParent), FColor(240, 240, 240) {
  // Without tracking, Qt reports moves only while a button is held, and hovering would not reach
  // SetMouseNode.
  setMouseTracking(true);
  setAcceptDrops(true);
  // Tells Qt to skip erasing the background, which obliges paintEvent to fill the whole widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  FTree = new TTabTree(this);
}

TTabTreeController::~TTabTreeController() {
  // Set before anything is deleted, so that nodes reporting their removal raise no OnNodeDestroy,
  // elect no successors and start no layout.
  FDestroying = true;
  delete FTree;
  FTree = nullptr;
  while (FOwnedFirst) delete FOwnedFirst;
  FreeNodeMap();
}

void TTabTreeController::RegisterOwned(TTabTreeBase* ANode) {
  // The links live in the nodes themselves and the newest node goes in front, so removal needs no
  // search.
  ANode->FOwnedNext = FOwnedFirst;
  if (FOwnedFirst) FOwnedFirst->FOwnedPrev = ANode;
  FOwnedFirst = ANode;
}

void TTabTreeController::UnregisterOwned(TTabTreeBase* ANode) {
  // For a node that is not in the list neither branch applies and all links are null, so a second
  // call changes nothing.
  if (ANode->FOwnedPrev)
    ANode->FOwnedPrev->FOwnedNext = ANode->FOwnedNext;
  else if (FOwnedFirst == ANode)
    FOwnedFirst = ANode->FOwnedNext;
  if (ANode->FOwnedNext) ANode->FOwnedNext->FOwnedPrev = ANode->FOwnedPrev;
  ANode->FOwnedPrev = ANode->FOwnedNext = nullptr;
}

// ---------------------------------------------------------------- settings

void TTabTreeController::SetAllowHiddenState(bool AValue) {
  if (FAllowHiddenState == AValue) return;
  FAllowHiddenState = AValue;
  // Only switching the setting off needs work: top-level nodes lose their hidden cycle and are
  // shown, inside one state update.
  if (AValue) return;
  BeginStateUpdate();
  for (TCustomTabTreeNode* node = FTree->FirstChild(); node; node = node->NextSibling()) {
    node->RemoveHiddenCycle();
    node->SetVisible(true);
  }
  EndStateUpdate();
}

void TTabTreeController::SetTabStyle(TTabTreeNodeStyle AValue) {
  if (FTabStyle == AValue) return;
  FTabStyle = AValue;
  update();
}

void TTabTreeController::SetNewRowDirection(TNewRowDirection AValue) {
  if (FNewRowDirection == AValue) return;
  FNewRowDirection = AValue;
  Redraw();
  AlignScrollButtons();
}

void TTabTreeController::SetScrollMode(TTabTreeScrollMode AValue) {
  if (FScrollMode == AValue) return;
  FScrollMode = AValue;
  // With a fixed vertical policy the height follows sizeHint, which in this mode covers all
  // computed rows.
  setSizePolicy(QSizePolicy::Preferred, AValue == ttsmVertical ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  Redraw();
  UpdateScrollButtons();
}

void TTabTreeController::SetColor(const QColor& AValue) {
  if (FColor == AValue) return;
  FColor = AValue;
  update();
}

void TTabTreeController::SetFontColor(const QColor& AValue) {
  if (FFontColor == AValue) return;
  FFontColor = AValue;
  BroadcastToNodes(TT_UPDATEFONT);
}

void TTabTreeController::SetImages(QPointer<velm::TabImageList>& AField, velm::TabImageList* AValue) {
  // The old list must no longer trigger redraws here once it is replaced.
  if (AField && AField != AValue) disconnect(AField, nullptr, this, nullptr);
  AField = AValue;
  // The unique connection keeps one change from redrawing twice when the same list is set again. A
  // deleted list clears its QPointer, and the size getters then use their fallback.
  if (AValue) connect(AValue, &velm::TabImageList::Changed, this, &TTabTreeController::Redraw, Qt::UniqueConnection);
  Redraw();
}

QSize TTabTreeController::GetChildSwitchSize() const {
  if (FChildSwitchImages) return QSize(FChildSwitchImages->Width(), FChildSwitchImages->Height());
  return QSize(velm::TabTreeBitmap(TT_CYCLE_MAX).width(), velm::TabTreeBitmap(TT_CYCLE_MIN).height());
}

QSize TTabTreeController::GetSwitchSize() const {
  return FSwitchImages ? QSize(FSwitchImages->Width(), FSwitchImages->Height()) : QSize(0, 0);
}

QSize TTabTreeController::GetIconSize() const {
  return FIconImages ? QSize(FIconImages->Width(), FIconImages->Height()) : QSize(0, 0);
}

// ---------------------------------------------------------------- activation

void TTabTreeController::ActivateNode(TCustomTabTreeNode* ANode) {
  // The changing handler is asked before anything happens, so a refusal leaves both nodes
  // untouched. Both messages are sent while FActiveNode still names the old node. Activating the
  // active node again sends it both messages but raises no OnNodeActivate.
  TCustomTabTreeNode* previous = FActiveNode;
  bool allowChange = true;
  if (OnActiveNodeChanging) OnActiveNodeChanging(this, ANode, previous, allowChange);
  if (!allowChange) return;
  if (previous) previous->Perform(TT_DEACTIVATE);
  if (ANode) ANode->Perform(TT_ACTIVATE);
  FActiveNode = ANode;
  if (ANode != previous && OnNodeActivate) OnNodeActivate(this, ANode, previous);
}

void TTabTreeController::NodeChangeState(TCustomTabTreeNode* ANode) {
  // The handler receives minimized and hidden, hence the inverted visibility.
  if (OnNodeStateChange) OnNodeStateChange(this, ANode, ANode->Minimized(), !ANode->Visible());
}

void TTabTreeController::SetHomeNode(TCustomTabTreeNode* AValue) {
  FHomeNode = AValue;
  Arrange();
}

// ---------------------------------------------------------------- removal

void TTabTreeController::Notification(TCustomTabTreeNode* ANode) {
  // The handler runs first, while the node still holds its roles. Successors are elected next, and
  // DropMapReferences comes last to clear whatever still points to the node.
  if (!FDestroying && OnNodeDestroy) OnNodeDestroy(this, ANode);
  if (ANode == FHomeNode) ElectHomeNode(ANode);
  if (ANode == FScrollBackNode) {
    FScrollBackNode = nullptr;
    // Only notes that a layout is due; NodeDestroyEnd carries it out when the outermost removal is
    // over.
    FArrangePending = true;
  }
  if (ANode == FScrollForwardNode) {
    FScrollForwardNode = nullptr;
    FArrangePending = true;
  }
  if (ANode == FActiveNode) ElectActiveNode(ANode);
  DropMapReferences(ANode);
}

void TTabTreeController::ElectHomeNode(TCustomTabTreeNode* ARemoved) {
  FHomeNode = nullptr;
  if (FDestroying) return;
  // The next sibling takes over, else the parent; with neither there is no home node.
  TCustomTabTreeNode* candidate = ARemoved->NextSibling();
  if (!candidate && ARemoved->ParentNode()) candidate = ARemoved->ParentNode();
  FHomeNode = candidate;
  FArrangePending = true;
}

void TTabTreeController::ElectActiveNode(TCustomTabTreeNode* ARemoved) {
  if (FDestroying) {
    FActiveNode = nullptr;
    return;
  }
  // The parent is preferred here, unlike for the home node. A removed top-level node hands over to
  // the first other one, or to none if it stood alone.
  if (ARemoved->ParentNode()) {
    SetActiveNode(ARemoved->ParentNode());
  } else {
    TCustomTabTreeNode* first = FTree->FirstChild();
    while (first == ARemoved) first = first->NextSibling();
    SetActiveNode(first);
  }
  // A handler that refused the successor must not leave the removed node active.
  if (FActiveNode == ARemoved) FActiveNode = nullptr;
}

void TTabTreeController::DropMapReferences(TCustomTabTreeNode* ANode) {
  // The map entries stay in the list with a null node, which is why painting and hit testing check
  // for it.
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next)
    if (mapNode->Node == ANode) mapNode->Node = nullptr;
  if (FMouseNode == ANode) FMouseNode = nullptr;
  if (FPressedNode == ANode) FPressedNode = nullptr;
  if (FHomeNode == ANode) FHomeNode = nullptr;
  if (FActiveNode == ANode) FActiveNode = nullptr;
}

void TTabTreeController::NodeDestroyBegin() { ++FDestroyDepth; }

void TTabTreeController::NodeDestroyEnd() {
  // Removals can nest, as the counter allows, and only the end of the outermost one lays out.
  if (--FDestroyDepth == 0) UpdateAfterDestruction();
}

void TTabTreeController::UpdateAfterDestruction() {
  if (FDestroying || !FArrangePending) return;
  Arrange();
  FArrangePending = false;
}

// ---------------------------------------------------------------- navigation

TCustomTabTreeNode* TTabTreeController::LinearNextNode(TCustomTabTreeNode* ANode) {
  // Walks the tree remembering the last eligible node; once that is the target, the next eligible
  // one is the answer. For A, B, C and target B, C finds B remembered and is returned. An
  // ineligible target, or the last eligible node, gives null.
  FNavResult = FNavLastEligible = nullptr;
  FNavTarget = ANode;
  FTree->Iterate([this](TCustomTabTreeNode* item, bool& stop) {
    if (!item->EligibleCandidate()) return;
    // Without the check on the target, a null target would match the still empty memory and return
    // the first eligible node.
    if (FNavLastEligible == FNavTarget && FNavTarget) {
      FNavResult = item;
      stop = true;
    } else {
      FNavLastEligible = item;
    }
  });
  return FNavResult;
}

TCustomTabTreeNode* TTabTreeController::LinearPrevNode(TCustomTabTreeNode* ANode) {
  // The target's place in the walk is enough here, so it need not be eligible itself. The first
  // eligible node, or a target not met in the walk, gives null.
  FNavResult = FNavLastEligible = nullptr;
  FNavTarget = ANode;
  FTree->Iterate([this](TCustomTabTreeNode* item, bool& stop) {
    if (item == FNavTarget) {
      FNavResult = FNavLastEligible;
      stop = true;
    } else if (item->EligibleCandidate()) {
      FNavLastEligible = item;
    }
  });
  return FNavResult;
}

void TTabTreeController::MaximizeAll() {
  BeginStateUpdate();
  for (TCustomTabTreeNode* node = FTree->FirstChild(); node; node = node->NextSibling()) {
    node->SetMinimized(false);
    node->SetVisible(true);
    node->SetChildrenState(false);
  }
  EndStateUpdate();
}

void TTabTreeController::MinimizeAll() {
  BeginStateUpdate();
  for (TCustomTabTreeNode* node = FTree->FirstChild(); node; node = node->NextSibling()) {
    // Visibility is not set here, unlike in MaximizeAll.
    node->SetMinimized(true);
    node->SetChildrenState(true);
  }
  EndStateUpdate();
}

// ---------------------------------------------------------------- update grouping and messages

void TTabTreeController::BeginAddGroup() { ++FUpdateCount; }

void TTabTreeController::EndAddGroup() {
  // A surplus end leaves the count at zero rather than below it. Arrange is called at each end,
  // also of a nested group.
  if (FUpdateCount > 0) --FUpdateCount;
  Arrange();
}

void TTabTreeController::Redraw() {
  ++FMeasureGeneration;
  update();
  // Goes through the message rather than straight to Arrange, so a call during painting is queued
  // by TTRearrange.
  Perform(TT_REARRANGE);
}

void TTabTreeController::RefreshAll() {
  ++FMeasureGeneration;
  // Calls Arrange directly, without the delay that Redraw gets during painting.
  Arrange();
}

void TTabTreeController::BroadcastToNodes(unsigned AMessage) {
  for (TCustomTabTreeNode* node = FTree->FirstChild(); node; node = node->NextSibling())
    SendMessageToTree(node, AMessage);
}

void TTabTreeController::SendMessageToTree(TCustomTabTreeNode* ANode, unsigned AMessage) {
  // A node gets the message before its children. It must outlive the handling, since its children
  // and next sibling are read afterwards.
  ANode->Perform(AMessage);
  for (TCustomTabTreeNode* child = ANode->FirstChild(); child; child = child->NextSibling())
    SendMessageToTree(child, AMessage);
}

bool TTabTreeController::Perform(unsigned AMessage) {
  if (AMessage != TT_REARRANGE) return false;
  TTRearrange();
  return true;
}

void TTabTreeController::TTRearrange() {
  if (FPainting) {
    // A node that changed size while it was painted: lay out once the paint is over.
    if (!FRearrangeQueued) {
      FRearrangeQueued = true;
      // Many requests in one paint make one queued call. With this as the context object, Qt drops
      // the call if the controller is destroyed first.
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Cleared before the layout, so that a later request can be queued again.
            FRearrangeQueued = false;
            Perform(TT_REARRANGE);
          },
          Qt::QueuedConnection);
    }
    return;
  }
  // A layout that leads to this message again finds the depth above zero and does not recurse.
  if (FRearrangeDepth++ == 0) Arrange();
  --FRearrangeDepth;
}

void TTabTreeController::CMFontChanged() {
  ++FMeasureGeneration;
  BroadcastToNodes(TT_UPDATEFONT);
}

void TTabTreeController::changeEvent(QEvent* AEvent) {
  // The tree pointer is null in the destructor once the tree has been deleted.
  if (AEvent->type() == QEvent::FontChange && FTree) CMFontChanged();
  QWidget::changeEvent(AEvent);
}

// ---------------------------------------------------------------- widget side

TCustomTabTreeNode* TTabTreeController::NodeAt(const QPoint& APoint) const {
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next) {
    TCustomTabTreeNode* node = mapNode->Node;
    // The same conditions as in paintEvent, so a node that is not painted cannot be hit. Where
    // bounds overlap, the first in the map wins.
    if (node && node->Visible() && node->HandleAllocated() && node->BoundsRect().contains(APoint)) return node;
  }
  return nullptr;
}

QSize TTabTreeController::sizeHint() const {
  // Vertical mode asks for all rows but at least one; the other modes ask for one row.
  const int height = FScrollMode == ttsmVertical ? std::max(FComputedHeight, FRowHeight) : FRowHeight;
  return QSize(200, height);
}

void TTabTreeController::paintEvent(QPaintEvent* AEvent) {
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  FlagGuard painting(FPainting);
  for (TTabTreeMapNode* mapNode = FNodeMap; mapNode; mapNode = mapNode->Next) {
    TCustomTabTreeNode* node = mapNode->Node;
    if (!node || !node->Visible() || !node->HandleAllocated()) continue;
    // Only what was asked for: nodes far apart that changed make one
    // region, whose bounding rectangle may span the whole strip.
    if (!AEvent->region().intersects(node->BoundsRect())) continue;
    painter.save();
    // A node paints in its own coordinates from (0, 0), and the clip keeps it off its neighbours.
    painter.translate(node->Left(), node->Top());
    painter.setClipRect(QRect(0, 0, node->Width(), node->Height()));
    node->Canvas = &painter;
    node->Paint();
    // The painter lives only as long as this event, so no node may keep its address.
    node->Canvas = nullptr;
    painter.restore();
  }
}

void TTabTreeController::resizeEvent(QResizeEvent* AEvent) {
  QWidget::resizeEvent(AEvent);
  // SetBounds records the size it has laid out, so an event reporting that same size needs no
  // second pass.
  if (size() == FLastSize) return;
  FLastSize = size();
  Arrange();
  AlignScrollButtons();
}

void TTabTreeController::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (geometry() == QRect(ALeft, ATop, AWidth, AHeight)) return;
  setGeometry(ALeft, ATop, AWidth, AHeight);
  // Qt holds back the resize event of a hidden widget until it is shown, so the layout is done
  // here and the recorded size lets that late event pass.
  FLastSize = size();
  Arrange();
  AlignScrollButtons();
}

void TTabTreeController::SetMouseNode(TCustomTabTreeNode* ANode) {
  if (ANode == FMouseNode) return;
  TCustomTabTreeNode* old = FMouseNode;
  // Stored before the handlers run. The leave handler may remove the new node or move the hover
  // on, and then the enter call is skipped.
  FMouseNode = ANode;
  if (old) old->CMMouseLeave();
  if (ANode && ANode == FMouseNode) ANode->CMMouseEnter();
}

void TTabTreeController::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPoint point = AEvent->position().toPoint();
  // A pressed node keeps receiving moves outside its bounds, with negative coordinates if need be,
  // and the hover stays as it is until release.
  TCustomTabTreeNode* node = FPressedNode ? FPressedNode : NodeAt(point);
  if (!FPressedNode) SetMouseNode(node);
  if (node) node->MouseMove(AEvent->modifiers(), point.x() - node->Left(), point.y() - node->Top());
  QWidget::mouseMoveEvent(AEvent);
}

void TTabTreeController::mousePressEvent(QMouseEvent* AEvent) {
  const QPoint point = AEvent->position().toPoint();
  TCustomTabTreeNode* node = NodeAt(point);
  // Stored before the handler runs, so that a node removed by it is cleared here through
  // DropMapReferences.
  FPressedNode = node;
  FSuppressClick = false;
  FPressedOutside = !node;
  if (node)
    node->MouseDown(AEvent->button(), AEvent->modifiers(), point.x() - node->Left(), point.y() - node->Top());
  else if (OnMouseDown)
    OnMouseDown(this, AEvent->button(), AEvent->modifiers(), point.x(), point.y());
}

void TTabTreeController::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  const QPoint point = AEvent->position().toPoint();
  TCustomTabTreeNode* node = NodeAt(point);
  FPressedNode = node;
  // Qt sends a release after the double click as well, and the first release has already made the
  // click.
  FSuppressClick = true;
  FPressedOutside = false;
  if (!node) {
    if (OnDblClick) OnDblClick(this);
    return;
  }
  node->DblClick();
  // DblClick may remove the node, which clears FPressedNode; the old pointer is then only
  // compared, not used.
  if (FPressedNode == node)
    node->MouseDown(AEvent->button(), AEvent->modifiers(), point.x() - node->Left(), point.y() - node->Top());
}

void TTabTreeController::mouseReleaseEvent(QMouseEvent* AEvent) {
  TCustomTabTreeNode* node = FPressedNode;
  if (!node) {
    // FPressedOutside is also false when the pressed node was removed before release, so that
    // release does not count as a click on the empty strip.
    const bool click = FPressedOutside && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint());
    FPressedOutside = false;
    if (click && OnClick) OnClick(this);
    return;
  }
  // Worked out before MouseUp, whose handler may move or remove the node.
  const QPoint local = AEvent->position().toPoint() - node->BoundsRect().topLeft();
  node->MouseUp(AEvent->button(), AEvent->modifiers(), local.x(), local.y());
  // The handler may have removed the node: the removal clears FPressedNode.
  if (FPressedNode != node) return;
  FPressedNode = nullptr;
  // Releasing outside the node cancels the click.
  if (!FSuppressClick && AEvent->button() == Qt::LeftButton && node->ClientRect().contains(local)) node->Click();
  // Click may have removed the node, so the one under the pointer is looked up afresh; this also
  // brings the hover up to date after the press.
  SetMouseNode(NodeAt(AEvent->position().toPoint()));
}

void TTabTreeController::leaveEvent(QEvent* AEvent) {
  // While a node is pressed it keeps the hover; the release settles it.
  if (!FPressedNode) SetMouseNode(nullptr);
  QWidget::leaveEvent(AEvent);
}

bool TTabTreeController::event(QEvent* AEvent) {
  if (AEvent->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(AEvent);
    TCustomTabTreeNode* node = NodeAt(help->pos());
    if (node && node->CMHintShow() == 0 && !node->Hint.isEmpty())
      QToolTip::showText(help->globalPos(), node->Hint, this, node->BoundsRect());
    else
      QToolTip::hideText();
    // Handled in either case, so QWidget's own tooltip handling is not reached.
    return true;
  }
  return QWidget::event(AEvent);
}

// An enter event is a kind of move event, so both ask the same handlers.
void TTabTreeController::dragEnterEvent(QDragEnterEvent* AEvent) { dragMoveEvent(AEvent); }

void TTabTreeController::dragMoveEvent(QDragMoveEvent* AEvent) {
  const QPoint point = AEvent->position().toPoint();
  TCustomTabTreeNode* node = NodeAt(point);
  // Refusal is the default. A node without a handler refuses the drag itself and does not pass it
  // on to the controller's handler.
  bool accept = false;
  if (node && node->OnDragOver)
    node->OnDragOver(node, AEvent->source(), point.x() - node->Left(), point.y() - node->Top(), accept);
  else if (!node && OnDragOver)
    OnDragOver(this, AEvent->source(), point.x(), point.y(), accept);
  if (accept)
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TTabTreeController::dropEvent(QDropEvent* AEvent) {
  const QPoint point = AEvent->position().toPoint();
  TCustomTabTreeNode* node = NodeAt(point);
  // Routed as in dragMoveEvent; the node is not touched after its handler, which may remove it.
  if (node && node->OnDragDrop)
    node->OnDragDrop(node, AEvent->source(), point.x() - node->Left(), point.y() - node->Top());
  else if (!node && OnDragDrop)
    OnDragDrop(this, AEvent->source(), point.x(), point.y());
  else
    return AEvent->ignore();
  AEvent->acceptProposedAction();
}
