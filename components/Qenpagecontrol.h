#pragma once
// Tab control and page control.
//
//   auto* pc = new TqenPageControl(form);
//   auto* sheet = new TqenTabSheet;          // invisible, TabVisible true
//   sheet->SetCaption("Favorites");
//   sheet->SetPageControl(pc);               // joins: gets a tab, becomes the sheet's parent
//   pc->SetActivePage(sheet);
//
// TqenCustomTabControl keeps no tab data of its own: the tab strings read and
// write the tab window (velm::TabWindow), which the control throws away and
// builds again when a style change needs a new window (RecreateWnd); the tabs
// and the selection survive that. Setters raise velm::EListError or
// velm::EInvalidOperation and change nothing when they do.
#include "components/ClassLibraryErrors.h"
#include "components/ImageList.h"
#include "components/TabWindow.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace velm {
class TabScrollArrows;

// Hit flags of GetHitTestInfoAt (bit positions of the class library's set).
enum THitTest : quint16 { htNowhere = 1 << 2, htOnItem = 1 << 3, htOnIcon = 1 << 5, htOnLabel = 1 << 7 };
using THitTests = quint16;
}  // namespace velm

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };

class TqenCustomTabControl;
class TqenPageControl;
class TqenTabSheet;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TTabChangingEvent = std::function<void(QObject* Sender, bool& AllowChange)>;
using TqenDrawTabEvent =
    std::function<void(TqenCustomTabControl* Control, int TabIndex, const QRect& Rect, bool Active)>;
using TTabGetImageEvent = std::function<void(QObject* Sender, int TabIndex, int& ImageIndex)>;

// The captions and attached objects of the tabs, read from and written to
// the tab window.
class TqenTabStrings {
 public:
  explicit TqenTabStrings(TqenCustomTabControl* control) : control_(control) {}

  QString Get(int Index) const;
  int GetCount() const;
  int Count() const { return GetCount(); }
  QObject* GetObject(int Index) const;
  void Put(int Index, const QString& S);
  void PutObject(int Index, QObject* AObject);
  void Insert(int Index, const QString& S);
  void InsertObject(int Index, const QString& S, QObject* AObject);
  int Add(const QString& S);
  int AddObject(const QString& S, QObject* AObject);
  void Delete(int Index);
  void Clear();
  void Move(int CurIndex, int NewIndex);
  int IndexOf(const QString& S) const;
  int IndexOfObject(QObject* AObject) const;
  void Assign(const QStringList& Source);
  QStringList ToStringList() const;

  void BeginUpdate();
  void EndUpdate();

 private:
  void SetUpdateState(bool Updating);
  velm::TabWindow& Window() const;

  TqenCustomTabControl* control_;
  int updateCount_ = 0;
};

class TqenCustomTabControl : public QWidget {
  Q_OBJECT
 public:
  explicit TqenCustomTabControl(QWidget* parent = nullptr);
  ~TqenCustomTabControl() override;

  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool Value);
  velm::TCustomImageList* Images() const { return images_; }
  void SetImages(velm::TCustomImageList* Value);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool Value);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool Value);
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool Value);
  bool RaggedRight() const { return raggedRight_; }
  void SetRaggedRight(bool Value);
  bool ScrollOpposite() const { return scrollOpposite_; }
  void SetScrollOpposite(bool Value);
  TTabStyle Style() const { return style_; }
  void SetStyle(TTabStyle Value);
  TTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TTabPosition Value);
  int TabHeight() const { return tabHeight_; }
  void SetTabHeight(int Value);
  int TabWidth() const { return tabWidth_; }
  void SetTabWidth(int Value);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool Value);
  int TabIndex() const;
  void SetTabIndex(int Value);
  TqenTabStrings* Tabs() { return &tabs_; }
  void SetTabs(const QStringList& Value) { tabs_.Assign(Value); }
  QRect DisplayRect() const;

  int IndexOfTabAt(int X, int Y) const;
  velm::THitTests GetHitTestInfoAt(int X, int Y) const;
  QRect TabRect(int Index) const;
  int RowCount() const;
  void ScrollTabs(int Delta);

  // Runs after the properties of a stored layout were applied.
  virtual void Loaded();
  // Accelerator of a tab caption ("&Favorites"); returns whether it was taken.
  bool DialogChar(QChar Key);

  // The canvas of the tab being drawn; valid only inside DrawTab/OnDrawTab.
  QPainter* Canvas() const { return canvas_; }

  // The tab window: replaced by RecreateWnd, which keeps tabs and selection.
  velm::TabWindow* Handle() const { return window_.get(); }
  int HandleGeneration() const { return generation_; }
  void RecreateWnd();
  unsigned CreateParams() const;

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;
  TqenDrawTabEvent OnDrawTab;
  TTabGetImageEvent OnGetImageIndex;

 protected:
  virtual bool CanShowTab(int TabIndex);
  virtual void DrawTab(int TabIndex, const QRect& Rect, bool Active);
  virtual int GetImageIndex(int TabIndex);
  virtual bool CanChange();
  virtual void Change();
  virtual void CreateWnd();
  virtual void DestroyWnd();
  virtual void AdjustClientRect(QRect& Rect) const;
  // Places the child controls inside the adjusted client area.
  virtual void AlignControls();
  void TabsChanged();
  void UpdateTabImages();
  bool Updating() const { return updating_; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TqenTabStrings;
  friend class velm::TabScrollArrows;
  void ApplyFontMetrics();
  void ApplyImageSize();
  void SetTabSize();
  void UpdateArrows();
  void ImageListChange();
  void SelectByUser(int index);
  void PaintTab(QPainter& painter, int index, const QRect& rect, bool selected);

  std::unique_ptr<velm::TabWindow> window_;
  int generation_ = 0;
  TqenTabStrings tabs_;
  QPainter* canvas_ = nullptr;
  bool hotTrack_ = false;
  QPointer<velm::TCustomImageList> images_;
  QMetaObject::Connection imagesLink_;
  QMetaObject::Connection imagesGone_;
  bool multiLine_ = false;
  bool multiSelect_ = false;
  bool ownerDraw_ = false;
  bool raggedRight_ = false;
  bool scrollOpposite_ = false;
  int savedTabIndex_ = -1;
  std::unique_ptr<QList<velm::TabItem>> savedTabs_;
  TTabStyle style_ = tsTabs;
  TTabPosition tabPosition_ = tpTop;
  int tabWidth_ = 0;
  int tabHeight_ = 0;
  bool tabStop_ = true;
  bool updating_ = false;
  velm::TabScrollArrows* arrows_ = nullptr;
};

