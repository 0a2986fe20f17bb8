#pragma once
// The tab tree: a control that shows a tree of tabs in rows. The nodes are
// plain objects (no widget each); the controller is the one widget, lays the
// nodes out, paints the placed ones and routes mouse input to them. A node's
// "window" is its place in the last layout pass: HandleAllocated() tells
// whether it is shown.
//
// The private messages between controller and nodes keep their numbers and
// are delivered synchronously through Perform().

#include "components/TabImageList.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

class QFrame;
class QPainter;
class QToolButton;

class TTabTreeController;
class TCustomTabTreeNode;

constexpr unsigned TT_REARRANGE = 2238;
constexpr unsigned TT_ACTIVATE = 2242;
constexpr unsigned TT_DEACTIVATE = 2243;
constexpr unsigned TT_MARKDOMAIN = 2245;
constexpr unsigned TT_UNMARKDOMAIN = 2246;
constexpr unsigned TT_ICONUPDATE = 2247;
constexpr unsigned TT_UPDATEFONT = 2249;

// Built-in bitmaps: 10 x 10 child switch glyphs and 8 x 8 scroll arrows.
enum TTabTreeBitmap { TT_CYCLE_MAX, TT_CYCLE_MIN, TT_CYCLE_HIDE, TT_SCROLL_UP, TT_SCROLL_DOWN, TT_SCROLL_LEFT, TT_SCROLL_RIGHT };

enum TVerticalJustification { vjTop, vjCenter, vjBottom };
enum TTabTreeNodeStyle { ttnsTabsDown, ttnsTabsUp, ttnsButtons, ttnsFlatButtons };
enum TNewRowDirection { nrDown, nrUp };
enum TTabTreeScrollMode { ttsmHorizontal, ttsmVertical };

class ETabTree : public std::runtime_error {
 public:
  explicit ETabTree(const char* message) : std::runtime_error(message) {}
};

using TTabActivateEvent =
    std::function<void(TTabTreeController* Sender, TCustomTabTreeNode* ANode, TCustomTabTreeNode* APrevNode)>;
using TTabStateChangeEvent =
    std::function<void(TTabTreeController* Sender, TCustomTabTreeNode* ANode, bool AMinimized, bool AHidden)>;
using TTabNotifyEvent = std::function<void(TTabTreeController* Sender, TCustomTabTreeNode* ANode)>;
using TTabChangingEvent = std::function<void(TTabTreeController* Sender, TCustomTabTreeNode* ANode,
                                             TCustomTabTreeNode* APrevNode, bool& AllowChange)>;
using TTabIterateProc = std::function<void(TCustomTabTreeNode* AItem, bool& Stop)>;
// Negative, zero or positive, as for a sort.
using TTabCompareFunction = int (*)(TCustomTabTreeNode* A, TCustomTabTreeNode* B);
// Node input events, as the inherited control events.
using TTabNodeNotifyEvent = std::function<void(TCustomTabTreeNode* Sender)>;
using TTabNodeMouseEvent = std::function<void(TCustomTabTreeNode* Sender, Qt::MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int X, int Y)>;
using TTabDragOverEvent =
    std::function<void(TCustomTabTreeNode* Sender, QObject* Source, int X, int Y, bool& Accept)>;
using TTabDragDropEvent = std::function<void(TCustomTabTreeNode* Sender, QObject* Source, int X, int Y)>;

// Growable list of image indexes bound to one node; every change tells the node.
class TTabTreeIconList {
 public:
  explicit TTabTreeIconList(TCustomTabTreeNode* ANode);

  void Add(int AImageIndex);
  void Insert(int APosition, int AImageIndex);
  void Delete(int APosition);
  void Clear();
  void SetIconIndex(int APosition, int AImageIndex);
  int GetIconIndex(int APosition) const { return FItems[static_cast<size_t>(APosition)]; }
  void SetCount(int ACount);
  int Count() const { return FCount; }
  int Capacity() const { return static_cast<int>(FItems.size()); }

  TCustomTabTreeNode* Node;

 private:
  void GrowForOneMore();
  void DoUpdate();
  std::vector<int> FItems;
  int FCount = 0;
};

namespace velm {

const QPixmap& TabTreeBitmap(TTabTreeBitmap ABitmap);

// The singly linked child list shared by the root list and every node.
class TabNodeList {
 public:
  virtual ~TabNodeList() = default;

