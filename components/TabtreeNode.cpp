// Tab tree nodes: child lists, node state and appearance settings, creation
// and destruction, the child switch cycle and the icon lists.
#include "components/Tabtree.h"

#include <QPalette>

// ---------------------------------------------------------------- icon list

TTabTreeIconList::TTabTreeIconList(TCustomTabTreeNode* ANode) : Node(ANode), FItems(12, 0) {}

// Each growth adds a block of 12 slots: with 12 icons in 12 slots the next Add makes 24, so the
// following eleven need no new storage. It must run before a write to slot FCount, which may lie
// one past the end.
void TTabTreeIconList::GrowForOneMore() {
  if (FCount >= Capacity()) FItems.resize(static_cast<size_t>(FCount) + 12, 0);
}

// The message ends in the node's TTIconUpdate, which calls Rebuild, so callers must have items and
// count consistent before calling this.
void TTabTreeIconList::DoUpdate() {
  if (Node) Node->Perform(TT_ICONUPDATE);
}

void TTabTreeIconList::Add(int AImageIndex) {
  GrowForOneMore();
  FItems[static_cast<size_t>(FCount++)] = AImageIndex;
  DoUpdate();
}

// Out-of-range positions are clamped: a negative one inserts at the front, one at or past the end
// appends.
void TTabTreeIconList::Insert(int APosition, int AImageIndex) {
  if (APosition < 0) APosition = 0;
  if (APosition >= FCount) {
    // Add does its own growing and notifying, so returning here avoids a second update.
    Add(AImageIndex);
    return;
  }
  GrowForOneMore();
  // Shifts from the back so that no value is overwritten before it is copied: inserting 4 at
  // position 1 of 5, 7, 9 moves 9, then 7, and leaves 5, 4, 7, 9.
  for (int i = FCount; i > APosition; --i) FItems[static_cast<size_t>(i)] = FItems[static_cast<size_t>(i - 1)];
  FItems[static_cast<size_t>(APosition)] = AImageIndex;
  ++FCount;
  DoUpdate();
}

void TTabTreeIconList::Delete(int APosition) {
  if (APosition < 0 || APosition >= FCount) return;
  for (int i = APosition; i < FCount - 1; ++i) FItems[static_cast<size_t>(i)] = FItems[static_cast<size_t>(i + 1)];
  --FCount;
  DoUpdate();
}

void TTabTreeIconList::Clear() {
  if (FCount == 0) return;
  FCount = 0;
  DoUpdate();
}

// APosition is not checked here, so the caller must pass a position inside the storage. An
// unchanged index returns early and spares the node a rebuild.
void TTabTreeIconList::SetIconIndex(int APosition, int AImageIndex) {
  if (FItems[static_cast<size_t>(APosition)] == AImageIndex) return;
  FItems[static_cast<size_t>(APosition)] = AImageIndex;
  DoUpdate();
}

// Storage grows to exactly ACount with new slots at 0 and never shrinks here; a negative count is
// taken as 0.
void TTabTreeIconList::SetCount(int ACount) {
  if (ACount < 0) ACount = 0;
  if (ACount > Capacity()) FItems.resize(static_cast<size_t>(ACount), 0);
  FCount = ACount;
}

// ---------------------------------------------------------------- child lists

