/*
 * Draws a tab control on a plain QWidget and, on top of it, a page control that shows one sheet
 * per selected tab. A TabWindow holds the tabs, their layout and the selection; it is rebuilt when
 * a style property changes, with the tabs saved across the gap. TqenTabStrings edits those tabs,
 * and changes to them lead to TabsChanged, which redoes size, arrows and sheet placement. A user's
 * selection runs through CanChange, then SetCurSel, then Change, where the page control brings up
 * the sheet stored as the tab's object. Sheets work out their tab index from the page list, so
 * page order and tab order must change together.
 */
#include "components/Qenpagecontrol.h"

#include "components/ImageList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

using velm::EInvalidOperation;
using velm::EListError;
using velm::TabItem;
using velm::TabWindow;

namespace velm {

// The arrows at the end of a single tab row that does not fit. A press on
// its left half scrolls towards the first tab, on its right half towards the
// last.
class TabScrollArrows : public QWidget {
  Q_OBJECT
 public:
  explicit TabScrollArrows(TqenCustomTabControl* control) : QWidget(control), control_(control) {
    setObjectName("msctls_updown32");
  }

 protected:
  // Splits the widget in the middle, as painting does: at a width of 32, x = 10 scrolls back and x
  // = 20 forward. The scroll position lives in the tab window, and a repaint follows only if
  // ScrollBy reports a move.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    const bool back = control_->tabPosition_ == tpLeft || control_->tabPosition_ == tpRight
                          ? event->position().y() < height() / 2
                          : event->position().x() < width() / 2;
    if (control_->Handle()->ScrollBy(back ? -1 : 1)) control_->update();
  }
  // The empty override keeps the release here; QWidget's own handler would ignore it and let it
  // travel on to the tab control.
  void mouseReleaseEvent(QMouseEvent*) override {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOption option;
    option.initFrom(this);
    const bool vertical = control_->tabPosition_ == tpLeft || control_->tabPosition_ == tpRight;
    // For an odd width such as 33 the first half covers 0 to 15 and the second 16 to 32, so the
    // halves don't overlap.
    QRect first = rect(), second = rect();
    if (vertical) {
      first.setHeight(height() / 2);
      second.setTop(height() / 2);
    } else {
      first.setWidth(width() / 2);
      second.setLeft(width() / 2);
    }
    p.fillRect(rect(), palette().button());
    option.rect = first;
    style()->drawPrimitive(vertical ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowLeft, &option, &p,
                           this);
    option.rect = second;
    style()->drawPrimitive(vertical ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight, &option,
                           &p, this);
  }

 private:
  TqenCustomTabControl* control_;
};

}  // namespace velm

// ---------------------------------------------------------------------------
// Tab strings

TabWindow& TqenTabStrings::Window() const { return *control_->Handle(); }

// The tab window answers with a null item for a tab it can't find, and the string methods turn
// that into EListError.
QString TqenTabStrings::Get(int Index) const {
  const TabItem* item = Window().Item(Index);
  if (!item) throw EListError(QString("Failed to retrieve tab at index %1").arg(Index));
  return item->text;
}

int TqenTabStrings::GetCount() const { return Window().ItemCount(); }

QObject* TqenTabStrings::GetObject(int Index) const {
  const TabItem* item = Window().Item(Index);
  if (!item) throw EListError(QString("Failed to get object at index %1").arg(Index));
  return item->param;
}

void TqenTabStrings::Put(int Index, const QString& S) {
  TabWindow& w = Window();
  if (!w.Item(Index)) throw EListError(QString("Failed to set tab \"%1\" at index %2").arg(S).arg(Index));
  // Text and image are rewritten together, so putting back an unchanged caption also refreshes the
  // picture. TqenTabSheet::RewriteTab relies on this.
  const int image = control_->GetImageIndex(Index);
  w.SetItemText(Index, S);
  w.SetItemImage(Index, image);
  control_->TabsChanged();
}

// The object has no effect on layout, so TabsChanged is not called.
void TqenTabStrings::PutObject(int Index, QObject* AObject) {
  if (!Window().SetItemParam(Index, AObject))
    throw EListError(QString("Failed to set object at index %1").arg(Index));
}

void TqenTabStrings::Insert(int Index, const QString& S) {
  TabItem item;
  item.text = S;
  // The image is asked for before the tab exists, so GetImageIndex must be able to answer for an
  // index that is about to be filled.
  item.image = control_->GetImageIndex(Index);
  if (Window().InsertItem(Index, item) < 0)
    throw EListError(QString("Failed to set tab \"%1\" at index %2").arg(S).arg(Index));
  control_->TabsChanged();
}