class TqenPageControl : public TqenCustomTabControl {
  Q_OBJECT
 public:
  explicit TqenPageControl(QWidget* parent = nullptr);
  ~TqenPageControl() override;

  TqenTabSheet* Pages(int Index) const;
  int PageCount() const { return int(pages_.size()); }
  TqenTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TqenTabSheet* Page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int Value);
  TqenTabSheet* FindNextPage(TqenTabSheet* CurPage, bool GoForward, bool CheckVisible) const;
  void SelectNextPage(bool GoForward);
  // Makes Control visible: a sheet of this control becomes active, and the
  // request goes on to the page controls this one stands in.
  void ShowControl(QWidget* Control);
  void Loaded() override;
  QList<TqenTabSheet*> GetChildren() const { return pages_; }
  void SetChildOrder(QObject* Child, int Order);
  // Ctrl+Tab and Ctrl+Shift+Tab; returns whether the key was taken.
  bool DialogKey(int Key, Qt::KeyboardModifiers Modifiers);

  // Design mode: removing the active sheet then activates its neighbour even
  // when that one is hidden.
  bool Designing() const { return designing_; }
  void SetDesigning(bool Value) { designing_ = Value; }
  bool DesignHitTest(int X, int Y) const;

 protected:
  bool CanShowTab(int TabIndex) override;
  int GetImageIndex(int TabIndex) override;
  void Change() override;
  void CreateWnd() override;
  virtual void UpdateActivePage();
  void AlignControls() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class TqenTabSheet;
  void InsertPage(TqenTabSheet* Page);
  void RemovePage(TqenTabSheet* Page);
  void ChangeActivePage(TqenTabSheet* Page);
  void ReapplyHighlights();

  QList<TqenTabSheet*> pages_;
  TqenTabSheet* activePage_ = nullptr;
  QRect sheetRect_;  // where the sheets were last placed
  bool designing_ = false;
};

class TqenTabSheet : public QWidget {
  Q_OBJECT
 public:
  explicit TqenTabSheet(QWidget* parent = nullptr);
  ~TqenTabSheet() override;

  TqenPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TqenPageControl* APageControl);
  int PageIndex() const;
  void SetPageIndex(int Value);
  int TabIndex() const;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool Value);
  bool TabShowing() const { return tabShowing_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value);
  bool Highlighted() const { return highlighted_; }
  void SetHighlighted(bool Value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& Value);

  TNotifyEvent OnHide;
  TNotifyEvent OnShow;

 protected:
  virtual void DoHide();
  virtual void DoShow();
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class TqenPageControl;
  void SetTabShowing(bool Value);
  void UpdateTabShowing();
  void RewriteTab();

  TqenPageControl* pageControl_ = nullptr;
  int imageIndex_ = 0;
  bool tabVisible_ = true;
  bool tabShowing_ = false;
  bool highlighted_ = false;
  QString caption_;
};