  int Count() const { return FCount; }
  TCustomTabTreeNode* FirstChild() const { return FFirstChild; }

  virtual void AddChild(TCustomTabTreeNode* ANode);
  TCustomTabTreeNode* GetChild(int AIndex) const;
  TCustomTabTreeNode* FindChild(const QString& AKey) const;
  void RemoveChild(TCustomTabTreeNode* ANode);
  void RemoveAndAdopt(TCustomTabTreeNode* ANode);
  void RemoveAllChildren();
  void SeverChildren();
  void Sort(TTabCompareFunction ACompare = nullptr, bool ARecurse = false);
  virtual void UpdateController() = 0;

 protected:
  // The node holding this list; null for the root list.
  virtual TCustomTabTreeNode* ListOwner() = 0;
  virtual TTabCompareFunction DefaultCompare() const;
  // A child count that went from or to zero changes the owner's measure.
  void ChildCountChanged();
  // Unlinks ANode from this list; false when it is not in it.
  bool Unlink(TCustomTabTreeNode* ANode, TCustomTabTreeNode** APrev);

  TCustomTabTreeNode* FFirstChild = nullptr;
  TCustomTabTreeNode* FLastChild = nullptr;
  int FCount = 0;
  friend class ::TCustomTabTreeNode;
};

}  // namespace velm

// The controller's list of root nodes.
class TTabTree : public velm::TabNodeList {
 public:
  explicit TTabTree(TTabTreeController* AController) : FController(AController) {}
  ~TTabTree() override;
  TTabTreeController* Controller() const { return FController; }
  void Iterate(const TTabIterateProc& ACallback);
  void UpdateController() override;

 protected:
  TCustomTabTreeNode* ListOwner() override { return nullptr; }

 private:
  TTabTreeController* FController;
};

// Base of everything that lives in a tab tree: must be owned by a controller.
class TTabTreeBase {
 public:
  explicit TTabTreeBase(QObject* AOwner);
  virtual ~TTabTreeBase();
  TTabTreeBase(const TTabTreeBase&) = delete;
  TTabTreeBase& operator=(const TTabTreeBase&) = delete;

  TTabTreeController* Controller() const { return FController; }

  virtual void AutoInitialize() {}
  virtual void DestroyNodeHandle();
  virtual void RequestAlign();
  // Delivers one of the private messages; false when it has no handler here.
  virtual bool Perform(unsigned AMessage);

  // What a node has of a control.
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  int Left() const { return FBounds.left(); }
  int Top() const { return FBounds.top(); }
  int Width() const { return FBounds.width(); }
  int Height() const { return FBounds.height(); }
  QRect BoundsRect() const { return FBounds; }
  QRect ClientRect() const { return QRect(0, 0, FBounds.width(), FBounds.height()); }
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  bool HandleAllocated() const { return FHandleAllocated; }
  void HandleNeeded() { FHandleAllocated = true; }
  bool Destroying() const { return FDestroying; }

  QColor Color() const;
  void SetColor(const QColor& AColor);

  virtual void Invalidate();
  void Repaint() { Invalidate(); }

 protected:
  virtual void VisibleChanged() {}

  // Fields every layout pass reads of every node come first, so a pass over
  // thousands of nodes touches as few cache lines as possible.
  TTabTreeController* FController = nullptr;
  TCustomTabTreeNode* FParentNode = nullptr;
  TCustomTabTreeNode* FNextSibling = nullptr;
  QRect FBounds;
  bool FVisible = true;
  bool FHandleAllocated = false;
  bool FDestroying = false;
  // Measure cache: a pass re-uses the last measure while nothing it depends
  // on changed (the controller's generation counts its setting changes).
  bool FMeasureValid = false;
  // Still linked into a list (a plain destruction then unlinks it).
  bool FLinked = false;
  bool FColorSet = false;
  unsigned FMeasureGeneration = 0;
  int FMeasuredHeight = 0;
  int FMeasuredWidth = 0;
  // The width the node's Build (with any override) gave at that measure.
  int FPassWidth = 0;
  QColor FColor;
  // Owned-node chain of the controller, so it can free what is left.
  TTabTreeBase* FOwnedPrev = nullptr;
  TTabTreeBase* FOwnedNext = nullptr;