// TabsChanged has already run inside Insert when the object is attached, so code reached from
// there must not count on the object being set.
void TqenTabStrings::InsertObject(int Index, const QString& S, QObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

int TqenTabStrings::Add(const QString& S) {
  const int index = GetCount();
  Insert(index, S);
  return index;
}

int TqenTabStrings::AddObject(const QString& S, QObject* AObject) {
  const int index = Add(S);
  PutObject(index, AObject);
  return index;
}

void TqenTabStrings::Delete(int Index) {
  if (!Window().DeleteItem(Index)) throw EListError(QString("Failed to delete tab at index %1").arg(Index));
  control_->TabsChanged();
}

void TqenTabStrings::Clear() {
  Window().DeleteAllItems();
  control_->TabsChanged();
}

// Removes the tab and inserts it again; NewIndex is the position after the removal. The image is
// asked for anew during the insert, so an owner whose images depend on order must reorder its own
// data first, as SetPageIndex does.
void TqenTabStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex) return;
  const QString text = Get(CurIndex);
  QObject* object = GetObject(CurIndex);
  // A moved selected tab stays selected.
  const bool selected = Window().CurSel() == CurIndex;
  // Holds back TabsChanged while the tab is missing; the catch block closes the update again, or
  // the control would stay frozen.
  BeginUpdate();
  try {
    Delete(CurIndex);
    InsertObject(NewIndex, text, object);
    if (selected) Window().SetCurSel(NewIndex);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Ignores case and gives the first match, or -1.
int TqenTabStrings::IndexOf(const QString& S) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (Get(i).compare(S, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

int TqenTabStrings::IndexOfObject(QObject* AObject) const {
  for (int i = 0, n = GetCount(); i < n; ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

// Replaces the tabs with the given texts; objects of the old tabs are not carried over.
void TqenTabStrings::Assign(const QStringList& Source) {
  BeginUpdate();
  try {
    Clear();
    for (const QString& s : Source) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

QStringList TqenTabStrings::ToStringList() const {
  QStringList out;
  for (int i = 0, n = GetCount(); i < n; ++i) out << Get(i);
  return out;
}

// Calls nest: only the outermost pair switches the control's painting and layout off and on.
void TqenTabStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TqenTabStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TqenTabStrings::SetUpdateState(bool Updating) {
  // The flag is cleared before TabsChanged runs below, since TabsChanged returns at once while it
  // is set. That one call makes up for those skipped during the update.
  control_->updating_ = Updating;
  control_->setUpdatesEnabled(!Updating);
  if (!Updating) {
    control_->update();
    control_->TabsChanged();
  }
}

// ---------------------------------------------------------------------------
// Tab control

TqenCustomTabControl::TqenCustomTabControl(QWidget* parent) : QWidget(parent), tabs_(this) {
  // The size comes before CreateWnd, which passes it on to the tab window.
  resize(289, 193);
  setFocusPolicy(Qt::StrongFocus);
  // Hot tracking needs move events while no button is down.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // From a constructor this runs the base version even for a page control, which has no pages to
  // highlight yet.
  CreateWnd();
}

// Cut early, because a signal from the image list during the base class teardown would reach
// members that are already gone.
TqenCustomTabControl::~TqenCustomTabControl() {
  if (imagesLink_) disconnect(imagesLink_);
  if (imagesGone_) disconnect(imagesGone_);
}

// Turns the properties into style bits for a new window. Right-to-left layout mirrors the side
// tabs: tpLeft then gets vertical plus bottom, the bits tpRight has in left-to-right layout. Flat
// buttons carry the button bit as well as their own.
unsigned TqenCustomTabControl::CreateParams() const {
  using namespace velm;
  unsigned style = 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (tabPosition_) {
    case tpTop:
      break;
    case tpBottom:
      style |= tcsBottom;
      break;
    case tpLeft:
      style |= rtl ? (tcsVertical | tcsBottom) : tcsVertical;
      break;
    case tpRight:
      style |= rtl ? tcsVertical : (tcsVertical | tcsBottom);
      break;
  }
  if (style_ == tsButtons) style |= tcsButtons;
  if (style_ == tsFlatButtons) style |= tcsButtons | tcsFlatButtons;
  if (raggedRight_) style |= tcsRaggedRight;
  if (!tabStop_) style |= tcsFocusNever;
  if (multiLine_) style |= tcsMultiLine;
  if (multiSelect_) style |= tcsMultiSelect;
  if (ownerDraw_) style |= tcsOwnerDrawFixed;
  if (tabWidth_ != 0) style |= tcsFixedWidth;
  if (hotTrack_) style |= tcsHotTrack;
  if (scrollOpposite_) style |= tcsScrollOpposite;
  return style;
}

// Size, font and image metrics and fixed tab sizes are set before the saved tabs return, so these
// are laid out with the right measures. The selection comes last because it needs the tabs to
// exist.
void TqenCustomTabControl::CreateWnd() {
  window_ = std::make_unique<TabWindow>(CreateParams());
  ++generation_;
  window_->SetClientSize(width(), height());
  ApplyFontMetrics();
  ApplyImageSize();
  if (tabWidth_ != 0 || tabHeight_ != 0) window_->SetItemSize(tabWidth_, tabHeight_);
  if (savedTabs_) {
    for (int i = 0; i < savedTabs_->size(); ++i) window_->InsertItem(i, savedTabs_->at(i));
    window_->SetCurSel(savedTabIndex_);
    savedTabs_.reset();
  }
  TabsChanged();
}

// Saves the tabs and the selection for the next CreateWnd, and does nothing without a window. With
// no tabs nothing is saved, and the next window starts empty.
void TqenCustomTabControl::DestroyWnd() {
  if (!window_) return;
  if (window_->ItemCount() > 0) {
    savedTabs_ = std::make_unique<QList<TabItem>>();
    for (int i = 0; i < window_->ItemCount(); ++i) {
      TabItem item = *window_->Item(i);
      item.highlighted = false;  // a new window starts without highlights
      savedTabs_->push_back(item);
    }
    savedTabIndex_ = window_->CurSel();
  }
  // Focus on the control or inside one of its children is given up along with the window.
  QWidget* focus = window()->focusWidget();
  if (focus && (focus == this || isAncestorOf(focus))) focus->clearFocus();
  window_.reset();
}

// For properties that are part of the window style. Between the two calls window_ is null, which
// TabsChanged and the metric helpers tolerate.
void TqenCustomTabControl::RecreateWnd() {
  DestroyWnd();
  CreateWnd();
  update();
}

void TqenCustomTabControl::ApplyFontMetrics() {
  if (!window_) return;
  const QFontMetrics fm(font());
  // The font metrics are captured by value because the tab window keeps the function after this
  // method returns. Mnemonic marks are left out of the width: "&File" is measured as "File".
  window_->SetTextMetrics(fm.height(), [fm](const QString& s) {
    QString plain = s;
    plain.remove(QLatin1Char('&'));
    return fm.horizontalAdvance(plain);
  });
}

void TqenCustomTabControl::ApplyImageSize() {
  if (!window_) return;
  if (images_)
    window_->SetImageSize(images_->Width(), images_->Height());
  else
    window_->SetImageSize(0, 0);
}

// The setters return early on an unchanged value; a needless rebuild would also take the focus
// away.
void TqenCustomTabControl::SetHotTrack(bool Value) {
  if (hotTrack_ == Value) return;
  hotTrack_ = Value;
  RecreateWnd();
}

void TqenCustomTabControl::SetOwnerDraw(bool Value) {
  if (ownerDraw_ == Value) return;
  ownerDraw_ = Value;
  RecreateWnd();
}

void TqenCustomTabControl::SetMultiSelect(bool Value) {
  if (multiSelect_ == Value) return;
  multiSelect_ = Value;
  RecreateWnd();
}

// Side tabs need several rows, so the request is refused before anything is stored.
void TqenCustomTabControl::SetMultiLine(bool Value) {
  if (multiLine_ == Value) return;
  if (!Value && (tabPosition_ == tpLeft || tabPosition_ == tpRight))
    throw EListError("MultiLine must be True when TabPosition is tpLeft or tpRight");
  multiLine_ = Value;
  // Keeps the rule that scrollOpposite_ implies multiLine_; SetScrollOpposite keeps it from the
  // other side.
  if (!Value) scrollOpposite_ = false;
  RecreateWnd();
}

void TqenCustomTabControl::SetScrollOpposite(bool Value) {
  if (scrollOpposite_ == Value) return;
  scrollOpposite_ = Value;
  if (Value) multiLine_ = true;
  RecreateWnd();
}

// This bit is changed on the live window, so tabs, highlights and focus stay. Without a window the
// stored flag reaches the next one through CreateParams.
void TqenCustomTabControl::SetRaggedRight(bool Value) {
  if (raggedRight_ == Value) return;
  raggedRight_ = Value;
  if (window_) {
    window_->SetStyle(Value ? window_->Style() | velm::tcsRaggedRight : window_->Style() & ~unsigned(velm::tcsRaggedRight));
    TabsChanged();
  }
}

// Button styles exist only with tabs on top, and SetTabPosition checks the same pair. To go from
// bottom tabs to buttons, the position must be set to tpTop first.
void TqenCustomTabControl::SetStyle(TTabStyle Value) {
  if (style_ == Value) return;
  if (Value != tsTabs && tabPosition_ != tpTop)
    throw EInvalidOperation("Tab style incompatible with current tab position");
  style_ = Value;
  RecreateWnd();
}

void TqenCustomTabControl::SetTabPosition(TTabPosition Value) {
  if (tabPosition_ == Value) return;
  if (Value != tpTop && style_ != tsTabs)
    throw EInvalidOperation("Tab position incompatible with current tab style");
  tabPosition_ = Value;
  // Side tabs force multiLine_ on, which SetMultiLine then refuses to switch off.
  if (Value == tpLeft || Value == tpRight) multiLine_ = true;
  RecreateWnd();
}

void TqenCustomTabControl::SetTabHeight(int Value) {
  if (Value < 0) throw EInvalidOperation(QString("%1 property out of range").arg(metaObject()->className()));
  if (tabHeight_ == Value) return;
  tabHeight_ = Value;
  SetTabSize();
}

void TqenCustomTabControl::SetTabWidth(int Value) {
  if (Value < 0) throw EInvalidOperation(QString("%1 property out of range").arg(metaObject()->className()));
  if (tabWidth_ == Value) return;
  const int old = tabWidth_;
  tabWidth_ = Value;
  // Going from 80 to 100 only resizes the tabs; going from 0 to 80 or back changes the fixed-width
  // style and needs a new window.
  if (old != 0 && Value != 0)
    SetTabSize();
  else
    RecreateWnd();  // a fixed width is a window style
}

void TqenCustomTabControl::SetTabSize() {
  if (!window_) return;
  window_->SetItemSize(tabWidth_, tabHeight_);
  TabsChanged();
}

// The setting lives in two places, Qt's focus policy and a window style bit, so both are renewed.
void TqenCustomTabControl::SetTabStop(bool Value) {
  if (tabStop_ == Value) return;
  tabStop_ = Value;
  setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
  RecreateWnd();
}

// Old connections go first; setting the same list twice would otherwise report its changes twice.
void TqenCustomTabControl::SetImages(velm::TCustomImageList* Value) {
  if (imagesLink_) disconnect(imagesLink_);
  if (imagesGone_) disconnect(imagesGone_);
  images_ = Value;
  if (Value) {
    imagesLink_ = connect(Value, &velm::TCustomImageList::Changed, this, [this] { ImageListChange(); });
    // A list that goes away leaves the tabs without pictures.
    imagesGone_ = connect(Value, &QObject::destroyed, this, [this] { SetImages(nullptr); });
  }
  ApplyImageSize();
  TabsChanged();
}

void TqenCustomTabControl::ImageListChange() {
  ApplyImageSize();
  TabsChanged();
}

int TqenCustomTabControl::TabIndex() const { return window_->CurSel(); }

// Moves the selection without asking CanChange and without calling Change, so a page control's
// sheet does not follow by itself.
void TqenCustomTabControl::SetTabIndex(int Value) {
  window_->SetCurSel(Value);
  update();
}

QRect TqenCustomTabControl::DisplayRect() const {
  QRect r = window_->DisplayRect();
  // Moves just the top edge, so the area loses 2 pixels in height.
  r.setTop(r.top() + 2);
  return r;
}

// The incoming rectangle is replaced, not narrowed.
void TqenCustomTabControl::AdjustClientRect(QRect& Rect) const {
  Rect = DisplayRect();
}

// A hook for TabsChanged; the page control overrides it to place its sheets.
void TqenCustomTabControl::AlignControls() {}

int TqenCustomTabControl::IndexOfTabAt(int X, int Y) const {
  if (!rect().contains(X, Y)) return -1;
  return window_->HitTest(X, Y);
}

// A point outside the control gives the empty set, which differs from htNowhere for a point inside
// that meets no tab.
velm::THitTests TqenCustomTabControl::GetHitTestInfoAt(int X, int Y) const {
  using namespace velm;
  if (!rect().contains(X, Y)) return 0;
  unsigned flags = 0;
  if (window_->HitTest(X, Y, &flags) < 0) return htNowhere;
  THitTests result = 0;
  if (flags & tchtNowhere) result |= htNowhere;
  // tchtOnItem is a mask of several bits. With the whole mask set the hit has no particular part;
  // with some of it set, the icon or label flag is added.
  if ((flags & tchtOnItem) == tchtOnItem) {
    result |= htOnItem;
  } else if (flags & tchtOnItem) {
    result |= htOnItem;
    if (flags & tchtOnItemIcon) result |= htOnIcon;
    if (flags & tchtOnItemLabel) result |= htOnLabel;
  }
  return result;
}

QRect TqenCustomTabControl::TabRect(int Index) const { return window_->ItemRect(Index); }

int TqenCustomTabControl::RowCount() const { return window_->RowCount(); }

// Scrolls by playing a click on the arrows for each step, so it takes the same path as the mouse.
// Without visible arrows there is nothing to scroll.
void TqenCustomTabControl::ScrollTabs(int Delta) {
  auto* arrows = findChild<velm::TabScrollArrows*>(QString(), Qt::FindDirectChildrenOnly);
  if (!arrows || arrows->isHidden()) return;
  const QRect r = arrows->rect();
  const QPointF at(Delta < 0 ? r.left() + 2 : r.right() - 2, r.top() + 2);
  for (int i = 0; i < std::abs(Delta); ++i) {
    QMouseEvent press(QEvent::MouseButtonPress, at, arrows->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the event may live on the stack.
    QCoreApplication::sendEvent(arrows, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, arrows->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(arrows, &release);
  }
}

void TqenCustomTabControl::Loaded() {
  if (images_) UpdateTabImages();
}

// Asks again for the image of each tab and refreshes the layout once, after the loop.
void TqenCustomTabControl::UpdateTabImages() {
  for (int i = 0; i < window_->ItemCount(); ++i)
    if (!window_->SetItemImage(i, GetImageIndex(i)))
      throw EListError(QString("Failed to set tab \"%1\" at index %2").arg(tabs_.Get(i)).arg(i));
  TabsChanged();
}

// The order matters: the need for arrows depends on the client size, and the children are placed
// after both. During an update the call is dropped, and SetUpdateState makes it later.
void TqenCustomTabControl::TabsChanged() {
  if (updating_ || !window_) return;
  window_->SetClientSize(width(), height());
  UpdateArrows();
  AlignControls();
  update();
}

void TqenCustomTabControl::UpdateArrows() {
  if (window_->ArrowsNeeded()) {
    // Created on first need, then kept and merely hidden, with the control as parent and so as
    // owner.
    if (!arrows_) arrows_ = new velm::TabScrollArrows(this);
    arrows_->setGeometry(window_->ArrowsRect());
    arrows_->show();
    // Keeps the arrows above sheets and other children.
    arrows_->raise();
  } else if (arrows_) {
    arrows_->hide();
  }
}

bool TqenCustomTabControl::CanShowTab(int) { return true; }

bool TqenCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TqenCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

int TqenCustomTabControl::GetImageIndex(int TabIndex) {
  // Without a handler, tab 2 shows image 2.
  int image = TabIndex;
  if (OnGetImageIndex) OnGetImageIndex(this, TabIndex, image);
  return image;
}

// canvas_ is set only while paintEvent draws an owner-drawn tab, so this must not be called from
// elsewhere.
void TqenCustomTabControl::DrawTab(int TabIndex, const QRect& Rect, bool Active) {
  if (OnDrawTab)
    OnDrawTab(this, TabIndex, Rect, Active);
  else
    canvas_->fillRect(Rect, palette().window());
}

bool TqenCustomTabControl::DialogChar(QChar Key) {
  const QChar wanted = Key.toUpper();
  for (int i = 0; i < window_->ItemCount(); ++i) {
    const QString& text = window_->Item(i)->text;
    const int amp = text.indexOf(QLatin1Char('&'));
    bool matches = false;
    // Looks for the first single '&' and steps over doubled ones. In "A && &B" the pair at 2 is
    // skipped, the search resumes at 4, finds the mark at 5 and compares B. A trailing '&' ends
    // the loop without a match.
    for (int a = amp; a >= 0 && a + 1 < text.size(); a = text.indexOf(QLatin1Char('&'), a + 2)) {
      if (text[a + 1] == QLatin1Char('&')) continue;
      matches = text[a + 1].toUpper() == wanted;
      break;
    }
    if (matches && CanShowTab(i) && isEnabled() && isVisible() && focusPolicy() != Qt::NoFocus) {
      if (CanChange()) {
        SetTabIndex(i);
        Change();
      }
      // The key counts as used even if CanChange refused the switch.
      return true;
    }
  }
  return false;
}

// A click on a tab: the tab window asks before it changes the selection and
// reports the change afterwards.
void TqenCustomTabControl::SelectByUser(int index) {
  // A click beside the tabs or on the current one ends here, before OnChanging is raised.
  if (index < 0 || index == window_->CurSel()) return;
  if (!CanChange()) return;
  // Must come before Change, since the page control reads the selected tab there to find its
  // sheet.
  window_->SetCurSel(index);
  update();
  Change();
}

void TqenCustomTabControl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    const int index = window_->HitTest(p.x(), p.y());
    if (index >= 0) {
      // Taken before the switch: with the focus on the control itself, ChangeActivePage has none
      // to hand from the old sheet to the new one.
      if (tabStop_) setFocus(Qt::MouseFocusReason);
      SelectByUser(index);
    }
  }
  QWidget::mousePressEvent(event);
}

void TqenCustomTabControl::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }

void TqenCustomTabControl::mouseMoveEvent(QMouseEvent* event) {
  if (hotTrack_) {
    const QPoint p = event->position().toPoint();
    const int hot = window_->HitTest(p.x(), p.y());
    // Moves within one tab cause no repaint.
    if (hot != window_->HotItem()) {
      window_->SetHotItem(hot);
      update();
    }
  }
  QWidget::mouseMoveEvent(event);
}

void TqenCustomTabControl::leaveEvent(QEvent* event) {
  if (window_->HotItem() >= 0) {
    window_->SetHotItem(-1);
    update();
  }
  QWidget::leaveEvent(event);
}

void TqenCustomTabControl::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() & Qt::AltModifier && !event->text().isEmpty() && DialogChar(event->text()[0])) {
    event->accept();
    return;
  }
  // Arrow keys walk the tabs like a click would.
  const bool vertical = tabPosition_ == tpLeft || tabPosition_ == tpRight;
  const int back = vertical ? Qt::Key_Up : Qt::Key_Left;
  const int forward = vertical ? Qt::Key_Down : Qt::Key_Right;
  // The count check also protects std::clamp, whose upper bound must not lie below the lower one.
  if (event->modifiers() == Qt::NoModifier && (event->key() == back || event->key() == forward) &&
      window_->ItemCount() > 0) {
    const int current = window_->CurSel();
    // With no selection (-1) either arrow leads to tab 0. At the ends the clamp gives the current
    // tab, which SelectByUser ignores, and the key still counts as used.
    const int next = std::clamp(current + (event->key() == forward ? 1 : -1), 0, window_->ItemCount() - 1);
    SelectByUser(next);
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A new font just needs new measurements, while a new direction changes style bits and so needs a
// new window.
void TqenCustomTabControl::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    ApplyFontMetrics();
    TabsChanged();
  } else if (event->type() == QEvent::LayoutDirectionChange) {
    RecreateWnd();
  }
  QWidget::changeEvent(event);
}

void TqenCustomTabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  TabsChanged();
}

void TqenCustomTabControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool tabLook = style_ == tsTabs;
  if (tabLook) {
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = window_->DisplayRect().adjusted(-2, -2, 2, 2);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
  }
  const int n = window_->ItemCount();
  const QRect arrows = window_->ArrowsRect();
  for (int i = window_->FirstVisible(); i < n; ++i) {
    const QRect r = window_->ItemRect(i);
    // In a scrolled single row, the first tab past the edge means the later ones are out of view
    // too. With several rows a later tab may still be visible, so the loop goes on.
    if (!r.intersects(rect())) {
      if (window_->ArrowsNeeded()) break;
      continue;
    }
    painter.save();
    // Keeps tabs from painting under the arrows.
    if (!arrows.isNull()) painter.setClipRegion(QRegion(rect()) - arrows);
    if (ownerDraw_) {
      canvas_ = &painter;
      painter.setFont(font());
      painter.setBrush(palette().window());
      velm::GuardEvent([&] { DrawTab(i, r, i == window_->CurSel()); });
      canvas_ = nullptr;
    } else {
      PaintTab(painter, i, r, i == window_->CurSel());
    }
    painter.restore();
  }
}

void TqenCustomTabControl::PaintTab(QPainter& painter, int index, const QRect& rect, bool selected) {
  const TabItem& item = *window_->Item(index);
  const bool hot = hotTrack_ && window_->HotItem() == index;
  // Intersecting preserves the cut-out for the arrows that paintEvent has set.
  painter.setClipRect(rect, Qt::IntersectClip);
  if (style_ == tsTabs) {
    QStyleOptionTab option;
    option.initFrom(this);
    option.rect = rect;
    option.shape = tabPosition_ == tpTop      ? QTabBar::RoundedNorth
                   : tabPosition_ == tpBottom ? QTabBar::RoundedSouth
                   : tabPosition_ == tpLeft   ? QTabBar::RoundedWest
                                              : QTabBar::RoundedEast;
    if (selected) option.state |= QStyle::State_Selected;
    if (hot) option.state |= QStyle::State_MouseOver;
    style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, this);
  } else if (selected || style_ == tsButtons || hot) {
    // Plain buttons have a panel at all times, flat ones only when selected or hot.
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = rect;
    if (selected) option.state |= QStyle::State_Sunken | QStyle::State_On;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
  }
  if (item.highlighted) {
    QColor c = palette().color(QPalette::Highlight);
    // Translucent, so the tab shape below stays visible; the text is painted over it afterwards.
    c.setAlpha(90);
    painter.fillRect(rect.adjusted(2, 2, -2, -2), c);
  }
  // Tabs on the left or right read from bottom to top (left) or top to
  // bottom (right): paint them as a horizontal tab in a turned painter.
  QRect along = rect;
  painter.save();
  if (tabPosition_ == tpLeft || tabPosition_ == tpRight) {
    painter.translate(rect.center());
    painter.rotate(tabPosition_ == tpLeft ? -90 : 90);
    // Width and height trade places around the centre: a tab 24 wide and 80 high becomes a
    // rectangle at (-40, -12), 80 by 24.
    along = QRect(-rect.height() / 2, -rect.width() / 2, rect.height(), rect.width());
  }
  QRect content = along.adjusted(6, 0, -4, 0);
  // An image number outside the list draws nothing, and the text then keeps its normal start.
  if (images_ && item.image >= 0 && item.image < images_->Count()) {
    const QPixmap pm = images_->Get(item.image);
    painter.drawPixmap(content.left(), along.top() + (along.height() - pm.height()) / 2, pm);
    // The text starts by the list's width, not the pixmap's, plus a gap: 16-pixel images shift it
    // by 19.
    content.setLeft(content.left() + images_->Width() + 3);
  }
  painter.setPen(palette().color(hot ? QPalette::Link : QPalette::WindowText));
  painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, item.text);
  painter.restore();
}

