#pragma once
// Tab tree nodes: the node classes and their child lists, icon lists, the
// message numbers and event types. Nodes are plain objects, no widget each:
// the controller (Tabtree.h) lays them out, paints the placed ones and
// routes input to them. A node's "window" is its place in the last layout
// pass: HandleAllocated() tells whether it is shown.
//
// The private messages between controller and nodes keep their numbers and
// are delivered synchronously through Perform().

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPixmap;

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
// The page control has an event type of the same name; each lives in its unit.
namespace Tabtree {
using TTabChangingEvent = std::function<void(TTabTreeController* Sender, TCustomTabTreeNode* ANode,
                                             TCustomTabTreeNode* APrevNode, bool& AllowChange)>;
}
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
  // The caption's width in the canvas font: a paint measures only a caption
  // or a font that changed since the last one, not every caption of the tree.
  int CaptionAdvance();

  bool FDestructionBegun = false;
  // Apart from the node: the layout passes walk every node and read none of it.
  struct CaptionMeasure {
    QString caption;
    QFont font;
    int advance = 0;
  };
  std::unique_ptr<CaptionMeasure> FCaptionMeasure;

  friend class velm::TabNodeList;
  friend class TTabTreeController;
};