 public:
  QString Hint;
  // The canvas: font and its colour kept with the node, painter set while painting.
  QFont CanvasFont;
  QColor CanvasFontColor;
  QPainter* Canvas = nullptr;
  friend class TTabTreeController;
  friend class velm::TabNodeList;
};

// Adds the ordered child list to the base. The list comes first in the
// object, next to the base's hot fields.
class TTabSubTree : public velm::TabNodeList, public TTabTreeBase {
 public:
  explicit TTabSubTree(QObject* AOwner) : TTabTreeBase(AOwner) {}
  void UpdateController() override;
  virtual TTabCompareFunction GetDefaultCompareFunction() const;

 protected:
  TTabCompareFunction DefaultCompare() const override { return GetDefaultCompareFunction(); }
  virtual void AutoDestroy();
};

class TCustomTabTreeNode : public TTabSubTree {
 public:
  TCustomTabTreeNode(QObject* AController, const QString& AKey, const QString& ACaption);
  TCustomTabTreeNode(QObject* AController, const QString& AText);
  explicit TCustomTabTreeNode(QObject* AOwner);
  ~TCustomTabTreeNode() override;

  // Takes the node out of its list and destroys it (with its subtree) /
  // leaves its children in its place.
  void Kill();
  void KillAndAdopt();
  // Destroys the node in the documented order; the list operations use it.
  void Free();

