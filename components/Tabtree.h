/*
 * Declares the widget that turns a tree of nodes into rows of placed tabs. Arrange drives each
 * pass: it flattens the visible nodes into the linear map, walks that array from the home node,
 * and collects the nodes that fit in a linked list of map nodes, which then give the tabs their
 * bounds and windows. Scrolling makes a node chosen by the last pass the new home and runs the
 * pass again. Arrange does nothing while a pass is already running or while the destroy depth or
 * the update count is not zero.
 */
#pragma once
// The tab tree control: the one widget of the tree of tabs. It owns the
// nodes (TabtreeNode.h), keeps the active and the first shown node, lays the
// visible nodes out in one scrolling row or in wrapping rows, paints them and
// routes mouse input, hints and drops to the node under the pointer.

#include "components/TabImageList.h"
#include "components/TabtreeNode.h"

#include <QPointer>
#include <QWidget>
#include <atomic>

class QFrame;
class QToolButton;

// One placed node of the last layout pass.
class TTabTreeMapNode {
 public:
  // Left, top, width and height, in that order.
  struct TBounds {
    int Left, Top, Width, Height;
  };
  // Keeps bare pointers to the controller and the node and owns neither, so deleting a map node
  // leaves the tab itself alive.
  TTabTreeMapNode(TTabTreeController* AController, TCustomTabTreeNode* ANode, const TBounds& ABounds)
      : Node(ANode), Bounds(ABounds), Controller(AController) {}
  void Move(const TBounds& ABounds) { Bounds = ABounds; }
  bool IsInView() const;
  // Hook for a subclass to correct Bounds. Place calls it after the view test and before the
  // bounds reach the node, so a change made here cannot alter whether the node gets a window.
  virtual void AdjustBounds() {}
  // Virtual because FreeNodeMap deletes through a TTabTreeMapNode pointer, even when the object is
  // a subclass.
  virtual ~TTabTreeMapNode() = default;
  void Place();

  // May be null. Arrange and Place both test it and skip such an entry.
  TCustomTabTreeNode* Node;
  // Relative to the control's top left corner, since IsInView tests them against the control's own
  // rect().
  TBounds Bounds;
  TTabTreeController* Controller;
  // Each new map node is put in front, so following Next visits the tabs in reverse order of
  // placement.
  TTabTreeMapNode* Next = nullptr;
};

// One visible node in tree order with the size found for it by MapNode. The row code reads these
// copies and need not ask the nodes again.
struct TTabTreeLinearMapEntry {
  TCustomTabTreeNode* Node;
  int Width;
  int Height;
};
using TTabTreeLinearMap = std::vector<TTabTreeLinearMapEntry>;

// The maps, scroll nodes and overflow flag describe the last pass that ran. They can lag behind
// settings changed since, for instance while a nonzero FUpdateCount holds the next pass back.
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
  // Negative margins become 0 before the comparison: with the margin at 0, a call with -5 changes
  // nothing and asks for no redraw.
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
  // The limit counts only while AutoAdjustHeight is on, and 0 then means no limit. A limit smaller
  // than one row is raised to it, so a RowHeight of 30 and a MaxHeight of 20 give a limit of 30.
  void SetMaxHeight(int AValue) { SetVerticalOnly(FMaxHeight, std::max(AValue, 0)); }
  QColor Color() const { return FColor; }
  void SetColor(const QColor& AValue);
  QFont Font() const { return font(); }
  // QWidget reports a changed font through changeEvent, so the reaction to a new font belongs
  // there and also covers one inherited from the parent.
  void SetFont(const QFont& AValue) { setFont(AValue); }
  // The colour of the font (a QFont carries none).
  QColor FontColor() const { return FFontColor; }
  void SetFontColor(const QColor& AValue);

  TTabActivateEvent OnNodeActivate;
  TTabStateChangeEvent OnNodeStateChange;
  TTabNotifyEvent OnNodeDestroy;
  Tabtree::TTabChangingEvent OnActiveNodeChanging;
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
  // Without a home node the next pass picks the first visible node in tree order, see
  // AddToLinearMap.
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
  // AIndex must lie between 0 and MapCount() - 1. The index is not checked, and the vector can be
  // longer than the map, so a larger index may read an entry left from an earlier pass.
  const TTabTreeLinearMapEntry& MapEntry(int AIndex) const { return FLinearMap[static_cast<size_t>(AIndex)]; }
  // The list belongs to the controller and the next pass deletes it, so no pointer into it may be
  // kept across Arrange.
  TTabTreeMapNode* NodeMap() const { return FNodeMap; }
  // The node that becomes home when scrolling back, or null when the layout already starts with
  // the first mapped node.
  TCustomTabTreeNode* ScrollBackNode() const { return FScrollBackNode; }
  // In vertical mode this is set as soon as a second row starts, even if all rows fit, so it must
  // be read together with Overflowed to know whether more tabs follow.
  TCustomTabTreeNode* ScrollForwardNode() const { return FScrollForwardNode; }
  bool Overflowed() const { return FOverflowed; }
  // Worked out by the vertical pass. A horizontal pass leaves the earlier value in place.
  int ComputedHeight() const { return FComputedHeight; }
  int UpdateCount() const { return FUpdateCount; }
  // Number of layout passes run so far (for callers that watch for work).
  int ArrangeCount() const { return FArrangeCount; }
  unsigned MeasureGeneration() const { return FMeasureGeneration; }
  // Null until Loaded has created the buttons, as are the right button and the panel.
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
  // Stores a setting and asks for a redraw, but only when the value differs, so setting the same
  // value again costs no pass.
  template <typename T>
  void SetRedraw(T& AField, T AValue) {
    if (AField == AValue) return;
    AField = AValue;
    Redraw();
  }
  // For settings that matter to wrapping rows. In horizontal mode the new value is stored without
  // a redraw and waits for whatever pass comes next.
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
  // A wrapped row may fill up to this edge exactly, while the single horizontal row needs each tab
  // to end before it.
  int RightCutoffEdge() const { return width(); }
  void AddToLayout(TCustomTabTreeNode* ANode, int ALeft, int ATop, int AWidth, int AHeight);
  void TranslateNodeMap();
  void PlaceNodeMap();
  void FreeNodeMap();
  static void LoseWindow(TCustomTabTreeNode* ANode);
  void CreateScrollButtons();
  void AlignScrollButtons();
  void UpdateScrollButtons();
  // The arguments name the buttons by position, left or upper first, not by scroll direction.
  // UpdateScrollButtonState does the mapping.
  void EnableScrollButtons(bool AFirst, bool ASecond);
  void UpdateScrollButtonState();

  bool FAllowHiddenState = false;
  TVerticalJustification FCaptionJustification = vjCenter;
  int FCaptionMargin = 3;
  int FCaptionVerticalOffset = 0;
  // A QPointer turns null by itself when its object is destroyed, so the image list is not owned
  // here and must be tested before use.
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
  // Number of valid entries in FLinearMap. MapAll resets this count and leaves the vector's size
  // alone, so size() is no substitute for it.
  int FMapCount = 0;
  TTabTreeLinearMap FLinearMap;
  TCustomTabTreeNode* FHomeNode = nullptr;
  TCustomTabTreeNode* FScrollBackNode = nullptr;
  TCustomTabTreeNode* FScrollForwardNode = nullptr;
  // Position of the home node in the linear map. It stays 0 when that node is not visible, and the
  // pass then starts with the first mapped node.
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
  // A node's cached width counts only if the node carries this same number, so raising it makes
  // the cached widths stale at once without a visit to the nodes.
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