namespace velm {

namespace {

int CompareCaptions(TCustomTabTreeNode* A, TCustomTabTreeNode* B) {
  // The comparison goes by character code, so "B" sorts before "a".
  const int c = QString::compare(A->Caption(), B->Caption(), Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Quicksort with the middle element as pivot; not stable.
void QuickSort(std::vector<TCustomTabTreeNode*>& items, int left, int right, TTabCompareFunction compare) {
  int i;
  do {
    i = left;
    int j = right;
    // The pivot is held as a node pointer, not as a position, because the swaps below may move it.
    // The two scans have no bounds check: they rely on compare giving 0 for a node against itself,
    // so a custom compare function must keep to that.
    TCustomTabTreeNode* pivot = items[static_cast<size_t>((left + right) / 2)];
    do {
      while (compare(items[static_cast<size_t>(i)], pivot) < 0) ++i;
      while (compare(items[static_cast<size_t>(j)], pivot) > 0) --j;
      // Equality must count here: when both scans stop on the same element, i and j still have to
      // step past each other, or the loop would not end. For 3, 1, 2 the pivot is 1: 3 and 1 swap,
      // giving 1, 3, 2 with i = 1 and j = 0.
      if (i <= j) {
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Recurses into the left part and loops on for the right part, so the right part costs no
    // stack depth.
    if (left < j) QuickSort(items, left, j, compare);
    left = i;
  } while (i < right);
}

}  // namespace

TTabCompareFunction TabNodeList::DefaultCompare() const { return &CompareCaptions; }

// The root list has no owner and nothing to invalidate. This just drops the cached measure; the
// new layout comes from UpdateController.
void TabNodeList::ChildCountChanged() {
  if (TCustomTabTreeNode* owner = ListOwner()) owner->InvalidateMeasure();
}

// Appends ANode at the end, moving it out of its present list if it has one. Adding A again to A,
// B, C gives B, C, A with the count going 3, 2, 3. A null node, or one that would close a loop, is
// ignored.
void TabNodeList::AddChild(TCustomTabTreeNode* ANode) {
  if (!ANode) return;
  // A node cannot go under itself or its own subtree: the tree would become a loop.
  for (TCustomTabTreeNode* up = ListOwner(); up; up = up->FParentNode)
    if (up == ANode) return;
  // A node still in a list leaves it first, so it is never linked twice.
  if (ANode->FLinked) {
    // A linked node without a parent sits in its controller's root list, so that list has to give
    // it up.
    TabNodeList* from = ANode->FParentNode ? static_cast<TabNodeList*>(ANode->FParentNode)
                                           : static_cast<TabNodeList*>(ANode->FController->Tree());
    if (from->Unlink(ANode, nullptr)) {
      // Unlink leaves FCount alone, so each caller lowers it and reports the change itself.
      --from->FCount;
      from->ChildCountChanged();
    }
  }
  ANode->FParentNode = ListOwner();
  // Unlink keeps the old sibling pointer, which would otherwise tie the new last child to the list
  // it came from.
  ANode->FNextSibling = nullptr;
  ANode->FLinked = true;
  if (FLastChild)
    FLastChild->FNextSibling = ANode;
  else
    FFirstChild = ANode;
  FLastChild = ANode;
  ++FCount;
  ChildCountChanged();
  UpdateController();
}

// Walks the links, so the cost grows with the index. An index past the end gives null; a negative
// one gives the first child, as 0 does.
TCustomTabTreeNode* TabNodeList::GetChild(int AIndex) const {
  TCustomTabTreeNode* node = FFirstChild;
  for (int i = 0; node && i < AIndex; ++i) node = node->FNextSibling;
  return node;
}

// Looks at direct children, not deeper. Keys need not be unique: with duplicates the first in list
// order wins.
TCustomTabTreeNode* TabNodeList::FindChild(const QString& AKey) const {
  for (TCustomTabTreeNode* node = FFirstChild; node; node = node->FNextSibling)
    if (node->FKey == AKey) return node;
  return nullptr;
}

// The removed node keeps its own ParentNode and NextSibling: the controller
// elects the next home and active node from them while it is destroyed.
bool TabNodeList::Unlink(TCustomTabTreeNode* ANode, TCustomTabTreeNode** APrev) {
  // Nodes have no backward link, so the predecessor is gathered on the way; it stays null when
  // ANode is the first child.
  TCustomTabTreeNode* prev = nullptr;
  TCustomTabTreeNode* node = FFirstChild;
  while (node && node != ANode) {
    prev = node;
    node = node->FNextSibling;
  }
  if (!node) return false;
  if (prev)
    prev->FNextSibling = node->FNextSibling;
  else
    FFirstChild = node->FNextSibling;
  // When the node was the sole child, prev is null here and both ends of the list become null.
  if (FLastChild == node) FLastChild = prev;
  node->FLinked = false;
  if (APrev) *APrev = prev;
  return true;
}

// Destroys ANode with its subtree; a node that is not in this list is left untouched. The list is
// already correct when Free runs, because the controller is notified from inside it. Unlink has
// cleared FLinked, so the destruction does not unlink a second time.
void TabNodeList::RemoveChild(TCustomTabTreeNode* ANode) {
  if (!ANode || !Unlink(ANode, nullptr)) return;
  --FCount;
  ChildCountChanged();
  ANode->Free();
  UpdateController();
}

// Splices the children of ANode into its place, then destroys ANode alone. With A, N, C and N
// holding x, y, the count goes from 3 to 5 and back to 4, and the list becomes A, x, y, C.
void TabNodeList::RemoveAndAdopt(TCustomTabTreeNode* ANode) {
  if (!ANode) return;
  TCustomTabTreeNode* prev = nullptr;
  // Must be read before Unlink, which moves FLastChild back to the predecessor.
  const bool wasLast = FLastChild == ANode;
  if (!Unlink(ANode, &prev)) return;
  if (TCustomTabTreeNode* first = ANode->FFirstChild) {
    TCustomTabTreeNode* last = first;
    for (TCustomTabTreeNode* child = first; child; child = child->FNextSibling) {
      child->FParentNode = ListOwner();
      ++FCount;
      last = child;
    }
    // ANode is already out, so prev (or the list head) now points at the node that followed it;
    // the last adopted child has to link there before the head of the chain is hooked in.
    last->FNextSibling = prev ? prev->FNextSibling : FFirstChild;
    if (prev)
      prev->FNextSibling = first;
    else
      FFirstChild = first;
    if (wasLast) FLastChild = last;
  }
  // Without this, Free would find the adopted children still listed under ANode and destroy them
  // too.
  ANode->SeverChildren();
  --FCount;
  ChildCountChanged();
  ANode->Free();
  UpdateController();
}

// Empties the list before destroying anything, so whatever runs during the destruction sees no
// children rather than a half-removed chain. It asks for no new layout itself.
void TabNodeList::RemoveAllChildren() {
  TCustomTabTreeNode* node = FFirstChild;
  FFirstChild = nullptr;
  FLastChild = nullptr;
  FCount = 0;
  ChildCountChanged();
  while (node) {
    // Read before Free, which deletes the node.
    TCustomTabTreeNode* next = node->FNextSibling;
    // The list no longer holds the node, so its destruction must not try to unlink it.
    node->FLinked = false;
    node->Free();
    node = next;
  }
}

// Forgets the children without freeing them or changing their links; meant for children that
// another list has already taken over.
void TabNodeList::SeverChildren() {
  FFirstChild = nullptr;
  FLastChild = nullptr;
  FCount = 0;
}

// Copies the links into an array, sorts that and rebuilds the chain from it. The order of nodes
// that compare equal may change.
void TabNodeList::Sort(TTabCompareFunction ACompare, bool ARecurse) {
  // The resolved function is also handed to the recursive calls, so one order holds for the whole
  // subtree instead of each node's own default.
  if (!ACompare) ACompare = DefaultCompare();
  std::vector<TCustomTabTreeNode*> items;
  items.reserve(static_cast<size_t>(FCount));
  for (TCustomTabTreeNode* node = FFirstChild; node; node = node->FNextSibling) items.push_back(node);
  // An empty list must not reach QuickSort: with right = -1 the middle index is 0, an element an
  // empty vector does not have.
  if (items.size() > 1) QuickSort(items, 0, static_cast<int>(items.size()) - 1, ACompare);
  TCustomTabTreeNode* prev = nullptr;
  for (TCustomTabTreeNode* node : items) {
    if (prev)
      prev->FNextSibling = node;
    else
      FFirstChild = node;
    prev = node;
  }
  // The node now at the end may have come from the middle and still point at an old neighbour,
  // which would make the chain loop.
  if (prev) prev->FNextSibling = nullptr;
  FLastChild = prev;
  if (ARecurse)
    for (TCustomTabTreeNode* node : items) node->Sort(ACompare, true);
  UpdateController();
}

}  // namespace velm

// ---------------------------------------------------------------- root list

TTabTree::~TTabTree() { RemoveAllChildren(); }

// One stop flag is shared by all root walks, so a stop deep in one subtree ends the whole walk.
// Sibling links are read after the callbacks, so a callback must not destroy the node it is given.
void TTabTree::Iterate(const TTabIterateProc& ACallback) {
  if (!ACallback) return;
  bool stop = false;
  for (TCustomTabTreeNode* node = FFirstChild; node && !stop; node = node->NextSibling())
    node->Iterate(ACallback, stop);
}

void TTabTree::UpdateController() {
  if (FController) FController->Perform(TT_REARRANGE);
}

// ---------------------------------------------------------------- base control

TTabTreeBase::TTabTreeBase(QObject* AOwner) {
  // The cast gives null both for a null owner and for an object of another class, so both end in
  // the exception, before anything is registered.
  auto* controller = qobject_cast<TTabTreeController*>(AOwner);
  if (!controller) throw ETabTree("Tab node must be owner by TTabTreeController");
  FController = controller;
  FBounds = QRect(0, 0, 0, controller->RowHeight());
  controller->RegisterOwned(this);
}

TTabTreeBase::~TTabTreeBase() {
  if (FController) FController->UnregisterOwned(this);
}

void TTabTreeBase::DestroyNodeHandle() { FHandleAllocated = false; }

void TTabTreeBase::RequestAlign() {
  if (FController) FController->Perform(TT_REARRANGE);
}

bool TTabTreeBase::Perform(unsigned) { return false; }

void TTabTreeBase::SetVisible(bool AValue) {
  if (FVisible == AValue) return;
  FVisible = AValue;
  VisibleChanged();
  // Calls update directly because Invalidate skips invisible nodes, and a node just hidden still
  // has to be wiped from the screen.
  if (FHandleAllocated && FController) FController->update(FBounds);
}

void TTabTreeBase::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  FBounds = QRect(ALeft, ATop, AWidth, AHeight);
}

QColor TTabTreeBase::Color() const {
  if (FColorSet || !FController) return FColor;
  return FController->Color();
}

// The first call goes through even when the value equals FColor, since setting FColorSet is what
// stops Color from following the controller.
void TTabTreeBase::SetColor(const QColor& AColor) {
  if (FColorSet && FColor == AColor) return;
  FColorSet = true;
  FColor = AColor;
  Invalidate();
}

void TTabTreeBase::Invalidate() {
  if (FHandleAllocated && FVisible && FController && !FController->FDestroying) FController->update(FBounds);
}

void TTabSubTree::UpdateController() {
  if (FController) FController->Perform(TT_REARRANGE);
}

// The qualified name is needed: TTabSubTree overrides DefaultCompare to call this method, so a
// plain virtual call would recurse without end.
TTabCompareFunction TTabSubTree::GetDefaultCompareFunction() const { return TabNodeList::DefaultCompare(); }

// While the controller itself is being destroyed the children are left alone here; otherwise the
// subtree goes with its node.
void TTabSubTree::AutoDestroy() {
  if (FController && !FController->IsDestroying()) RemoveAllChildren();
}

// ---------------------------------------------------------------- node

TCustomTabTreeNode::TCustomTabTreeNode(QObject* AController, const QString& AKey, const QString& ACaption)
    : TTabSubTree(AController), FKey(AKey), FCaption(ACaption) {
  // Called from a constructor, this runs the version of this class; an override in a derived class
  // is not reached.
  AutoInitialize();
}

TCustomTabTreeNode::TCustomTabTreeNode(QObject* AController, const QString& AText)
    : TCustomTabTreeNode(AController, AText, AText) {}

TCustomTabTreeNode::TCustomTabTreeNode(QObject* AOwner) : TCustomTabTreeNode(AOwner, QString(), QString()) {}

void TCustomTabTreeNode::AutoInitialize() {
  TTabSubTree::AutoInitialize();
  Hint = FCaption;
  FFrontIcons = new TTabTreeIconList(this);
  FRearIcons = new TTabTreeIconList(this);
  // FParentColor is not among these and stays false; the background still follows the controller
  // until SetColor is called, through the fallback in Color.
  FParentCaptionProperties = FParentSwitchProperties = FParentChildSwitchProperties = true;
  FParentIconProperties = FParentMarginProperties = FParentTabStyle = true;
  CanvasFont = FController->font();
  CanvasFontColor = FController->FontColor();
  // State 1 makes the first use of the child switch minimize the children.
  FChildrenState = 1;
}

// The pointers are cleared because the node outlives its icon lists: its children are destroyed
// and the controller is notified after this point.
void TCustomTabTreeNode::AutoDestroy() {
  delete FFrontIcons;
  FFrontIcons = nullptr;
  delete FRearIcons;
  FRearIcons = nullptr;
  TTabSubTree::AutoDestroy();
}

// Order: destruction begins at the controller, the subtree goes first, then
// the controller hears of the removal (events, new home and active node).
void TCustomTabTreeNode::BeginDestruction() {
  FDestructionBegun = true;
  FDestroying = true;
  TTabTreeController* controller = FController;
  controller->NodeDestroyBegin();
  // Reached when a node is deleted or freed directly; the removing list operations clear FLinked
  // beforehand.
  if (FLinked && !controller->IsDestroying()) {
    // Destroyed while still in a list: take it out, so no list keeps a
    // dangling link, and lay out again when the destruction is over.
    velm::TabNodeList* list = FParentNode ? static_cast<velm::TabNodeList*>(FParentNode) : controller->Tree();
    if (list->Unlink(this, nullptr)) {
      --list->FCount;
      list->ChildCountChanged();
      controller->FArrangePending = true;
    }
  }
  AutoDestroy();
  controller->Notification(this);
}

// The flag check makes a repeated call during the destruction harmless to the sequence: it returns
// at once. NodeDestroyBegin, called in BeginDestruction, is paired with NodeDestroyEnd here.
void TCustomTabTreeNode::Free() {
  if (FDestructionBegun) return;
  // Kept in a local because the member is gone after delete this.
  TTabTreeController* controller = FController;
  BeginDestruction();
  delete this;
  controller->NodeDestroyEnd();
}

TCustomTabTreeNode::~TCustomTabTreeNode() {
  // After Free the work is done already; the rest serves a plain delete, which goes through the
  // same steps.
  if (FDestructionBegun) return;
  BeginDestruction();
  FController->NodeDestroyEnd();
}

// The object is gone when this returns, unless it was in no list, in which case nothing happens.
void TCustomTabTreeNode::Kill() {
  if (FParentNode)
    FParentNode->RemoveChild(this);
  else
    FController->Tree()->RemoveChild(this);
}

void TCustomTabTreeNode::KillAndAdopt() {
  if (FParentNode)
    FParentNode->RemoveAndAdopt(this);
  else
    FController->Tree()->RemoveAndAdopt(this);
}

// Also replaces a Hint that was set separately.
void TCustomTabTreeNode::SetCaption(const QString& AValue) {
  if (FCaption == AValue) return;
  FCaption = AValue;
  Hint = AValue;
  InvalidateMeasure();
  UpdateController();
}

void TCustomTabTreeNode::SetMinimized(bool AValue) {
  if (FMinimized == AValue) return;
  FMinimized = AValue;
  Invalidate();
  FController->NodeChangeState(this);
}

void TCustomTabTreeNode::VisibleChanged() {
  FController->NodeChangeState(this);
  UpdateController();
}

void TCustomTabTreeNode::SetSwitchIndex(int AValue) {
  if (FSwitchIndex == AValue) return;
  FSwitchIndex = AValue;
  Invalidate();
}

// The measure is dropped first and unconditionally, since the inherited part does nothing for a
// node that is hidden or not placed.
void TCustomTabTreeNode::Invalidate() {
  FMeasureValid = false;
  TTabSubTree::Invalidate();
}

// ---------------------------------------------------------------- appearance

void TCustomTabTreeNode::SetOwn(int& AField, int AValue, bool AParentFlag) {
  if (AField == AValue) return;
  AField = AValue;
  // While the parent flag is set the getter returns the controller's value, so the new own value
  // is stored for later and nothing visible changes.
  if (!AParentFlag) Invalidate();
}

void TCustomTabTreeNode::SetOwn(TVerticalJustification& AField, TVerticalJustification AValue, bool AParentFlag) {
  if (AField == AValue) return;
  AField = AValue;
  if (!AParentFlag) Invalidate();
}

// Always repaints on a change, because the flag decides which source a whole group of getters
// reads.
void TCustomTabTreeNode::SetFlag(bool& AField, bool AValue) {
  if (AField == AValue) return;
  AField = AValue;
  Invalidate();
}

void TCustomTabTreeNode::SetParentIconProperties(bool AValue) { SetFlag(FParentIconProperties, AValue); }
void TCustomTabTreeNode::SetParentChildSwitchProperties(bool AValue) {
  SetFlag(FParentChildSwitchProperties, AValue);
}
void TCustomTabTreeNode::SetParentMarginProperties(bool AValue) { SetFlag(FParentMarginProperties, AValue); }
void TCustomTabTreeNode::SetParentSwitchProperties(bool AValue) { SetFlag(FParentSwitchProperties, AValue); }
void TCustomTabTreeNode::SetParentCaptionProperties(bool AValue) { SetFlag(FParentCaptionProperties, AValue); }
void TCustomTabTreeNode::SetParentColor(bool AValue) { SetFlag(FParentColor, AValue); }
void TCustomTabTreeNode::SetParentTabStyle(bool AValue) { SetFlag(FParentTabStyle, AValue); }

// The name is pasted twice: CaptionMargin yields a getter that returns
// FController->CaptionMargin() or FCaptionMargin.
#define VELM_GROUP_GETTER(type, name, flag) \
  type TCustomTabTreeNode::name() const { return flag ? FController->name() : F##name; }
VELM_GROUP_GETTER(TVerticalJustification, CaptionJustification, FParentCaptionProperties)
VELM_GROUP_GETTER(int, CaptionMargin, FParentCaptionProperties)
VELM_GROUP_GETTER(int, CaptionVerticalOffset, FParentCaptionProperties)
VELM_GROUP_GETTER(TVerticalJustification, ChildSwitchJustification, FParentChildSwitchProperties)
VELM_GROUP_GETTER(int, ChildSwitchMargin, FParentChildSwitchProperties)
VELM_GROUP_GETTER(int, ChildSwitchVerticalOffset, FParentChildSwitchProperties)
VELM_GROUP_GETTER(TVerticalJustification, IconJustification, FParentIconProperties)
VELM_GROUP_GETTER(int, IconMargin, FParentIconProperties)
VELM_GROUP_GETTER(int, IconSpacing, FParentIconProperties)
VELM_GROUP_GETTER(int, IconVerticalOffset, FParentIconProperties)
VELM_GROUP_GETTER(int, LeftMargin, FParentMarginProperties)
VELM_GROUP_GETTER(int, RightMargin, FParentMarginProperties)
VELM_GROUP_GETTER(TVerticalJustification, SwitchJustification, FParentSwitchProperties)
VELM_GROUP_GETTER(int, SwitchVerticalOffset, FParentSwitchProperties)
VELM_GROUP_GETTER(TTabTreeNodeStyle, TabStyle, FParentTabStyle)
#undef VELM_GROUP_GETTER

QColor TCustomTabTreeNode::BackgroundColor() const { return FParentColor ? FController->Color() : Color(); }

void TCustomTabTreeNode::SetCaptionJustification(TVerticalJustification AValue) {
  SetOwn(FCaptionJustification, AValue, FParentCaptionProperties);
}
// Margins and spacing are held at 0 or more, so -5 is stored as 0; the vertical offsets keep
// negative values.
void TCustomTabTreeNode::SetCaptionMargin(int AValue) {
  SetOwn(FCaptionMargin, std::max(AValue, 0), FParentCaptionProperties);
}
void TCustomTabTreeNode::SetCaptionVerticalOffset(int AValue) {
  SetOwn(FCaptionVerticalOffset, AValue, FParentCaptionProperties);
}
void TCustomTabTreeNode::SetChildSwitchJustification(TVerticalJustification AValue) {
  SetOwn(FChildSwitchJustification, AValue, FParentChildSwitchProperties);
}
void TCustomTabTreeNode::SetChildSwitchMargin(int AValue) {
  SetOwn(FChildSwitchMargin, std::max(AValue, 0), FParentChildSwitchProperties);
}
void TCustomTabTreeNode::SetChildSwitchVerticalOffset(int AValue) {
  SetOwn(FChildSwitchVerticalOffset, AValue, FParentChildSwitchProperties);
}
void TCustomTabTreeNode::SetIconJustification(TVerticalJustification AValue) {
  SetOwn(FIconJustification, AValue, FParentIconProperties);
}
void TCustomTabTreeNode::SetIconMargin(int AValue) { SetOwn(FIconMargin, std::max(AValue, 0), FParentIconProperties); }
void TCustomTabTreeNode::SetIconSpacing(int AValue) {
  SetOwn(FIconSpacing, std::max(AValue, 0), FParentIconProperties);
}
void TCustomTabTreeNode::SetIconVerticalOffset(int AValue) {
  SetOwn(FIconVerticalOffset, AValue, FParentIconProperties);
}
void TCustomTabTreeNode::SetLeftMargin(int AValue) {
  SetOwn(FLeftMargin, std::max(AValue, 0), FParentMarginProperties);
}
void TCustomTabTreeNode::SetRightMargin(int AValue) {
  SetOwn(FRightMargin, std::max(AValue, 0), FParentMarginProperties);
}
void TCustomTabTreeNode::SetSwitchJustification(TVerticalJustification AValue) {
  SetOwn(FSwitchJustification, AValue, FParentSwitchProperties);
}
void TCustomTabTreeNode::SetSwitchVerticalOffset(int AValue) {
  SetOwn(FSwitchVerticalOffset, AValue, FParentSwitchProperties);
}
// A style field cannot bind to the int reference of SetOwn, so the same steps are written out.
void TCustomTabTreeNode::SetTabStyle(TTabTreeNodeStyle AValue) {
  if (FTabStyle == AValue) return;
  FTabStyle = AValue;
  if (!FParentTabStyle) Invalidate();
}

// ---------------------------------------------------------------- child switch

namespace {

// Changes the descendants, not the parent itself. Making them visible as well is what brings a
// hidden subtree back.
void SetSubtreeState(TCustomTabTreeNode* parent, bool minimized) {
  for (TCustomTabTreeNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
    child->SetMinimized(minimized);
    child->SetVisible(true);
    SetSubtreeState(child, minimized);
  }
}

void HideSubtree(TCustomTabTreeNode* parent) {
  for (TCustomTabTreeNode* child = parent->FirstChild(); child; child = child->NextSibling()) {
    child->SetVisible(false);
    HideSubtree(child);
  }
}

}  // namespace

// FChildrenState names the step the next call takes, not the present look. From 1 the calls
// minimize, hide and then restore the children, going 1, 2, 0, 1; when the hidden state is not
// allowed the cycle is 1, 0, 1.
void TCustomTabTreeNode::CycleChildren() {
  switch (FChildrenState) {
    case 0:
      SetChildrenState(false);
      FChildrenState = 1;
      break;
    case 1:
      SetChildrenState(true);
      FChildrenState = FController->AllowHiddenState() ? 2 : 0;
      break;
    default:
      HideAllChildren();
      FChildrenState = 0;
      break;
  }
  Invalidate();
}

// Brackets the many NodeChangeState calls of the walk in one update; begin and end must stay
// paired. FChildrenState is not touched, so a direct call does not advance the cycle.
void TCustomTabTreeNode::SetChildrenState(bool AMinimized) {
  FController->BeginStateUpdate();
  SetSubtreeState(this, AMinimized);
  FController->EndStateUpdate();
}

void TCustomTabTreeNode::HideAllChildren() {
  FController->BeginStateUpdate();
  HideSubtree(this);
  FController->EndStateUpdate();
}

// Brings the subtree back into view. A node whose next step was to hide (2) moves on to 0 with its
// children kept minimized, so its next step restores them.
void TCustomTabTreeNode::RemoveHiddenCycle() {
  SetVisible(true);
  if (FChildrenState == 2) {
    FChildrenState = 0;
    SetChildrenState(true);
    Invalidate();
  }
  for (TCustomTabTreeNode* child = FFirstChild; child; child = child->FNextSibling) child->RemoveHiddenCycle();
}

void TCustomTabTreeNode::Iterate(const TTabIterateProc& ACallback, bool& Stop) {
  if (!ACallback) return;
  ACallback(this, Stop);
  // Stop is tested before each descent, so a callback that sets it on this node also skips the
  // children.
  for (TCustomTabTreeNode* child = FFirstChild; child && !Stop; child = child->FNextSibling)
    child->Iterate(ACallback, Stop);
}

void TCustomTabTreeNode::Iterate(const TTabIterateProc& ACallback) {
  bool stop = false;
  Iterate(ACallback, stop);
}

// ---------------------------------------------------------------- messages

bool TCustomTabTreeNode::Perform(unsigned AMessage) {
  switch (AMessage) {
    case TT_ACTIVATE: TTActivate(); return true;
    case TT_DEACTIVATE: TTDeactivate(); return true;
    case TT_MARKDOMAIN: TTMarkDomain(); return true;
    case TT_UNMARKDOMAIN: TTUnmarkDomain(); return true;
    case TT_ICONUPDATE: TTIconUpdate(); return true;
    case TT_UPDATEFONT: TTUpdateFont(); return true;
    // TT_REARRANGE is not handled by nodes, so it ends in the base version and gives false.
    default: return TTabSubTree::Perform(AMessage);
  }
}

void TCustomTabTreeNode::TTActivate() {
  if (FActive) return;
  FActive = true;
  Invalidate();
}

void TCustomTabTreeNode::TTDeactivate() {
  if (!FActive) return;
  FActive = false;
  Invalidate();
}

void TCustomTabTreeNode::TTMarkDomain() {
  // The children are told before the node's own early return, so a child added under an already
  // marked node is still reached.
  for (TCustomTabTreeNode* child = FFirstChild; child; child = child->FNextSibling) child->Perform(TT_MARKDOMAIN);
  if (FInDomain) return;
  FInDomain = true;
  Invalidate();
}

void TCustomTabTreeNode::TTUnmarkDomain() {
  for (TCustomTabTreeNode* child = FFirstChild; child; child = child->FNextSibling) child->Perform(TT_UNMARKDOMAIN);
  if (!FInDomain) return;
  FInDomain = false;
  Invalidate();
}

void TCustomTabTreeNode::TTIconUpdate() { Rebuild(); }

// Nodes keep copies of the font and its colour, so a change at the controller shows after this
// message has refreshed them.
void TCustomTabTreeNode::TTUpdateFont() {
  if (!FController) return;
  CanvasFont = FController->font();
  CanvasFontColor = FController->FontColor();
  Invalidate();
}

void TCustomTabTreeNode::CMMouseEnter() {
  if (FMouseInside) return;
  FMouseInside = true;
  Perform(TT_MARKDOMAIN);
  // Needed besides the message: a node already marked through its parent skips the repaint there,
  // yet FMouseInside has changed.
  Invalidate();
}

void TCustomTabTreeNode::CMMouseLeave() {
  if (!FMouseInside) return;
  FMouseInside = false;
  Perform(TT_UNMARKDOMAIN);
  Invalidate();
}

// ---------------------------------------------------------------- input

void TCustomTabTreeNode::Click() {
  // Activation is requested before the event, so the OnClick handler runs after it.
  if (!FActive) FController->ActivateNode(this);
  if (OnClick) OnClick(this);
}

void TCustomTabTreeNode::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TCustomTabTreeNode::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (Button == Qt::LeftButton && ChildSwitchShown) {
    const QSize size = FController->GetChildSwitchSize();
    // The far edges are excluded: a switch at x = 40 with width 10 takes X from 40 to 49.
    // Coordinates are relative to the node, and OnMouseDown fires whether or not the switch was
    // hit.
    if (X >= ChildSwitchPos.x() && X < ChildSwitchPos.x() + size.width() && Y >= ChildSwitchPos.y() &&
        Y < ChildSwitchPos.y() + size.height())
      CycleChildren();
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TCustomTabTreeNode::MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TCustomTabTreeNode::MouseMove(Qt::KeyboardModifiers, int, int) {}

int TCustomTabTreeNode::CMHintShow() {
  // With the option on, hints are held back for nodes that are not minimized and still appear for
  // minimized ones.
  if (FController && FController->SupressMaximizedHints) return FMinimized ? 0 : 1;
  return 0;
}