  const QString& Key() const { return FKey; }
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& AValue);
  bool Minimized() const { return FMinimized; }
  void SetMinimized(bool AValue);
  bool Active() const { return FActive; }
  bool MouseInside() const { return FMouseInside; }
  bool InDomain() const { return FInDomain; }
  int ChildrenState() const { return FChildrenState; }
  int SwitchIndex() const { return FSwitchIndex; }
  void SetSwitchIndex(int AValue);
  TCustomTabTreeNode* ParentNode() const { return FParentNode; }
  TCustomTabTreeNode* NextSibling() const { return FNextSibling; }
  TTabTreeIconList* FrontIcons() const { return FFrontIcons; }
  TTabTreeIconList* RearIcons() const { return FRearIcons; }

  // Parent flags.
  bool ParentIconProperties() const { return FParentIconProperties; }
  bool ParentChildSwitchProperties() const { return FParentChildSwitchProperties; }
  bool ParentMarginProperties() const { return FParentMarginProperties; }
  bool ParentSwitchProperties() const { return FParentSwitchProperties; }
  bool ParentCaptionProperties() const { return FParentCaptionProperties; }
  bool ParentColor() const { return FParentColor; }
  bool ParentTabStyle() const { return FParentTabStyle; }
  void SetParentIconProperties(bool AValue);
  void SetParentChildSwitchProperties(bool AValue);
  void SetParentMarginProperties(bool AValue);
  void SetParentSwitchProperties(bool AValue);
  void SetParentCaptionProperties(bool AValue);
  void SetParentColor(bool AValue);
  void SetParentTabStyle(bool AValue);

  // Appearance: the getters give the controller's value while the group's
  // parent flag is set, the node's own value otherwise.
  TVerticalJustification CaptionJustification() const;
  int CaptionMargin() const;
  int CaptionVerticalOffset() const;
  TVerticalJustification ChildSwitchJustification() const;
  int ChildSwitchMargin() const;
  int ChildSwitchVerticalOffset() const;
  TVerticalJustification IconJustification() const;
  int IconMargin() const;
  int IconSpacing() const;
  int IconVerticalOffset() const;
  int LeftMargin() const;
  int RightMargin() const;
  TVerticalJustification SwitchJustification() const;
  int SwitchVerticalOffset() const;
  TTabTreeNodeStyle TabStyle() const;
  TTabTreeNodeStyle OwnTabStyle() const { return FTabStyle; }
  QColor BackgroundColor() const;
  QColor GetBackgroundColor() const { return BackgroundColor(); }

  void SetCaptionJustification(TVerticalJustification AValue);
  void SetCaptionMargin(int AValue);
  void SetCaptionVerticalOffset(int AValue);
  void SetChildSwitchJustification(TVerticalJustification AValue);
  void SetChildSwitchMargin(int AValue);
  void SetChildSwitchVerticalOffset(int AValue);
  void SetIconJustification(TVerticalJustification AValue);
  void SetIconMargin(int AValue);
  void SetIconSpacing(int AValue);
  void SetIconVerticalOffset(int AValue);
  void SetLeftMargin(int AValue);
  void SetRightMargin(int AValue);
  void SetSwitchJustification(TVerticalJustification AValue);
  void SetSwitchVerticalOffset(int AValue);
  void SetTabStyle(TTabTreeNodeStyle AValue);

  // Child switch and subtree states.
  void CycleChildren();
  void SetChildrenState(bool AMinimized);
  void HideAllChildren();
  void RemoveHiddenCycle();

  // Pre-order walk starting with this node.
  void Iterate(const TTabIterateProc& ACallback, bool& Stop);
  void Iterate(const TTabIterateProc& ACallback);

  virtual bool EligibleCandidate() const { return FVisible && !FDestroying; }

  // Measuring and painting.
  virtual void Build(int& AWidth, int& AHeight);
  void Rebuild();
  void RegisterSize(int AWidth, int AHeight);
  virtual void Draw();
  virtual int GetNodeVerticalOffset();
  virtual void SetCaptionFont();
  int GetSwitchIndex() const;
  virtual void Paint();

  // Input, as the control's handlers.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void MouseMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void CMMouseEnter();
  void CMMouseLeave();
  // 1: the hint is not shown; 0: the inherited handling shows it.
  virtual int CMHintShow();

  bool Perform(unsigned AMessage) override;
  void Invalidate() override;
  // Forgets the cached measure, so the next pass measures the node afresh.
  void InvalidateMeasure() { FMeasureValid = false; }

  TTabNodeNotifyEvent OnClick;
  TTabNodeNotifyEvent OnDblClick;
  TTabNodeMouseEvent OnMouseDown;
  TTabNodeMouseEvent OnMouseUp;
  TTabDragOverEvent OnDragOver;
  TTabDragDropEvent OnDragDrop;

  // Layout results of Build, in node coordinates.
  bool SwitchShown = false, CaptionShown = false, FrontIconsShown = false, RearIconsShown = false,
       ChildSwitchShown = false;
  QPoint SwitchPos, CaptionPos, FrontIconsPos, RearIconsPos, ChildSwitchPos;

 protected:
  void AutoInitialize() override;
  void AutoDestroy() override;
  void VisibleChanged() override;

  virtual void TTActivate();
  virtual void TTDeactivate();
  virtual void TTMarkDomain();
  virtual void TTUnmarkDomain();
  virtual void TTIconUpdate();
  virtual void TTUpdateFont();

  // Steps of Build.
  void PlaceSwitch(int& X);
  void PlaceIcons(int& X, TTabTreeIconList* AList, bool& AShown, QPoint& APos);
  void PlaceFrontIcons(int& X) { PlaceIcons(X, FFrontIcons, FrontIconsShown, FrontIconsPos); }
  void PlaceCaption(int& X);
  void PlaceRearIcons(int& X) { PlaceIcons(X, FRearIcons, RearIconsShown, RearIconsPos); }
  void PlaceChildSwitch(int& X);
  void EnforceMinimumWidth(int& X);
  int JustifiedTop(int AHeight, TVerticalJustification AJustification, int ABase) const;

  // Steps of Draw.
  void FillBackground();
  void DrawSwitch();
  void DrawIcons();
  void DrawCaption();
  void DrawChildSwitch();
  void DrawNodeBorder();
  void DrawTabNodeBorder(bool ATabsDown);
  void DrawButtonNodeBorder();
  void DrawFlatButtonNodeBorder();

  // Sets an own value and repaints when it shows.
  void SetOwn(int& AField, int AValue, bool AParentFlag);
  void SetOwn(TVerticalJustification& AField, TVerticalJustification AValue, bool AParentFlag);
  void SetFlag(bool& AField, bool AValue);

  QString FKey;
  QString FCaption;
  bool FParentIconProperties = true;
  bool FParentChildSwitchProperties = true;
  bool FParentMarginProperties = true;
  bool FParentSwitchProperties = true;
  bool FParentCaptionProperties = true;
  int FSwitchVerticalOffset = 0;
  int FCaptionMargin = 0;
  int FChildSwitchVerticalOffset = 0;
  int FIconVerticalOffset = 0;
  int FLeftMargin = 0;
  int FRightMargin = 0;
  int FChildSwitchMargin = 0;
  int FCaptionVerticalOffset = 0;
  int FIconMargin = 0;
  int FIconSpacing = 0;
  TVerticalJustification FCaptionJustification = vjTop;
  TVerticalJustification FChildSwitchJustification = vjTop;
  TVerticalJustification FSwitchJustification = vjTop;
  TVerticalJustification FIconJustification = vjTop;
  bool FMinimized = false;
  int FSwitchIndex = 0;
  int FChildrenState = 1;
  bool FParentColor = false;
  bool FParentTabStyle = true;
  TTabTreeNodeStyle FTabStyle = ttnsTabsDown;
  bool FActive = false;
  bool FMouseInside = false;
  bool FInDomain = false;
  TTabTreeIconList* FFrontIcons = nullptr;
  TTabTreeIconList* FRearIcons = nullptr;

 private:
  TCustomTabTreeNode* ListOwner() override { return this; }
  void BeginDestruction();

  bool FDestructionBegun = false;

  friend class velm::TabNodeList;
  friend class TTabTreeController;
};