// ---------------------------------------------------------------------------
// Page control

TqenPageControl::TqenPageControl(QWidget* parent) : TqenCustomTabControl(parent) {}

// The sheets are child widgets and are destroyed later by QWidget. Cutting their link first keeps
// their destructors from calling RemovePage on a page control that is already gone.
TqenPageControl::~TqenPageControl() {
  for (TqenTabSheet* page : pages_) page->pageControl_ = nullptr;
  pages_.clear();
  activePage_ = nullptr;
}

TqenTabSheet* TqenPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= pages_.size()) throw EListError(QString("List index out of bounds (%1)").arg(Index));
  return pages_[Index];
}

// Counts pages without a tab as well, so it can differ from TabIndex.
int TqenPageControl::ActivePageIndex() const { return activePage_ ? pages_.indexOf(activePage_) : -1; }

void TqenPageControl::SetActivePageIndex(int Value) {
  if (Value >= 0 && Value < pages_.size())
    SetActivePage(pages_[Value]);
  else
    SetActivePage(nullptr);
}

// A sheet of another page control is ignored. ChangeActivePage may refuse the switch, so the tab
// follows only once Page is really active. A sheet without a tab has index -1, which leaves no tab
// selected while it is shown.
void TqenPageControl::SetActivePage(TqenTabSheet* Page) {
  if (Page && Page->pageControl_ != this) return;
  ChangeActivePage(Page);
  if (!Page)
    SetTabIndex(-1);
  else if (Page == activePage_)
    SetTabIndex(Page->TabIndex());
}