// One placed node of the last layout pass.
class TTabTreeMapNode {
 public:
  // Left, top, width and height, in that order.
  struct TBounds {
    int Left, Top, Width, Height;
  };
  TTabTreeMapNode(TTabTreeController* AController, TCustomTabTreeNode* ANode, const TBounds& ABounds)
      : Node(ANode), Bounds(ABounds), Controller(AController) {}
  void Move(const TBounds& ABounds) { Bounds = ABounds; }
  bool IsInView() const;
  virtual void AdjustBounds() {}
  virtual ~TTabTreeMapNode() = default;
  void Place();

  TCustomTabTreeNode* Node;
  TBounds Bounds;
  TTabTreeController* Controller;
  TTabTreeMapNode* Next = nullptr;
};

struct TTabTreeLinearMapEntry {
  TCustomTabTreeNode* Node;
  int Width;
  int Height;
};
using TTabTreeLinearMap = std::vector<TTabTreeLinearMapEntry>;

class TTabTreeController : public QWidget {
  Q_OBJECT
 public:
  explicit TTabTreeController(QWidget* AParent = nullptr);
  ~TTabTreeController() override;

  // Published settings.
  bool AllowHiddenState() const { return FAllowHiddenState; }
  void SetAllowHiddenState(bool AValue);
  TVerticalJustification CaptionJustification() const { return FCaptionJustification; }
  void SetCaptionJustification(TVerticalJustification AValue) { SetRedraw(FCaptionJustification, AValue); }
  int CaptionMargin() const { return FCaptionMargin; }
  void SetCaptionMargin(int AValue) { SetRedraw(FCaptionMargin, AValue); }
  int CaptionVerticalOffset() const { return FCaptionVerticalOffset; }
  void SetCaptionVerticalOffset(int AValue) { SetRedraw(FCaptionVerticalOffset, AValue); }
  velm::TabImageList* ChildSwitchImages() const { return FChildSwitchImages; }
  void SetChildSwitchImages(velm::TabImageList* AValue) { SetImages(FChildSwitchImages, AValue); }
  TVerticalJustification ChildSwitchJustification() const { return FChildSwitchJustification; }
  void SetChildSwitchJustification(TVerticalJustification AValue) { SetRedraw(FChildSwitchJustification, AValue); }
  int ChildSwitchMargin() const { return FChildSwitchMargin; }
  void SetChildSwitchMargin(int AValue) { SetRedraw(FChildSwitchMargin, AValue); }
  int ChildSwitchVerticalOffset() const { return FChildSwitchVerticalOffset; }
  void SetChildSwitchVerticalOffset(int AValue) { SetRedraw(FChildSwitchVerticalOffset, AValue); }
  bool DisplayDomainSwitchImage() const { return FDisplayDomainSwitchImage; }
  void SetDisplayDomainSwitchImage(bool AValue) { FDisplayDomainSwitchImage = AValue; }
  int DisplayDomainSwitchIndex() const { return FDisplayDomainSwitchIndex; }
  void SetDisplayDomainSwitchIndex(int AValue) { FDisplayDomainSwitchIndex = AValue; }
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool AValue) { FHotTrack = AValue; }
  velm::TabImageList* IconImages() const { return FIconImages; }
  void SetIconImages(velm::TabImageList* AValue) { SetImages(FIconImages, AValue); }
  TVerticalJustification IconJustification() const { return FIconJustification; }
  void SetIconJustification(TVerticalJustification AValue) { SetRedraw(FIconJustification, AValue); }
  int IconMargin() const { return FIconMargin; }
  void SetIconMargin(int AValue) { SetRedraw(FIconMargin, AValue); }
  int IconSpacing() const { return FIconSpacing; }
  void SetIconSpacing(int AValue) { SetRedraw(FIconSpacing, AValue); }
  int IconVerticalOffset() const { return FIconVerticalOffset; }
  void SetIconVerticalOffset(int AValue) { SetRedraw(FIconVerticalOffset, AValue); }
  int LeftMargin() const { return FLeftMargin; }
  void SetLeftMargin(int AValue) { SetRedraw(FLeftMargin, std::max(AValue, 0)); }
  int MinimumTabWidth() const { return FMinimumTabWidth; }
  void SetMinimumTabWidth(int AValue) { SetRedraw(FMinimumTabWidth, std::max(AValue, 0)); }
  int MinimumCollapsedTabWidth() const { return FMinimumCollapsedTabWidth; }
  void SetMinimumCollapsedTabWidth(int AValue) { SetRedraw(FMinimumCollapsedTabWidth, std::max(AValue, 0)); }
  int RightMargin() const { return FRightMargin; }
  void SetRightMargin(int AValue) { SetRedraw(FRightMargin, std::max(AValue, 0)); }
  bool SupressMaximizedHints = true;
  velm::TabImageList* SwitchImages() const { return FSwitchImages; }
  void SetSwitchImages(velm::TabImageList* AValue) { SetImages(FSwitchImages, AValue); }
  TVerticalJustification SwitchJustification() const { return FSwitchJustification; }
  void SetSwitchJustification(TVerticalJustification AValue) { SetRedraw(FSwitchJustification, AValue); }
  int SwitchVerticalOffset() const { return FSwitchVerticalOffset; }
  void SetSwitchVerticalOffset(int AValue) { SetRedraw(FSwitchVerticalOffset, AValue); }
  TTabTreeNodeStyle TabStyle() const { return FTabStyle; }
  void SetTabStyle(TTabTreeNodeStyle AValue);
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int AValue) { SetVerticalOnly(FRowHeight, std::max(AValue, 0)); }
  TNewRowDirection NewRowDirection() const { return FNewRowDirection; }
  void SetNewRowDirection(TNewRowDirection AValue);
  TTabTreeScrollMode ScrollMode() const { return FScrollMode; }
  void SetScrollMode(TTabTreeScrollMode AValue);
  bool AutoAdjustHeight() const { return FAutoAdjustHeight; }
  void SetAutoAdjustHeight(bool AValue) { SetVerticalOnly(FAutoAdjustHeight, AValue); }
  bool IntegralHeight() const { return FIntegralHeight; }
  void SetIntegralHeight(bool AValue) { SetVerticalOnly(FIntegralHeight, AValue); }
  int MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(int AValue) { SetVerticalOnly(FMaxHeight, std::max(AValue, 0)); }
  QColor Color() const { return FColor; }
  void SetColor(const QColor& AValue);
  QFont Font() const { return font(); }
  void SetFont(const QFont& AValue) { setFont(AValue); }
  // The colour of the font (a QFont carries none).
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor& AValue);

  TTabActivateEvent OnNodeActivate;
  TTabStateChangeEvent OnNodeStateChange;
  TTabNotifyEvent OnNodeDestroy;
  TTabChangingEvent OnActiveNodeChanging;
  // Input on the control itself, where no node is.
  std::function<void(TTabTreeController* Sender)> OnClick;
  std::function<void(TTabTreeController* Sender)> OnDblClick;
  std::function<void(TTabTreeController* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y)>
      OnMouseDown;
  std::function<void(TTabTreeController* Sender, QObject* Source, int X, int Y, bool& Accept)> OnDragOver;
  std::function<void(TTabTreeController* Sender, QObject* Source, int X, int Y)> OnDragDrop;

  // Tree and activation.
  TTabTree* Tree() const { return FTree; }
  TCustomTabTreeNode* ActiveNode() const { return FActiveNode; }
  void SetActiveNode(TCustomTabTreeNode* AValue) { ActivateNode(AValue); }
  virtual void ActivateNode(TCustomTabTreeNode* ANode);
  virtual void NodeChangeState(TCustomTabTreeNode* ANode);
  TCustomTabTreeNode* HomeNode() const { return FHomeNode; }
  void SetHomeNode(TCustomTabTreeNode* AValue);
  void Home() { SetHomeNode(nullptr); }
  TCustomTabTreeNode* LinearPrevNode(TCustomTabTreeNode* ANode);
  TCustomTabTreeNode* LinearNextNode(TCustomTabTreeNode* ANode);
  void MaximizeAll();
  void MinimizeAll();

  void BeginAddGroup();
  void EndAddGroup();
  void BeginStateUpdate() { BeginAddGroup(); }
  void EndStateUpdate() { EndAddGroup(); }
  void Redraw();
  void RefreshAll();
  void NodeDestroyBegin();
  void NodeDestroyEnd();
  void UpdateAfterDestruction();
  void BroadcastToNodes(unsigned AMessage);
  void SendMessageToTree(TCustomTabTreeNode* ANode, unsigned AMessage);
  QSize GetChildSwitchSize() const;
  QSize GetSwitchSize() const;
  QSize GetIconSize() const;
  // Removal notice for a node that is going away.
  virtual void Notification(TCustomTabTreeNode* ANode);
  bool Perform(unsigned AMessage);
  // After the form's properties are set: creates the scroll buttons.
  virtual void Loaded();
  bool IsDestroying() const { return FDestroying; }

  // Layout pass and scrolling.
  void Arrange();
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void ScrollForward();
  void ScrollBack();
  void LeftScrollClick();
  void RightScrollClick();

  // Results of the last pass.
  int MapCount() const { return FMapCount; }
  int HomeIndex() const { return FHomeIndex; }
  const TTabTreeLinearMapEntry& MapEntry(int AIndex) const { return FLinearMap[static_cast<size_t>(AIndex)]; }
  TTabTreeMapNode* NodeMap() const { return FNodeMap; }
  TCustomTabTreeNode* ScrollBackNode() const { return FScrollBackNode; }
  TCustomTabTreeNode* ScrollForwardNode() const { return FScrollForwardNode; }
  bool Overflowed() const { return FOverflowed; }
  int ComputedHeight() const { return FComputedHeight; }
  int UpdateCount() const { return FUpdateCount; }
  // Number of layout passes run so far (for callers that watch for work).
  int ArrangeCount() const { return FArrangeCount; }
  unsigned MeasureGeneration() const { return FMeasureGeneration; }
  QToolButton* LeftScrollButton() const { return FLeftScrollButton; }
  QToolButton* RightScrollButton() const { return FRightScrollButton; }
  QFrame* ScrollButtonPanel() const { return FScrollButtonPanel; }
  // The shown node under a point of the control, or null.
  TCustomTabTreeNode* NodeAt(const QPoint& APoint) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;
  bool event(QEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
  void leaveEvent(QEvent* AEvent) override;
  void dragEnterEvent(QDragEnterEvent* AEvent) override;
  void dragMoveEvent(QDragMoveEvent* AEvent) override;
  void dropEvent(QDropEvent* AEvent) override;

  virtual void TTRearrange();
  virtual void CMFontChanged();

 private:
  template <typename T>
  void SetRedraw(T& AField, T AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Redraw();
  }
  template <typename T>
  void SetVerticalOnly(T& AField, T AValue) {
    if (AField == AValue) return;
    AField = AValue;
    if (FScrollMode == ttsmVertical) Redraw();
  }
  void SetImages(QPointer<velm::TabImageList>& AField, velm::TabImageList* AValue);
  void ElectHomeNode(TCustomTabTreeNode* ARemoved);
  void ElectActiveNode(TCustomTabTreeNode* ARemoved);
  void SetMouseNode(TCustomTabTreeNode* ANode);
  void RegisterOwned(TTabTreeBase* ANode);
  void UnregisterOwned(TTabTreeBase* ANode);
  void DropMapReferences(TCustomTabTreeNode* ANode);

  // Steps of the pass.
  void ArrangeHorizontal();
  void ArrangeVertical();
  void MapAll();
  void MapTree(TCustomTabTreeNode* ANode);
  void MapNode(TCustomTabTreeNode* ANode);
  void AddToLinearMap(TCustomTabTreeNode* ANode, int AWidth, int AHeight);
  void ResetOrigin(int& X, int& Y);
  bool UpdateOrigin(int& X, int& Y, int AWidth, bool AKeepRow, bool& AOverflow);
  int RightCutoffEdge() const { return width(); }
  void AddToLayout(TCustomTabTreeNode* ANode, int ALeft, int ATop, int AWidth, int AHeight);
  void TranslateNodeMap();
  void PlaceNodeMap();
  void FreeNodeMap();
  static void LoseWindow(TCustomTabTreeNode* ANode);
  void CreateScrollButtons();
  void AlignScrollButtons();
  void UpdateScrollButtons();
  void EnableScrollButtons(bool AFirst, bool ASecond);
  void UpdateScrollButtonState();

  bool FAllowHiddenState = false;
  TVerticalJustification FCaptionJustification = vjCenter;
  int FCaptionMargin = 3;
  int FCaptionVerticalOffset = 0;
  QPointer<velm::TabImageList> FChildSwitchImages;
  TVerticalJustification FChildSwitchJustification = vjCenter;
  int FChildSwitchMargin = 3;
  int FChildSwitchVerticalOffset = 0;
  bool FHotTrack = true;
  QPointer<velm::TabImageList> FIconImages;
  TVerticalJustification FIconJustification = vjCenter;
  int FIconMargin = 3;
  int FIconSpacing = 2;
  int FIconVerticalOffset = 0;
  QPointer<velm::TabImageList> FSwitchImages;
  int FSwitchVerticalOffset = 0;
  TVerticalJustification FSwitchJustification = vjCenter;
  int FComputedHeight = 0;
  bool FOverflowed = false;
  int FRearrangeDepth = 0;
  int FRightMargin = 3;
  int FLeftMargin = 3;
  int FUpdateCount = 0;
  TTabTreeNodeStyle FTabStyle = ttnsTabsDown;
  bool FDisplayDomainSwitchImage = true;
  int FDisplayDomainSwitchIndex = 0;
  int FMinimumTabWidth = 0;
  int FRowHeight = 30;
  TNewRowDirection FNewRowDirection = nrDown;
  TTabTreeScrollMode FScrollMode = ttsmHorizontal;
  int FMinimumCollapsedTabWidth = 0;
  bool FIntegralHeight = true;
  bool FAutoAdjustHeight = true;
  int FMaxHeight = 0;
  int FMapCount = 0;
  TTabTreeLinearMap FLinearMap;
  TCustomTabTreeNode* FHomeNode = nullptr;
  TCustomTabTreeNode* FScrollBackNode = nullptr;
  TCustomTabTreeNode* FScrollForwardNode = nullptr;
  int FHomeIndex = 0;
  TCustomTabTreeNode* FNavTarget = nullptr;
  TCustomTabTreeNode* FNavResult = nullptr;
  TCustomTabTreeNode* FNavLastEligible = nullptr;
  std::atomic<int> FDestroyDepth{0};
  bool FArrangePending = false;
  TTabTree* FTree = nullptr;
  TTabTreeMapNode* FNodeMap = nullptr;
  bool FArranging = false;
  TCustomTabTreeNode* FActiveNode = nullptr;
  QToolButton* FLeftScrollButton = nullptr;
  QToolButton* FRightScrollButton = nullptr;
  QFrame* FScrollButtonPanel = nullptr;

  QColor FColor;
  QColor FFontColor{Qt::black};
  bool FDestroying = false;
  bool FPainting = false;
  bool FRearrangeQueued = false;
  int FArrangeCount = 0;
  unsigned FMeasureGeneration = 1;
  QSize FLastSize;
  TTabTreeBase* FOwnedFirst = nullptr;
  TCustomTabTreeNode* FMouseNode = nullptr;
  TCustomTabTreeNode* FPressedNode = nullptr;
  bool FSuppressClick = false;
  bool FPressedOutside = false;

  friend class TCustomTabTreeNode;
  friend class TTabTreeBase;
  friend class TTabTreeMapNode;
};