static bool CanTakeFocus(QWidget* w) {
  // isVisibleTo also accepts a widget whose window has not been shown yet.
  return w->isEnabled() && w->isVisibleTo(w->window()) && w->focusPolicy() != Qt::NoFocus;
}

// Switches the sheets and carries the focus along. While the show and hide events run, activePage_
// still names the old sheet, so handlers see the previous state.
void TqenPageControl::ChangeActivePage(TqenTabSheet* Page) {
  if (activePage_ == Page) return;
  QWidget* form = window() == this ? nullptr : window();
  if (form && activePage_) {
    QWidget* focus = form->focusWidget();
    if (focus && activePage_->isAncestorOf(focus)) {
      // Draws the focus out of the old sheet's inner control first. If it ends up elsewhere, the
      // switch is given up and the tab is set back to the old sheet.
      activePage_->setFocus(Qt::OtherFocusReason);
      if (form->focusWidget() != activePage_) {
        SetTabIndex(activePage_->TabIndex());
        return;
      }
    }
  }
  if (Page) {
    // The new sheet appears and takes the focus before the old one is hidden; hiding a focused
    // widget would make Qt pick a successor itself.
    Page->raise();
    Page->show();
    if (form && activePage_ && form->focusWidget() == activePage_) {
      if (Page->isEnabled())
        Page->setFocus(Qt::OtherFocusReason);
      else
        setFocus(Qt::OtherFocusReason);
    }
  }
  TqenTabSheet* old = activePage_;
  if (old) old->hide();
  activePage_ = Page;
  if (form && Page && form->focusWidget() == Page) {
    // Passes the focus from the sheet to its first usable tab stop. The focus chain is a ring, so
    // the walk ends when it returns to Page, and the sheet then keeps the focus.
    for (QWidget* w = Page->nextInFocusChain(); w && w != Page; w = w->nextInFocusChain()) {
      if (Page->isAncestorOf(w) && CanTakeFocus(w) && (w->focusPolicy() & Qt::TabFocus)) {
        w->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
}

// Lets the sheet follow the tab, the opposite direction to SetActivePage. No selection, or a tab
// whose object is not a sheet, leaves no active page.
void TqenPageControl::UpdateActivePage() {
  const int index = TabIndex();
  if (index >= 0)
    SetActivePage(qobject_cast<TqenTabSheet*>(Tabs()->GetObject(index)));
  else
    SetActivePage(nullptr);
}

void TqenPageControl::Change() {
  // The sheet is switched first, so OnChange handlers already find the new active page.
  UpdateActivePage();
  TqenCustomTabControl::Change();
}

TqenTabSheet* TqenPageControl::FindNextPage(TqenTabSheet* CurPage, bool GoForward, bool CheckVisible) const {
  const int count = int(pages_.size());
  if (count == 0) return nullptr;
  int start = pages_.indexOf(CurPage);
  // An unknown page starts at the far end so that the first step lands right: with 3 pages,
  // forward starts at 2 and moves to 0, backward starts at 0 and moves to 2.
  if (start < 0) start = GoForward ? count - 1 : 0;
  int i = start;
  do {
    if (GoForward)
      i = i + 1 == count ? 0 : i + 1;
    else
      i = i == 0 ? count - 1 : i - 1;
    TqenTabSheet* page = pages_[i];
    if (!CheckVisible || !page->isHidden()) return page;
  } while (i != start);
  return nullptr;
}

void TqenPageControl::SelectNextPage(bool GoForward) {
  TqenTabSheet* page = FindNextPage(activePage_, GoForward, true);
  if (page && page != activePage_ && CanChange()) {
    // Selecting the tab shows no sheet yet; Change does that.
    SetTabIndex(page->TabIndex());
    Change();
  }
}

void TqenPageControl::ShowControl(QWidget* Control) {
  if (auto* sheet = qobject_cast<TqenTabSheet*>(Control); sheet && sheet->pageControl_ == this)
    SetActivePage(sheet);
  // The request goes on to a page control further out.
  QWidget* child = this;
  // Climbs with child one level below p, so an outer page control receives the sheet that contains
  // this one. It then continues the climb itself, which is why the loop stops there.
  for (QWidget* p = parentWidget(); p; child = p, p = p->parentWidget()) {
    if (auto* outer = qobject_cast<TqenPageControl*>(p)) {
      outer->ShowControl(child);
      return;
    }
  }
}

void TqenPageControl::Loaded() {
  TqenCustomTabControl::Loaded();
  ReapplyHighlights();
}

void TqenPageControl::ReapplyHighlights() {
  // Writes the stored value back unchanged; the point is that SetHighlighted also passes it to the
  // tab window.
  for (TqenTabSheet* page : pages_) page->SetHighlighted(page->highlighted_);
}

void TqenPageControl::CreateWnd() {
  TqenCustomTabControl::CreateWnd();
  // DestroyWnd drops the highlights from the saved tabs, so the sheets supply them again after a
  // rebuild.
  ReapplyHighlights();
}

void TqenPageControl::SetChildOrder(QObject* Child, int Order) {
  if (auto* sheet = qobject_cast<TqenTabSheet*>(Child)) sheet->SetPageIndex(Order);
}

// True just for a tab that a click would switch to.
bool TqenPageControl::DesignHitTest(int X, int Y) const {
  const int index = IndexOfTabAt(X, Y);
  return index >= 0 && index != TabIndex();
}

bool TqenPageControl::CanShowTab(int TabIndex) {
  // The sheet that owns that tab decides.
  if (TabIndex < 0 || TabIndex >= Tabs()->GetCount()) return false;
  auto* sheet = qobject_cast<TqenTabSheet*>(Tabs()->GetObject(TabIndex));
  return sheet && sheet->isEnabled();
}

// Translates a tab index to a page index by adding the hidden pages that precede it. With A,
// hidden B and C, tab 1 counts A, one hidden page, then C, so the page is 1 + 1 = 2. It reads
// tabVisible_ and not the tabs, so it also works for a tab not yet inserted.
int TqenPageControl::GetImageIndex(int TabIndex) {
  if (OnGetImageIndex) return TqenCustomTabControl::GetImageIndex(TabIndex);
  int visibleCount = 0, hiddenCount = 0;
  for (TqenTabSheet* page : pages_) {
    if (page->tabVisible_) {
      if (++visibleCount == TabIndex + 1) break;
    } else {
      ++hiddenCount;
    }
  }
  const int at = TabIndex + hiddenCount;
  if (at < 0 || at >= pages_.size()) return TabIndex;
  return pages_[at]->imageIndex_;
}

void TqenPageControl::AlignControls() {
  QRect r = rect();
  AdjustClientRect(r);
  // Spares the sheets a resize when the area is the same. A newly added sheet would be missed by
  // this, so InsertPage sets its geometry itself.
  if (r == sheetRect_) return;
  sheetRect_ = r;
  for (TqenTabSheet* page : pages_) page->setGeometry(r);
}

bool TqenPageControl::DialogKey(int Key, Qt::KeyboardModifiers Modifiers) {
  if ((Key == Qt::Key_Tab || Key == Qt::Key_Backtab) && (Modifiers & Qt::ControlModifier)) {
    QWidget* focus = window()->focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) {
      // Qt reports Shift+Tab as Backtab, so either sign of going back is accepted.
      SelectNextPage(!(Modifiers & Qt::ShiftModifier) && Key != Qt::Key_Backtab);
      return true;
    }
  }
  return false;
}

void TqenPageControl::keyPressEvent(QKeyEvent* event) {
  if (DialogKey(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  TqenCustomTabControl::keyPressEvent(event);
}

// The page must be in the list and know its control before its tab is made, because TabIndex needs
// both.
void TqenPageControl::InsertPage(TqenTabSheet* Page) {
  pages_.append(Page);
  Page->pageControl_ = this;
  QRect r = rect();
  AdjustClientRect(r);
  Page->setGeometry(r);
  Page->UpdateTabShowing();
}

void TqenPageControl::RemovePage(TqenTabSheet* Page) {
  TqenTabSheet* next = Page == activePage_ ? FindNextPage(Page, true, !designing_) : activePage_;
  // The tab goes while the page is still listed and linked, since its index is counted from the
  // page list.
  Page->SetTabShowing(false);
  Page->pageControl_ = nullptr;
  pages_.removeOne(Page);
  SetActivePage(next == Page ? nullptr : next);
}

// ---------------------------------------------------------------------------
// Tab sheet

TqenTabSheet::TqenTabSheet(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  // An explicit hide keeps the sheet from appearing together with its parent; ChangeActivePage
  // shows it when its turn comes.
  hide();
  if (auto* pc = qobject_cast<TqenPageControl*>(parent)) SetPageControl(pc);
}

TqenTabSheet::~TqenTabSheet() {
  // Removal hides or switches sheets, and the owner's handlers must not be called for a sheet
  // being destroyed.
  OnHide = nullptr;
  OnShow = nullptr;
  if (pageControl_) pageControl_->RemovePage(this);
}

// Leaves the old control before joining the new one, so the sheet is in one page list at a time.
// With null it ends up without a parent, and the caller has to delete it.
void TqenTabSheet::SetPageControl(TqenPageControl* APageControl) {
  if (pageControl_ == APageControl) return;
  if (pageControl_) pageControl_->RemovePage(this);
  setParent(APageControl);
  hide();
  if (APageControl) APageControl->InsertPage(this);
}

int TqenTabSheet::PageIndex() const { return pageControl_ ? pageControl_->pages_.indexOf(const_cast<TqenTabSheet*>(this)) : -1; }

void TqenTabSheet::SetPageIndex(int Value) {
  if (!pageControl_) return;
  const int maxIndex = pageControl_->PageCount() - 1;
  if (Value > maxIndex)
    throw EListError(QString("%1 is an invalid PageIndex value.  PageIndex must be between 0 and %2")
                         .arg(Value)
                         .arg(maxIndex));
  if (Value < 0) throw EListError(QString("List index out of bounds (%1)").arg(Value));
  // The old tab index is read before the page moves, the new one after. With A, hidden B and C,
  // moving C to 0 gives the order C A B and moves tab 1 to 0. The page list goes first because the
  // reinserted tab takes its image from it.
  const int oldTab = TabIndex();
  pageControl_->pages_.move(PageIndex(), Value);
  if (oldTab >= 0) pageControl_->Tabs()->Move(oldTab, TabIndex());
}

// Counts the sheets with a tab that come before this one. RemovePage clears tabShowing_ ahead of
// pageControl_, so the loop has a control to read.
int TqenTabSheet::TabIndex() const {
  if (!tabShowing_) return -1;
  int index = 0;
  for (TqenTabSheet* page : pageControl_->pages_) {
    if (page == this) return index;
    if (page->tabShowing_) ++index;
  }
  return -1;
}

void TqenTabSheet::SetTabVisible(bool Value) {
  if (tabVisible_ == Value) return;
  tabVisible_ = Value;
  UpdateTabShowing();
}

// tabVisible_ is what was asked for, tabShowing_ whether a tab exists now; a sheet without a page
// control can have the first without the second.
void TqenTabSheet::UpdateTabShowing() { SetTabShowing(pageControl_ != nullptr && tabVisible_); }

void TqenTabSheet::SetTabShowing(bool Value) {
  if (tabShowing_ == Value) return;
  if (Value) {
    // Set before asking for the index, which would be -1 otherwise.
    tabShowing_ = true;
    const int index = TabIndex();
    pageControl_->Tabs()->InsertObject(index, caption_, this);
    if (highlighted_) pageControl_->Handle()->HighlightItem(index, true);
  } else {
    // Read before the flag is cleared, for the same reason.
    const int index = TabIndex();
    tabShowing_ = false;
    pageControl_->Tabs()->Delete(index);
    if (this == pageControl_->activePage_) {
      const int count = pageControl_->Tabs()->GetCount();
      // Selects the tab that moved into the gap, or the last one: removing tab 2 of 3 leaves a
      // count of 2 and selects tab 1. With no tabs left this gives -1.
      pageControl_->SetTabIndex(index < count ? index : count - 1);
    }
  }
  // Brings the active sheet in line with the selection after the tabs have changed.
  pageControl_->UpdateActivePage();
}

void TqenTabSheet::SetImageIndex(int Value) {
  if (imageIndex_ == Value) return;
  imageIndex_ = Value;
  RewriteTab();
}

void TqenTabSheet::SetCaption(const QString& Value) {
  if (caption_ == Value) return;
  caption_ = Value;
  RewriteTab();
}

void TqenTabSheet::RewriteTab() {
  // Without a tab the new value just waits in the sheet and is used when the tab is inserted.
  if (tabShowing_) pageControl_->Tabs()->Put(TabIndex(), caption_);
}

void TqenTabSheet::SetHighlighted(bool Value) {
  if (pageControl_ && tabShowing_) {
    pageControl_->Handle()->HighlightItem(TabIndex(), Value);
    pageControl_->update();
  }
  // Stored even without a tab; SetTabShowing and ReapplyHighlights apply it later.
  highlighted_ = Value;
}

void TqenTabSheet::DoHide() {
  if (OnHide) OnHide(this);
}

void TqenTabSheet::DoShow() {
  if (OnShow) OnShow(this);
}

void TqenTabSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for instance when a minimised window is
  // restored, and do not count as a page change.
  if (!event->spontaneous()) velm::GuardEvent([this] { DoShow(); });
}

void TqenTabSheet::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) velm::GuardEvent([this] { DoHide(); });
}

#include "Qenpagecontrol.moc"
