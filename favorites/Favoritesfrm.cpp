/*
 * Shows the stored favourites as a tree, with a second tree for search hits, a strip of link
 * attributes below them, a tool bar, a pop-up menu and a main menu. Input in either tree goes to
 * the sheet, which passes changes to FavoritesCommands and then refreshes the nodes and the strip;
 * opening a link goes through a launch port. FavSearchMode tells many actions which tree they work
 * on. editRead_ and popupRead_ hold a row as it was read when an edit or the pop-up menu began, so
 * that a change by another user can be noticed when the value is stored. MakeFavoritesMenu also
 * builds the pop-up menu, so it has to run before a tree's context menu is asked for.
 */
#include "favorites/Favoritesfrm.h"

#include "favorites/LoginWizardPort.h"

#include "components/TabImageList.h"
#include "favorites/AddFavoritefrm.h"
#include "favorites/FavSavefrm.h"
#include "favorites/FavoritesFilesPorts.h"
#include "favorites/FavoritesRules.h"
#include "favorites/Icondm.h"
#include "favorites/LinkDetailsfrm.h"
#include "platform/registry/Registry.h"
#include "shell/Mainfrm.h"
#include "shell/ShellPorts.h"
#include "shell/SiteIconPort.h"
#include "shell/Statefoldersavefrm.h"
#include "shell/Statusfrm.h"
#include "shell/Tabu.h"
#include "platform/core/Guard.h"
#include "store/AutorefreshIntervals.h"
#include "store/Kestdm.h"
#include "store/Picturelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QColorDialog>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace velm::favorites {

namespace {

// Marks a drag as one of these trees' own. The data is the row keys in decimal, joined by commas,
// for example "12,40,7". A drop inside the main tree checks the format on entering and then works
// from the tree's selection, not from the keys.
constexpr const char* kDragMime = "application/x-velmorant-favorite-keys";
// This is real text in the search box, not a Qt placeholder: eventFilter compares the box with it
// to know whether a click should empty it.
constexpr const char* kSearchPrompt = "Type your favorites search";
// SaveToFile reads and writes the value fav_save_pass under this key.
constexpr const char* kSettingsKey = "Software\\Quillmarsh\\Velmorant\\Settings";
constexpr const char* kMsgChoiceNotSaved = "The choice could not be saved for the next start: ";

// Returns null while no icon port is installed, and the callers then draw no picture. The port is
// asked on every call, so one installed later is picked up at the next paint.
velm::TabImageList* TreeImages() {
  velm::SiteIconPort* icons = velm::siteIconPort.Get();
  return icons ? icons->Images() : nullptr;
}

// Pictures of the menu's folder and page entries.
QImage FolderGlyph() {
  QImage img(16, 16, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; without this fill the area around the drawing would show
  // garbage.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(0xA0, 0x80, 0x20));
  p.setBrush(QColor(0xF0, 0xD0, 0x60));
  // The folder's body covers rows 4 to 13; the small rectangle drawn next is the tab, which sits
  // on the body's top edge.
  p.drawRect(1, 4, 13, 9);
  p.drawRect(1, 2, 5, 2);
  return img;
}

QImage PageGlyph() {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setPen(QColor(0x50, 0x60, 0x80));
  p.setBrush(Qt::white);
  p.drawRect(3, 1, 10, 13);
  p.setPen(QColor(0x40, 0x80, 0xD0));
  // Draws the text lines at y = 4, 7 and 10; the next step, 13, ends the loop before the page's
  // lower edge.
  for (int y = 4; y < 13; y += 3) p.drawLine(5, y, 11, y);
  return img;
}

// Colours are stored as colour references, so they are converted here before Qt reads them as RGB.
// The Color menu goes the other way with RgbToColorRef before it stores a chosen colour.
QColor ColorOf(int colorRef) { return QColor::fromRgb(ColorRefToRgb(colorRef)); }

// A small key: the mark of a link that logs in by itself.
void DrawKey(QPainter& p, const QRect& r, const QColor& color) {
  // The pen and the antialiasing set here must not reach the caller's later drawing, so the
  // painter is saved and restored around the key.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 1.6));
  // The key has a fixed size and hangs on the left edge of r: the ring spans 1.5 to 7.5, the shaft
  // runs on to 14 and the bit drops 3 below it. Both callers give it a 16 pixel wide place; r's
  // height just centres it.
  const int cy = r.center().y();
  p.drawEllipse(QPointF(r.left() + 4.5, cy), 3, 3);
  p.drawLine(QPointF(r.left() + 7.5, cy), QPointF(r.left() + 14, cy));
  p.drawLine(QPointF(r.left() + 12, cy), QPointF(r.left() + 12, cy + 3));
  p.restore();
}

// Draws count stars in a row, each size + 1 further right than the one before. Five stars of size
// 10 start at x, x+11, x+22, x+33 and x+44 and so take 54 pixels. A count of zero or less draws
// nothing.
void DrawStars(QPainter& p, int x, int y, int count, int size = 10) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(0xB0, 0x70, 0x00));
  p.setBrush(QColor(0xFF, 0xC0, 0x20));
  for (int i = 0; i < count; ++i) {
    QPolygonF star;
    const QPointF c(x + i * (size + 1) + size / 2.0, y + size / 2.0);
    // A star is ten points, 36 degrees apart, alternating between the outer radius (half the size)
    // and the inner one (0.22 of it). The start at -90 degrees puts the first tip at the top,
    // because y grows downwards. With size 10 that tip lies 5 above the centre.
    for (int k = 0; k < 10; ++k) {
      const double radius = (k % 2 ? size * 0.22 : size * 0.5);
      const double angle = -M_PI / 2 + k * M_PI / 5;
      star << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    }
    p.drawPolygon(star);
  }
  p.restore();
}

}  // namespace

// ---- Tree view ---------------------------------------------------------------

FavoritesTreeView::FavoritesTreeView(TfrFavorites* owner, bool main, QWidget* parent)
    : QTreeView(parent), owner_(owner), main_(main) {
  setHeaderHidden(true);
  setFrameShape(QFrame::NoFrame);
  setIndentation(19);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  // Search hits can be dragged but nothing can be dropped among them, as they have no stored order
  // of their own here; the main tree alone accepts drops.
  setAcceptDrops(main);
  // The delegate paints the drop mark itself from FavDropNode and FavDropPosition, so Qt's own
  // indicator is off.
  setDropIndicatorShown(false);
  setDragDropMode(main ? QAbstractItemView::DragDrop : QAbstractItemView::DragOnly);
  setExpandsOnDoubleClick(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // Needed so that mouseMoveEvent arrives with no button held; the hand cursor of the single-click
  // mode depends on it.
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// The cast is unchecked: the sheet must give the view a FavoritesItemModel before anything calls
// this, and no proxy model may be put between them.
FavoritesItemModel* FavoritesTreeView::Items() const { return static_cast<FavoritesItemModel*>(model()); }

// The current row counts only while it is also selected. With extended selection a Ctrl+click can
// deselect the current row, and the answer is then null although a current index exists.
FavoriteNode* FavoritesTreeView::SelectedNode() const {
  const QModelIndex i = currentIndex();
  return i.isValid() && selectionModel()->isSelected(i) ? Items()->Node(i) : nullptr;
}

// Collects the selected nodes without placeholders and falls back to SelectedNode when that leaves
// nothing. The order is the selection model's, which Qt does not sort, so a caller must not take
// it for the order of the rows.
std::vector<FavoriteNode*> FavoritesTreeView::SelectedNodes() const {
  std::vector<FavoriteNode*> out;
  for (const QModelIndex& i : selectionModel()->selectedIndexes())
    if (FavoriteNode* n = Items()->Node(i); n && !n->Placeholder) out.push_back(n);
  if (out.empty())
    if (FavoriteNode* n = SelectedNode()) out.push_back(n);
  return out;
}

// Makes the node both current and the sole selected row, which SelectedNode needs. The sheet's
// selection handler runs as a result. A node without an index leaves the selection as it was.
void FavoritesTreeView::SelectNode(FavoriteNode* node) {
  const QModelIndex i = Items()->IndexOf(node);
  if (i.isValid()) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
}

// Runs the whole drag: exec returns after the drop or the cancel, so dropEvent and the move it
// starts happen inside that call. The move may free nodes, which is why nothing after exec uses
// the nodes collected here. The root has no parent and is left out; if nothing else is selected no
// drag starts.
void FavoritesTreeView::startDrag(Qt::DropActions) {
  QStringList keys;
  for (FavoriteNode* n : SelectedNodes())
    if (n->Parent) keys << QString::number(n->Data);
  if (keys.isEmpty()) return;
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kDragMime), keys.join(QLatin1Char(',')).toLatin1());
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  // Set for the main tree alone. dropEvent refuses a drop while this is false, and the delegate
  // draws drop marks just while it is true.
  FavDragging = main_;
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
  FavDragging = false;
  // Clears the mark here too, since a drag cancelled with Esc does not pass through dropEvent.
  FavDropNode = nullptr;
  FavDropPosition = 0;
  viewport()->update();
}

// Tells where a drop at pos would land: *over gets the node and the result is a dp value. Over
// empty space or a placeholder *over is null and the result dpNone, and the callers take the null
// as "no drop here".
int FavoritesTreeView::PositionAt(const QPoint& pos, FavoriteNode** over) const {
  const QModelIndex i = indexAt(pos);
  *over = Items()->Node(i);
  if (!*over || (*over)->Placeholder) {
    *over = nullptr;
    return dpNone;
  }
  const QRect r = visualRect(i);
  // The last argument is true for a link, that is, a node with a parent that is not a folder. The
  // root and the folders pass false, since something can be dropped into them.
  return DropPositionAt(pos.y(), r.top(), r.bottom(), (*over)->Parent && !(*over)->IsFolder());
}

void FavoritesTreeView::dragEnterEvent(QDragEnterEvent* e) {
  // The source test limits drops to drags begun in this very view; a drag from the search tree or
  // from another program is refused even if its data looks the same.
  if (main_ && e->source() == this && e->mimeData()->hasFormat(QString::fromLatin1(kDragMime))) e->acceptProposedAction();
  else e->ignore();
}

void FavoritesTreeView::dragMoveEvent(QDragMoveEvent* e) {
  if (!main_ || e->source() != this) return e->ignore();
  FavoriteNode* over = nullptr;
  const int p = PositionAt(e->position().toPoint(), &over);
  if (!over) {
    e->ignore();
  } else {
    e->acceptProposedAction();
  }
  // Repaints just when the mark changes, not on each move of the pointer over the same part of a
  // row.
  if (over != FavDropNode || p != FavDropPosition) {
    FavDropNode = over;
    FavDropPosition = p;
    viewport()->update();
  }
  // Scroll near the edges and open a folder the pointer rests on, as a tree does.
  QTreeView::dragMoveEvent(e);
  // The base class judges the move by its own rules and may have ignored the event, so the
  // acceptance is given once more after it.
  if (over) e->acceptProposedAction();
}

void FavoritesTreeView::dragLeaveEvent(QDragLeaveEvent* e) {
  FavDropNode = nullptr;
  FavDropPosition = 0;
  viewport()->update();
  QTreeView::dragLeaveEvent(e);
}

void FavoritesTreeView::dropEvent(QDropEvent* e) {
  if (!main_ || e->source() != this || !FavDragging) return e->ignore();
  FavoriteNode* over = nullptr;
  const int p = PositionAt(e->position().toPoint(), &over);
  // The mark goes first, so a drop on empty space also leaves none behind. The target lives on in
  // the local variables over and p.
  FavDropNode = nullptr;
  FavDropPosition = 0;
  if (!over) return e->ignore();
  e->setDropAction(Qt::CopyAction);  // the view removes nothing itself
  e->accept();
  owner_->treeKFDragDrop(over, p);
}

// Remembers the node under the press for mouseReleaseEvent. A right press selects the row if it
// was not selected but leaves a larger selection whole, so the pop-up menu can act on several
// links. It does not go on to the base class, which could change the selection.
void FavoritesTreeView::mousePressEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->pos());
  FavMouseDownNode = Items()->Node(i);
  if (e->button() == Qt::RightButton && i.isValid()) {
    if (!selectionModel()->isSelected(i)) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    return;
  }
  QTreeView::mousePressEvent(e);
}

// The base class goes first so that the selection is settled when the sheet looks at it. In the
// main tree the click belongs to the node that was pressed, in the search tree to the one under
// the pointer. The last argument tells the sheet whether the button was let go on a row, so a
// press dragged off into empty space opens nothing.
void FavoritesTreeView::mouseReleaseEvent(QMouseEvent* e) {
  QTreeView::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QModelIndex i = indexAt(e->pos());
  FavoriteNode* taken = main_ ? FavMouseDownNode : Items()->Node(i);
  if (!taken) return;
  owner_->treeKFClick(this, taken, i.isValid() && visualRect(i).contains(e->pos()));
}

// The base class expands or collapses a folder; the sheet then deals with links.
void FavoritesTreeView::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeView::mouseDoubleClickEvent(e);
  if (FavoriteNode* n = Items()->Node(indexAt(e->pos()))) owner_->treeKFDblClick(this, n);
}

void FavoritesTreeView::mouseMoveEvent(QMouseEvent* e) {
  QTreeView::mouseMoveEvent(e);
  const bool overItem = HotTrack && indexAt(e->pos()).isValid();
  if (overItem) viewport()->setCursor(Qt::PointingHandCursor);
  else viewport()->unsetCursor();
}

// Moves the selected rows one way within the main tree. Returns false just for the search tree; a
// move that was refused or had nothing selected still returns true.
bool FavoritesTreeView::MoveSelected(bool down) {
  if (!main_) return false;
  const auto nodes = SelectedNodes();
  // The first row's key is taken before the move, because a refusal reads the level again and the
  // pointers in nodes must not be used after that. The row is then found again by this key and
  // selected.
  const int first = nodes.empty() ? 0 : nodes.front()->Data;
  bool refused = false;
  Items()->Tree()->MoveSelectedFavorites(nodes, down, &refused);
  // A refused move loaded the level again: its nodes are new.
  if (FavoriteNode* n = refused ? Items()->Tree()->FindNode(first) : nodes.empty() ? nullptr : nodes.front()) SelectNode(n);
  if (refused) owner_->Message(QString::fromLatin1(kMsgChangedMeanwhile));
  return true;
}

// Lets the sheet read the row at the moment an editor opens. The base class can also report
// success when a click on a selected row has merely started its delay, so the state is checked as
// well; the delayed call comes through here again when the editor really opens.
bool FavoritesTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  const bool started = QTreeView::edit(index, trigger, event);
  if (started && state() == QAbstractItemView::EditingState)
    if (FavoriteNode* n = Items()->Node(index)) owner_->treeKFEditing(n);
  return started;
}

// Handles Ctrl+Delete, Ctrl+Up and Ctrl+Down in the main tree and Return on a link in both. Return
// is left alone during an edit, where it ends the name. On a folder or the root it goes to the
// base class like other keys.
void FavoritesTreeView::keyPressEvent(QKeyEvent* e) {
  // Ctrl together with Alt is not taken, since AltGr arrives as that pair on some keyboards.
  if (main_ && (e->modifiers() & Qt::ControlModifier) && !(e->modifiers() & Qt::AltModifier)) {
    if (e->key() == Qt::Key_Delete) {
      owner_->DeleteSelected(this);
      return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
      MoveSelected(e->key() == Qt::Key_Down);
      return;
    }
  }
  if (e->key() == Qt::Key_Return && state() != QAbstractItemView::EditingState) {
    if (FavoriteNode* n = SelectedNode(); n && n->Parent && !n->IsFolder()) {
      owner_->Launch(n, -1, 0, 0);
      return;
    }
  }
  QTreeView::keyPressEvent(e);
}

// ---- Delegate ----------------------------------------------------------------

namespace {

// The editor of a name refused because another user renamed the row: the
// user's name, and at its right the name stored now.
class KeptNameEditor : public QLineEdit {
 public:
  // Starts with the refused text selected, so the user can accept it with Return or type over it.
  // The label is placed in resizeEvent, once the editor has its size.
  KeptNameEditor(const QString& text, const QString& stored, QWidget* parent) : QLineEdit(parent), stored_(stored) {
    setObjectName(QStringLiteral("eKeptName"));
    setFrame(false);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("lStoredName"));
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setAutoFillBackground(false);
    setToolTip(QStringLiteral("Stored now: ") + stored);
    setText(text);
    selectAll();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLineEdit::resizeEvent(e);
    // At most half the editor: the user's name keeps the rest.
    const QString full = QStringLiteral("now: ") + stored_;
    // In an editor 200 pixels wide the stored name is cut to 92 pixels, which makes the label at
    // most 98 wide and leaves 102 to the user. In a very narrow editor the limit would be
    // negative, hence the max with 0.
    const QString shown = fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, width() / 2 - 8));
    label_->setText(shown);
    const int w = fontMetrics().horizontalAdvance(shown) + 6;
    label_->setGeometry(width() - w, 0, w, height());
    // Keeps the typed text from running underneath the label.
    setTextMargins(0, 0, w, 0);
  }

 private:
  QString stored_;
  QLabel* label_;
};

}  // namespace

// Opens a KeptNameEditor if KeptRename holds a refused name for just this row, otherwise the
// ordinary editor. A key of 0 in KeptRename means that nothing is kept.
QWidget* FavoritesDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  FavoriteNode* n = view_->Items()->Node(index);
  const FavoritesTreeView::KeptName& kept = view_->KeptRename;
  if (!n || kept.dbid == 0 || kept.dbid != n->Data) return QStyledItemDelegate::createEditor(parent, option, index);
  auto* editor = new KeptNameEditor(kept.text, kept.stored, parent);
  // One refused name serves one editor; without the reset the next ordinary edit of the row would
  // show it again. kept refers to this same member, so the reset has to follow the construction
  // that copies its strings.
  view_->KeptRename = {};
  return editor;
}

void FavoritesDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // The kept name stays in its editor, whatever the row shows meanwhile.
  if (dynamic_cast<KeptNameEditor*>(editor)) return;
  QStyledItemDelegate::setEditorData(editor, index);
}

// The delegate belongs to the view and goes with it. The pictures come as a function that paint
// calls, so the list may appear after the delegate was made.
FavoritesDelegate::FavoritesDelegate(FavoritesTreeView* view, std::function<velm::TabImageList*()> images)
    : QStyledItemDelegate(view), view_(view), images_(std::move(images)) {}

QSize FavoritesDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // A row is at least 19 high, which leaves room for the 16 pixel picture. The width grows because
  // paint puts a picture, the key and the stars beside the caption, and the base class does not
  // know of them.
  s.setHeight(std::max(s.height(), 19));
  s.setWidth(s.width() + 20 + 60);
  return s;
}

// Paints the row without the base class, from left to right: picture, caption, key, stars. x is
// the running position, so a part that is left out moves the later ones to the left. Drop marks
// and the focus frame come last, on top.
void FavoritesDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  FavoriteNode* n = view_->Items()->Node(index);
  if (!n) return;
  const QRect r = option.rect;
  const bool dropHere = view_->FavDragging && n == view_->FavDropNode;
  const bool selected = option.state & QStyle::State_Selected;
  p->save();
  if (dropHere && view_->FavDropPosition == dpInto) p->fillRect(r, QColor(0xFF, 0xFF, 0x80));
  else if (selected) p->fillRect(r, option.palette.highlight());
  int x = r.left() + 1;
  if (velm::TabImageList* images = images_ ? images_() : nullptr; images && !n->Placeholder) {
    // A node shows SelectedIndex while it is expanded and ImageIndex otherwise, whether or not it
    // is selected.
    const bool open = view_->isExpanded(index);
    images->Draw(*p, x, r.top() + (r.height() - 16) / 2, open ? n->SelectedIndex : n->ImageIndex);
  }
  // Added even when no picture was drawn, so that captions line up with and without a picture
  // list.
  x += 19;
  const QVariant color = index.data(FavoritesItemModel::ColorRole);
  QColor text = selected && !dropHere ? option.palette.highlightedText().color() : option.palette.text().color();
  // A stored colour of 0 counts as "no colour", so such a link takes the palette's text colour. A
  // selected row ignores its colour, because it might not be readable on the highlight.
  if (!selected && color.isValid() && !color.isNull() && color.toInt() != 0) text = ColorOf(color.toInt());
  if (n->Placeholder) text = option.palette.color(QPalette::Disabled, QPalette::Text);
  p->setPen(text);
  QFont font = option.font;
  if (view_->HotTrack && (option.state & QStyle::State_MouseOver) && !n->Placeholder) font.setUnderline(true);
  p->setFont(font);
  const QFontMetrics fm(font);
  const QRect textRect(x, r.top(), fm.horizontalAdvance(n->Text) + 4, r.height());
  p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, n->Text);
  // With r.left() at 0 and a caption 50 wide, the text box starts at 20 and is 54 wide, so x
  // becomes 77. A login key is drawn there and moves x to 95, where the stars begin; without the
  // key they begin at 77.
  x = textRect.right() + 4;
  if (index.data(FavoritesItemModel::LoginRole).toBool()) {
    DrawKey(*p, QRect(x, r.top(), 16, r.height()), selected ? text : QColor(0x90, 0x60, 0x00));
    x += 18;
  }
  // A rating outside 1 to 5 draws no stars, so a bad stored value cannot fill the row.
  if (const int rating = index.data(FavoritesItemModel::RatingRole).toInt(); rating > 0 && rating <= 5)
    DrawStars(*p, x, r.top() + (r.height() - 10) / 2, rating);
  if (dropHere && view_->FavDropPosition != dpInto) {
    p->setPen(QPen(Qt::black, 2));
    // Dropping above or below a row shows a black line at the edge of its caption; one pixel
    // inside, so the 2 pixel pen stays within the row.
    const int y = view_->FavDropPosition == dpAbove ? textRect.top() + 1 : textRect.bottom() - 1;
    p->drawLine(textRect.left(), y, textRect.right(), y);
  }
  // The red frame is for places that can hold items, the root and folders. A link under the
  // pointer does not get it.
  if (dropHere && view_->FavDropPosition == dpInto && (!n->Parent || n->IsFolder())) {
    p->setPen(Qt::red);
    p->drawRect(textRect.adjusted(-1, 0, 0, -1));
  }
  if (option.state & QStyle::State_HasFocus) {
    p->setPen(QPen(text, 1, Qt::DotLine));
    p->drawRect(textRect.adjusted(-1, 0, 0, -1));
  }
  p->restore();
}

// ---- Status bar ----------------------------------------------------------------

FavoritesStatusBar::FavoritesStatusBar(QWidget* parent) : QWidget(parent) {
  // The hint of a panel follows the pointer with no button held, which needs mouse tracking.
  setMouseTracking(true);
  setFixedHeight(20);
}

// Draws seven panels 20 wide and an eighth that takes the rest of the bar. The values come from
// Attributes, which LoadLinkAttributes replaces as a whole before it asks for a repaint.
void FavoritesStatusBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const FavAttributes& a = Attributes;
  for (int i = 0; i < 8; ++i) {
    // In a bar 300 wide the last panel runs from 140 to 299. mouseMoveEvent uses the same steps,
    // so a change of the widths has to be made in both.
    const QRect r(i * 20, 0, i < 7 ? 20 : width() - 140, height());
    p.setPen(palette().mid().color());
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // Without a loaded row the first seven panels stay empty frames. The last one goes on into the
    // switch, where it tests loaded itself.
    if (!a.loaded && i < 7) continue;
    const QRect in = r.adjusted(2, 2, -2, -2);
    switch (i) {
      case 0:
        if (a.login) DrawKey(p, in, QColor(0x90, 0x60, 0x00));
        break;
      case 1:
        p.fillRect(r.adjusted(1, 1, -1, -1), ColorOf(a.color));
        break;
      case 2: {  // a key in the colour of the privacy: red private, yellow protected, green public
        const QColor c = a.privacy == 2 ? Qt::red : a.privacy == 1 ? QColor(0xE0, 0xB0, 0x00) : QColor(0x20, 0xA0, 0x20);
        DrawKey(p, in, c);
        break;
      }
      case 3:
        if (a.autoRefresh > 0) {
          p.setPen(QPen(QColor(0x20, 0x60, 0xC0), 1.5));
          // Qt counts arc angles in sixteenths of a degree: from 30 degrees over 300, which leaves
          // a gap of 60 in the ring.
          p.drawArc(in.adjusted(1, 1, -1, -1), 30 * 16, 300 * 16);
        }
        break;
      case 4:
        // A value of -1 means that the row stores no choice, and the panel stays blank. 0 draws
        // the picture struck through in red, 1 the plain picture.
        if (a.graphics >= 0) {
          p.setPen(Qt::darkGray);
          p.setBrush(QColor(0x80, 0xC0, 0xF0));
          p.drawRect(in.adjusted(1, 2, -1, -2));
          if (a.graphics == 0) {
            p.setPen(QPen(Qt::red, 1.5));
            p.drawLine(in.topLeft(), in.bottomRight());
          }
          // The frames of the panels that follow are drawn with drawRect too, and would be filled
          // with blue if the brush stayed set.
          p.setBrush(Qt::NoBrush);
        }
        break;
      case 5:
        // 1 shows a window struck through in red, 2 a window with a green stroke, 3 two windows,
        // one behind the other. Other values, the -1 of an empty field included, leave the panel
        // blank.
        if (a.popups >= 1 && a.popups <= 3) {
          p.setPen(Qt::darkGray);
          p.drawRect(in.adjusted(1, 1, -3, -3));
          if (a.popups == 3) p.drawRect(in.adjusted(3, 3, -1, -1));
          p.setPen(QPen(a.popups == 1 ? Qt::red : QColor(0x20, 0xA0, 0x20), 1.5));
          if (a.popups == 1) p.drawLine(in.topLeft(), in.bottomRight());
          if (a.popups == 2) p.drawLine(in.left() + 3, in.center().y(), in.center().x(), in.bottom() - 2);
        }
        break;
      case 6:
        if (a.rating >= 1 && a.rating <= 5) {
          p.setPen(Qt::black);
          p.drawText(r, Qt::AlignCenter, QString::number(a.rating));
          // A single small star marks the figure as a rating; the number itself tells how many.
          DrawStars(p, r.left() + 1, r.top() + 1, 1, 7);
        }
        break;
      case 7:
        p.setPen(palette().text().color());
        if (a.loaded && a.lastVisit.isValid()) {
          // Date and time when the panel is wide enough, else the date as short as it goes.
          const QLocale locale;
          QString text;
          for (const QString& form : {locale.toString(a.lastVisit, QLocale::ShortFormat),
                                      locale.toString(a.lastVisit.date(), QLocale::ShortFormat),
                                      locale.toString(a.lastVisit.date(), QLocale::NarrowFormat),
                                      locale.toString(a.lastVisit.date(), locale.dateFormat(QLocale::ShortFormat)
                                                                              .replace(QLatin1String("yyyy"), QLatin1String("yy"))
                                                                              .replace(QLatin1String("MMM"), QLatin1String("MM")))}) {
            // The forms are tried in order and the loop stops at the first that fits. If none
            // does, text keeps the last one, which the panel then cuts off. In a bar 240 wide the
            // panel has 100 pixels and a form may take 96.
            text = form;
            if (p.fontMetrics().horizontalAdvance(text) <= r.width() - 4) break;
          }
          p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        }
        break;
    }
  }
}

// Finds the panel under the pointer and shows its hint at once, without waiting for the usual
// hover delay. The index that StatusPanelAt returns is also the index into the hints; a negative
// one means that no panel was hit.
void FavoritesStatusBar::mouseMoveEvent(QMouseEvent* e) {
  std::vector<int> widths(7, 20);
  // In a narrow bar the last width would be zero or negative, so it is held at 50 or more.
  widths.push_back(std::max(50, width() - 140));
  const int panel = StatusPanelAt(e->pos().x(), widths);
  if (panel < 0) return;
  setToolTip(StatusPanelHints()[panel]);
  QToolTip::showText(e->globalPosition().toPoint(), StatusPanelHints()[panel], this);
}

// ---- The sheet -----------------------------------------------------------------

TfrFavorites::TfrFavorites(TdmKestrova* dm, FavoritesStore* store, FavoritesModel* tree, QWidget* parent)
    : QWidget(parent), dm_(dm), store_(store), tree_(tree) {
  setObjectName(QStringLiteral("frFavorites"));
  // Search hits live in a model of their own over the same store, so one row can have a node in
  // each tree. Code that changes a row has to look for it in both.
  results_ = std::make_unique<FavoritesModel>(store);
  // The picture functions are copied as they are now: they must be set on tree before the sheet is
  // made, since later changes there do not reach the hits.
  results_->LinkImage = tree->LinkImage;
  results_->LinkImages = tree->LinkImages;
  cmd_ = std::make_unique<FavoritesCommands>(dm->AdsConnection1, store, tree);
  // The tree is not owned here and keeps this callback, which refers to the sheet. The destructor
  // therefore has to take it back.
  tree->Hidden = [this](int dbid) { return cmd_->IsCut(dbid); };
  searchCmd_ = std::make_unique<FavoritesCommands>(dm->AdsConnection1, store, results_.get());
  cmd_->SiteIconIndex = [](const QString& url) {
    velm::SiteIconPort* icons = velm::siteIconPort.Get();
    const int i = icons ? icons->DomainIconIndex(url, true) : -1;
    // Indexes below 10, the -1 for a missing port among them, are replaced by the plain page
    // picture.
    return i < 10 ? kImagePage : i;
  };
  // Draws the site's picture into an image for the dialogs. With no picture list the result is
  // fully transparent, not null, so it can be shown as it is.
  cmd_->SiteIcon = [this](const QString& url) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (velm::TabImageList* images = TreeImages()) {
      QPainter p(&img);
      images->Draw(p, 0, 0, cmd_->SiteIconIndex(url));
    }
    return img;
  };
  // The sheet's messages, yes/no questions and text prompts go through these three functions. An
  // answer other than Yes, such as closing the box, counts as no.
  Message = [this](const QString& text) { QMessageBox::information(window(), QApplication::applicationName(), text); };
  Confirm = [this](const QString& text) {
    return QMessageBox::question(window(), QStringLiteral("Confirm"), text) == QMessageBox::Yes;
  };
  AskText = [this](const QString& caption, const QString& prompt, const QString& value, bool* ok) {
    return QInputDialog::getText(window(), caption, prompt, QLineEdit::Normal, value, ok);
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pKFsearch = new QWidget(this);
  auto* searchRow = new QHBoxLayout(pKFsearch);
  searchRow->setContentsMargins(1, 1, 1, 1);
  eKFsearch = new QLineEdit(QString::fromLatin1(kSearchPrompt), pKFsearch);
  // Lets eventFilter see the click that should empty the prompt.
  eKFsearch->installEventFilter(this);
  searchRow->addWidget(eKFsearch, 1);
  pKFsearch->hide();

  treeKF = new FavoritesTreeView(this, true, this);
  treeKF->setObjectName(QStringLiteral("treeKF"));
  treeKFsearch = new FavoritesTreeView(this, false, this);
  treeKFsearch->setObjectName(QStringLiteral("treeKFsearch"));
  treeKFsearch->hide();
  items_ = new FavoritesItemModel(tree, false, this);
  resultItems_ = new FavoritesItemModel(results_.get(), true, this);
  // Both item models get the same callbacks; the rename callback keeps its model so that a refused
  // name returns to the right view.
  for (FavoritesItemModel* m : {items_, resultItems_}) {
    m->ReadRow = [this](int dbid) { return cmd_->Row(dbid); };
    m->MayRename = [this](FavoriteNode* n) { return MayRenameInPlace(n->OwnCode(), store_->User().admin); };
    m->Rename = [this, m](FavoriteNode* n, const QString& text) {
      // kept is what the node will show. It begins as the typed text and is handed to
      // RenameFavorite, which can put another title in it.
      QString kept = text, message;
      bool renamedMeanwhile = false;
      Guard(1306, [&] {
        // The reading taken when the editor opened is passed on just if it belongs to this row;
        // with null the command has no earlier state to compare with.
        const FavoriteRowRead* read = editRead_.dbid == n->Data ? &editRead_ : nullptr;
        if (cmd_->RenameFavorite(n, kept, &message, read, &renamedMeanwhile) || message.isEmpty()) return;
        Message(renamedMeanwhile ? QString::fromLatin1(kMsgRenamedMeanwhile) : message);
      });
      // One reading serves one rename. A later edit has to take a new one, or it would be compared
      // with an outdated row.
      editRead_ = {};
      // The node shows the stored title; a name refused because another user
      // renamed the row comes back in the editor, as the dialogs keep theirs.
      if (renamedMeanwhile) KeepRefusedName(m == items_ ? treeKF : treeKFsearch, n->Data, text, kept);
      return kept;
    };
  }
  // setModel gives a view a new selection model, so it has to come before the connections to
  // selectionModel() below.
  treeKF->setModel(items_);
  treeKFsearch->setModel(resultItems_);
  for (FavoritesTreeView* t : {treeKF, treeKFsearch}) {
    t->setItemDelegate(new FavoritesDelegate(t, TreeImages));
    // A mouse press moves the current row before it selects it: both changes count.
    connect(t->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, t] { Guard(1077, [&] { treeKFChange(t); }); });
    connect(t->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, t] { Guard(1077, [&] { treeKFChange(t); }); });
    // Every expansion loads the level again, so it shows what is stored now
    // (other users' changes included).
    connect(t, &QTreeView::expanded, this, [this, t](const QModelIndex& i) {
      // The expand call below sends this signal again; without the flag the level would be read
      // over and over.
      if (filling_) return;
      Guard(1327, [&] {
        FavoriteNode* n = t->Items()->Node(i);
        // While the model rearranges its nodes, an expansion must not read the level and replace
        // nodes that are being moved.
        if (!n || n->Placeholder || t->Items()->Tree()->Rearranging()) return;
        filling_ = true;
        try {
          t->Items()->Tree()->FillFavoritesLevel(n);
          // Reading the level replaces the children, which can leave the row collapsed, so it is
          // opened again. Its index is asked for anew, since the old one may no longer hold.
          t->expand(t->Items()->IndexOf(n));
        } catch (...) {
          // The flag must be cleared on failure as well, or later expansions would stop reading
          // their levels. The exception goes on to Guard, which logs it.
          filling_ = false;
          throw;
        }
        filling_ = false;
      });
    });
    connect(t, &QWidget::customContextMenuRequested, this,
            [this, t](const QPoint& pos) { Guard(2379, [&] { pmFavoritesPopup(t, t->viewport()->mapToGlobal(pos)); }); });
  }
  sbFav = new FavoritesStatusBar(this);
  sbFav->setObjectName(QStringLiteral("sbFav"));
  column->addWidget(pKFsearch);
  column->addWidget(treeKF, 1);
  column->addWidget(treeKFsearch, 1);
  column->addWidget(sbFav);

  // Must precede the lines below: the Find button takes one of the actions made here. The button
  // goes into the search row afterwards and so stands at its right end.
  CreateActions();
  auto* find = new QToolButton(pKFsearch);  // "Find" at the search box's right edge
  find->setObjectName(QStringLiteral("bKFsearchFind"));
  find->setDefaultAction(A.aFavoritesSearchRun);
  find->setToolButtonStyle(Qt::ToolButtonTextOnly);
  find->setAutoRaise(true);
  searchRow->addWidget(find);
  SetHotTrack(dm->fav_singleclick);
  // Return triggers the action instead of searching directly, so both ways share one handler and
  // its Guard.
  connect(eKFsearch, &QLineEdit::returnPressed, this, [this] { A.aFavoritesSearchRun->trigger(); });
}

TfrFavorites::~TfrFavorites() {
  // The tree outlives the sheet and would otherwise call into a destroyed object.
  tree_->Hidden = nullptr;
  // The result tree's item model watches the result model, which goes with
  // this object's members, before the widget deletes its children.
  delete resultItems_;
  resultItems_ = nullptr;
}

// Gives a refused name back to the user in a new editor on the same row. The text is parked in
// KeptRename, where createEditor finds it, and the edit is started from a zero timer. The timer is
// bound to the view, so it does not fire once the view is gone.
void TfrFavorites::KeepRefusedName(FavoritesTreeView* tree, int dbid, const QString& text, const QString& stored) {
  tree->KeptRename = {dbid, text, stored};
  // The editor that was refused closes once its commit returns; the next one opens then.
  QTimer::singleShot(0, tree, [tree, dbid] {
    // Another refusal may have replaced the kept name before the timer ran; it has a timer of its
    // own.
    if (tree->KeptRename.dbid != dbid) return;
    FavoriteNode* n = tree->Items()->Tree()->FindNode(dbid);
    const QModelIndex at = n ? tree->Items()->IndexOf(n) : QModelIndex();
    // The row may have left the tree meanwhile, or the user may already be editing another one.
    // The kept name is then given up instead of closing that editor.
    if (at.isValid() && !tree->Editing()) {
      tree->setCurrentIndex(at);
      tree->edit(at);
    }
    tree->KeptRename = {};  // taken by the editor, or nowhere to go
  });
}

void TfrFavorites::treeKFEditing(FavoriteNode* node) {
  // Reads the row as the editor opens, for the rename callback to pass on. The root and
  // placeholders have no row and get an empty reading, which matches no node with a key.
  Guard(1318, [&] { editRead_ = node && node->Parent && !node->Placeholder ? store_->ReadRow(node->Data) : FavoriteRowRead{}; });
}

// The frame around the event handlers: a std::exception ends the handler, is written to the log
// and goes no further, so it cannot escape into Qt's event loop. The number is just a label for
// the log. The user sees no message, so a refusal he should know of must be reported by the
// handler itself.
void TfrFavorites::Guard(int line, const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    const QString text = QString::number(line) + QStringLiteral(": frmMain:: Exception:\n") +
                         QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    if (dm_) dm_->WriteLog(text);
  }
}

// Empties the box on a click while it still holds the prompt; a typed search text stays. The event
// is not consumed, so the click also sets the cursor.
bool TfrFavorites::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eKFsearch && event->type() == QEvent::MouseButtonPress)
    Guard(5449, [&] {
      if (eKFsearch->text() == QLatin1String(kSearchPrompt)) eKFsearch->clear();
    });
  return QWidget::eventFilter(watched, event);
}

// Makes the actions, gives some a picture and connects them. The tool bar and both menus share
// these objects, so enabling, hiding or renaming one shows in each place that holds it.
void TfrFavorites::CreateActions() {
  auto make = [this](const QString& caption, const QString& hint = QString()) {
    auto* a = new QAction(caption, this);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint.isEmpty() ? caption : hint);
    return a;
  };
  A.aFavoritesGo = make(QStringLiteral("Go!"));
  A.aFavoritesGoNewTab = make(QStringLiteral("Go! - new page"));
  A.aFavoritesLaunchSelected = make(QStringLiteral("Go! - all selected"));
  A.aFavoritesLaunchFolder = make(QStringLiteral("Launch group"), QStringLiteral("Open all links in folder"));
  A.aFavoritesNewFolder = make(QStringLiteral("New folder"), QStringLiteral("Add new folder"));
  A.aFavoritesRename = make(QStringLiteral("Rename"), QStringLiteral("Rename item"));
  A.aFavoritesMakePrivate = make(QStringLiteral("Make private"));
  A.aFavoritesMakeNonPrivate = make(QStringLiteral("Make public"));
  A.aFavoritesMakeProtected = make(QStringLiteral("Make protected"));
  // Stays hidden: the selection handler changes whether it is enabled but not whether it is
  // visible.
  A.aFavoritesMakeProtected->setVisible(false);
  A.aFavoritesDelete = make(QStringLiteral("Delete"), QStringLiteral("Delete folder or link"));
  A.aFavoritesDeleteFolder = make(QStringLiteral("Delete"), QStringLiteral("Delete folder"));
  A.aFavoritesDelete->setVisible(false);  // shown in place of the folder's while a link is selected
  A.aFavoritesSearch = make(QStringLiteral("Search"), QStringLiteral("Search favorites"));
  A.aFavoritesSearch->setCheckable(true);
  A.aFavoritesSearchRun = make(QStringLiteral("Find"), QStringLiteral("Run search process"));
  A.aFavoritesCopy = make(QStringLiteral("Copy"), QStringLiteral("Copy selected"));
  A.aFavoritesCut = make(QStringLiteral("Cut"), QStringLiteral("Cut selected"));
  A.aFavoritesPaste = make(QStringLiteral("Paste"), QStringLiteral("Paste selected"));
  A.aFavoritesCopyDirect = make(QStringLiteral("Copy direct URL to clipboard"));
  A.aFavoritesAdd = make(QStringLiteral("Add"), QStringLiteral("Add link to Favorites"));
  A.aLinkDetails = make(QStringLiteral("Properties"));
  A.aLoginInfoVCL = make(QStringLiteral("Login page Wizard"));
  A.aFavoritesSave = make(QStringLiteral("Save"), QStringLiteral("Save favorites to file"));
  A.aFavoritesLoad = make(QStringLiteral("Load"), QStringLiteral("Load favorites from file"));
  A.aFavouritesImport = make(QStringLiteral("Import favorites"));
  A.aFavoritesExport = make(QStringLiteral("Export favorites to IE"), QStringLiteral("Export favorites to Microsoft Internet Explorer"));
  A.aToolsSaveStateFolder = make(QStringLiteral("Save open pages as folder"), QStringLiteral("Save open pages as folder in favorites tree"));
  A.aToolsSaveMarkedFolder = make(QStringLiteral("Save marked pages as folder"), QStringLiteral("Save marked pages as folder in favorites tree"));
  A.aManageSubscriptions = make(QStringLiteral("Manage Subscriptions"));
  A.aUpdateSubscriptions = make(QStringLiteral("Update Subscriptions"));
  // Pictures of the command picture list, so that the sheet's bar fits the panel.
  const velm::PictureList& pictures = velm::CommandPictures().ilNavigate16;
  for (auto [a, picture] : {std::pair{A.aFavoritesAdd, 57}, {A.aFavoritesNewFolder, 72}, {A.aFavoritesDelete, 22},
                            {A.aFavoritesDeleteFolder, 22}, {A.aLinkDetails, 28}, {A.aFavoritesLoad, 58},
                            {A.aFavoritesSave, 23}, {A.aLoginInfoVCL, 65}, {A.aFavoritesSearch, 11},
                            {A.aFavoritesSearchRun, 11}, {A.aFavoritesGo, 0}, {A.aFavoritesGoNewTab, 25}})
    a->setIcon(pictures.Icon(picture));
  A.aLinkDetails->setToolTip(QStringLiteral("Link properties"));
  A.aLinkDetails->setStatusTip(QStringLiteral("Link properties"));
  // The subscriptions belong to another feature; they stay disabled here
  // until it connects them.
  for (QAction* a : {A.aManageSubscriptions, A.aUpdateSubscriptions}) {
    a->setEnabled(false);
    a->setStatusTip(a->text() + QStringLiteral(" (not available yet)"));
  }
  UpdateFileActions();

  // Connects a handler so that it runs inside Guard; line becomes the label in the log.
  auto on = [this](QAction* a, int line, auto&& f) {
    connect(a, &QAction::triggered, this, [this, line, f = std::forward<decltype(f)>(f)] { Guard(line, f); });
  };
  on(A.aLoginInfoVCL, 14, [this] {
    FavoriteNode* n = treeKF->SelectedNode();
    // The wizard gets the key of the selected link, or 0 when nothing or the root is selected.
    if (LoginPageWizardPort* wizard = loginPageWizardPort.Get()) wizard->LearnLoginPage(n && n->Parent ? n->Data : 0);
  });
  on(A.aFavoritesGo, 1, [this] {
    FavoritesTreeView* t = FavSearchMode ? treeKFsearch : treeKF;
    if (FavoriteNode* n = t->SelectedNode()) Launch(n, -1, 0, 0);
  });
  on(A.aFavoritesGoNewTab, 2, [this] {
    FavoriteNode* n = (FavSearchMode ? treeKFsearch : treeKF)->SelectedNode();
    // Tested before the page is made, so that with nothing selected no empty page is left behind.
    if (!n) return;
    const int page = frmMain ? frmMain->NewPage(false, true, 0, 0, false) : -1;
    Launch(n, page, 0, 0);
  });
  on(A.aFavoritesLaunchSelected, 3, [this] {
    // If tab_use_current is set, the first link opens with target 0 and each further one in a new
    // page; three links then need two new pages, otherwise three. The root and rows that are no
    // longer stored are skipped without using up the first place.
    bool first = true;
    for (FavoriteNode* n : (FavSearchMode ? treeKFsearch : treeKF)->SelectedNodes()) {
      if (!n->Parent || cmd_->Row(n->Data).isEmpty()) continue;
      int page = 0;
      if (!(first && dm_->tab_use_current)) page = frmMain ? frmMain->OpenInNewPage(0) : -1;
      first = false;
      Launch(n, page, 0, 0);
    }
  });
  on(A.aFavoritesLaunchFolder, 4, [this] {
    // The last argument, 1, is what sets this apart from a plain Go.
    if (FavoriteNode* n = (FavSearchMode ? treeKFsearch : treeKF)->SelectedNode()) Launch(n, -1, 0, 1);
  });
  on(A.aFavoritesNewFolder, 5, [this] {
    bool ok = false;
    const QString name = AskText(QStringLiteral("New folder"), QStringLiteral("Folder name"), QString(), &ok).trimmed();
    if (!ok || name.isEmpty()) return;
    // The start node and its target folder are taken after the name dialog has closed, so they
    // match the tree as it is now.
    FavoriteNode* start = treeKF->SelectedNode();
    FavoriteNode* target = cmd_->TargetFolder(start);
    // A level not read yet is read before the folder is added, so the new node joins complete
    // contents.
    if (target && FavoritesModel::NeedsFill(target)) tree_->FillFavoritesLevel(target);
    // Asked before anything is added, because the expand below changes the answer when the start
    // is the target itself.
    const bool startOpen = !start || treeKF->isExpanded(items_->IndexOf(start));
    if (FavoriteNode* added = cmd_->NewFolder(start, name)) {
      // Expanding may read the level again and free the added node, so it is remembered by its key
      // and looked up afterwards.
      const int dbid = added->Data;
      treeKF->expand(items_->IndexOf(target));  // may load the level again
      if (startOpen)
        if (FavoriteNode* shown = tree_->FindNode(dbid)) treeKF->SelectNode(shown);
    }
  });
  on(A.aFavoritesRename, 6, [this] {
    if (FavoriteNode* n = treeKF->SelectedNode()) treeKF->edit(items_->IndexOf(n));
  });
  auto privacy = [this](FavoritePrivacy p) {
    FavoritesTreeView* t = FavSearchMode ? treeKFsearch : treeKF;
    FavoriteNode* n = t->SelectedNode();
    // An empty answer means done. The code below uses n without a test, so it relies on SetPrivacy
    // answering with a refusal when nothing is selected.
    const QString refusal = (FavSearchMode ? searchCmd_ : cmd_)->SetPrivacy(n, p);
    if (!refusal.isEmpty()) return Message(refusal);
    A.aFavoritesMakePrivate->setEnabled(p != fpPrivate);
    A.aFavoritesMakeNonPrivate->setEnabled(p != fpPublic);
    A.aFavoritesMakeProtected->setEnabled(p != fpProtected);
    LoadLinkAttributes(n->Data);
  };
  on(A.aFavoritesMakePrivate, 7, [privacy] { privacy(fpPrivate); });
  on(A.aFavoritesMakeNonPrivate, 8, [privacy] { privacy(fpPublic); });
  on(A.aFavoritesMakeProtected, 9, [privacy] { privacy(fpProtected); });
  on(A.aFavoritesDelete, 10, [this] { DeleteSelected(treeKF); });
  on(A.aFavoritesDeleteFolder, 11, [this] { DeleteSelected(treeKF); });
  // Switches by FavSearchMode and not by the action's check mark; SetFavoritesSearch sets the mark
  // afterwards.
  on(A.aFavoritesSearch, 496, [this] { SetFavoritesSearch(!FavSearchMode); });
  on(A.aFavoritesSearchRun, 12, [this] {
    const QString text = eKFsearch->text();
    if (text.isEmpty()) return;
    // ShowSearch needs a root to hang the hits on, so one is made if it is missing.
    if (!results_->Root()) results_->ResetFavoritesTree();
    searchCmd_->ShowSearch(results_.get(), text);
  });
  on(A.aFavoritesCopy, 13, [this] { CopyToClipboard(false); });
  on(A.aFavoritesCut, 14, [this] { CopyToClipboard(true); });
  on(A.aFavoritesPaste, 15, [this] { Paste(); });
  on(A.aFavoritesCopyDirect, 16, [this] {
    const QString text = cmd_->DirectUrl(treeKF->SelectedNode());
    // Without a direct address the clipboard keeps what it held.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
  });
  on(A.aFavoritesAdd, 17, [this] { AddFavorite(); });
  on(A.aLinkDetails, 2510, [this] { aLinkDetailsExecute(); });
  on(A.aToolsSaveStateFolder, 18, [this] { SavePages(false); });
  on(A.aToolsSaveMarkedFolder, 19, [this] { SavePages(true); });
  on(A.aFavoritesSave, 20, [this] { SaveToFile(); });
  on(A.aFavoritesLoad, 21, [] {
    if (FavoritesFilesPort* files = favoritesFilesPort.Get()) files->LoadFavoritesFromFile(QString(), true);
  });
  on(A.aFavouritesImport, 22, [] {
    if (FavoritesImportPort* p = favoritesImportPort.Get()) p->ShowFavoritesImport();
  });
  on(A.aFavoritesExport, 8820, [] {
    if (FavoritesExportPort* p = favoritesExportPort.Get()) p->ShowFavoritesExport();
  });
}

// Matches the file actions to the ports installed now. It runs when the actions are made and again
// each time the Favorites menu is filled, so a port installed later is noticed without a restart.
void TfrFavorites::UpdateFileActions() {
  const auto pending = [](QAction* a, bool installed) {
    a->setEnabled(installed);
    // The hint is built from the tool tip, cut at the first " (", and goes into the status tip
    // alone. Repeated calls therefore do not pile up suffixes.
    const QString hint = a->toolTip().section(QLatin1String(" ("), 0, 0);
    a->setStatusTip(installed ? hint : hint + QStringLiteral(" (favourites files are not available yet)"));
  };
  pending(A.aFavoritesSave, favoritesFilesPort.Installed());
  pending(A.aFavoritesLoad, favoritesFilesPort.Installed());
  pending(A.aFavouritesImport, favoritesImportPort.Installed());
  pending(A.aFavoritesExport, favoritesExportPort.Installed());
}

void TfrFavorites::FillToolBar(QToolBar* bar) {
  if (!bar) return;
  bar->setIconSize(QSize(16, 16));
  bar->setMovable(false);  // one row, in its place above the tree
  bar->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; margin: 0px; }"));
  if (bar->layout()) bar->layout()->setSpacing(0);
  bar->addAction(A.aFavoritesAdd);
  bar->addAction(A.aFavoritesNewFolder);
  // Both delete actions are put in; treeKFChange shows one and hides the other according to the
  // selection.
  bar->addAction(A.aFavoritesDelete);
  bar->addAction(A.aFavoritesDeleteFolder);
  bar->addAction(A.aLinkDetails);
  bar->addSeparator();
  bar->addAction(A.aFavoritesLoad);
  bar->addAction(A.aFavoritesSave);
  bar->addSeparator();
  bar->addAction(A.aLoginInfoVCL);
  bar->addSeparator();
  bar->addAction(A.aFavoritesSearch);
}

// Reads the tree anew and opens the root. Nodes held from before must be looked up again by their
// keys. With the view's signals blocked, the expansion does not start the handler that would read
// the level a second time.
void TfrFavorites::ResetFavoritesTree() {
  tree_->ResetFavoritesTree();
  const QSignalBlocker loaded(treeKF);  // the top level was just read
  treeKF->expand(items_->index(0, 0));
}

void TfrFavorites::UserSwitched() {
  // Removes what the previous user could see before the new one works on: open menus first, as
  // their entries come from his rows, then the search and its hits, then the tree and the status
  // bar. The menus may not have been made yet, hence the null test.
  Guard(__LINE__, [&] {
    for (QMenu* open : {static_cast<QMenu*>(favoritesMenu_), pmFavorites}) {
      if (!open) continue;
      for (QMenu* sub : open->findChildren<QMenu*>())
        if (sub->isVisible()) sub->hide();
      if (open->isVisible()) open->hide();
    }
    SetFavoritesSearch(false);
    if (results_->Root()) results_->SetChildren(results_->Root(), {});
    ResetFavoritesTree();
    treeKFChange(treeKF);
  });
}

void TfrFavorites::SetHotTrack(bool on) {
  hotTrack_ = on;
  // The flag is copied into both views because their mouse handling and the delegate read it
  // there; the repaint removes an underline left from the old mode.
  for (FavoritesTreeView* t : {treeKF, treeKFsearch}) {
    t->HotTrack = on;
    t->viewport()->update();
  }
  // Captions are edited in place only while a click does not open the item.
  treeKF->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Swaps the two trees and shows or hides the search row. Leaving the search keeps the hits, so
// they are there when it is opened again. A call with the present state does nothing.
void TfrFavorites::SetFavoritesSearch(bool on) {
  if (on == FavSearchMode) return;
  FavSearchMode = on;
  treeKFsearch->setVisible(on);
  treeKF->setVisible(!on);
  pKFsearch->setVisible(on);
  if (on) {
    eKFsearch->setText(QString::fromLatin1(kSearchPrompt));
    eKFsearch->setFocus();
    // The prompt is selected, so typing replaces it at once.
    eKFsearch->selectAll();
    if (!results_->Root()) {
      results_->ResetFavoritesTree();
      // The reset fills the new root with the favourites' top level; it is emptied so that the
      // list starts without entries until a search has run.
      results_->SetChildren(results_->Root(), {});
    }
  }
  A.aFavoritesSearch->setChecked(on);
}

FavoritesTreeView* TfrFavorites::TreeOf(QObject* sender) const {
  return sender == treeKFsearch ? treeKFsearch : treeKF;
}

// Reads the row and hands its values to the status bar. A key of 0 or a row that is gone gives an
// unloaded set, which empties the bar. The whole set is replaced, so no value of the former link
// can remain.
void TfrFavorites::LoadLinkAttributes(int dbid) {
  Guard(3163, [&] {
    const QVariantMap row = dbid ? cmd_->Row(dbid) : QVariantMap();
    FavAttributes a;
    a.loaded = !row.isEmpty();
    if (a.loaded) {
      auto num = [&](const char* f) { return row.value(QLatin1String(f)).toInt(); };
      a.color = num("COLOR");
      a.privacy = num("PRIVATE");
      a.login = row.value(QStringLiteral("LOGIN")).toBool();
      a.rating = num("RATING");
      a.autoRefresh = num("AUTO_REFRESH");
      const QVariant g = row.value(QStringLiteral("GRAPHICS"));
      // An empty field becomes -1, to keep "not chosen" apart from a stored false, which becomes
      // 0.
      a.graphics = !g.isValid() || g.isNull() ? -1 : g.toBool() ? 1 : 0;
      const QVariant pop = row.value(QStringLiteral("POPUPS"));
      a.popups = !pop.isValid() || pop.isNull() ? -1 : pop.toInt();
      a.lastVisit = row.value(QStringLiteral("LAST_VISIT_TIME")).toDateTime();
    }
    sbFav->Attributes = a;
    sbFav->update();
  });
}

void TfrFavorites::ShowSelectedAttributes() {
  FavoriteNode* n = (FavSearchMode ? treeKFsearch : treeKF)->SelectedNode();
  LoadLinkAttributes(n && n->Parent && !n->Placeholder ? n->Data : 0);
}

// Runs the properties dialog and then brings the nodes and the status bar up to date. The row is
// kept by its key, as the node may not live as long as the dialog.
void TfrFavorites::aLinkDetailsExecute() {
  FavoriteNode* n = (FavSearchMode ? treeKFsearch : treeKF)->SelectedNode();
  if (!n || !n->Parent || n->Placeholder) return;
  const int dbid = n->Data;
  const DetailsContext context{dm_, store_, qobject_cast<TdmIcon*>(dm_->dmIcon),
                               frmMain ? static_cast<QWidget*>(frmMain) : window()};
  const DetailsResult result = RunLinkDetails(context, dbid, true);
  if (result != DetailsResult::None) {
    // The nodes of the row in both trees show what is stored: the user's
    // values, or another user's met by a refusal and left standing (the
    // dialog may have outlived a reset of the tree, so they are looked up again).
    const QVariantMap row = cmd_->Row(dbid);
    for (FavoritesModel* model : {tree_, results_.get()}) {
      // A row that can no longer be read leaves both trees as they are; a row with a node in one
      // tree is updated there alone.
      FavoriteNode* node = row.isEmpty() ? nullptr : model->FindNode(dbid);
      if (!node) continue;
      model->SetNodeText(node, row.value(QStringLiteral("TITLE")).toString());
      // Folders just take the new title; pictures by site and privacy marks are for links.
      if (node->IsFolder()) continue;
      const QVariant privacy = row.value(QStringLiteral("PRIVATE"));
      node->Privacy = privacy.toInt();
      const int image = model->LinkImage ? model->LinkImage(dbid) : kImagePage;
      // A link has one picture, so the same index serves the collapsed and the expanded look.
      model->SetNodeLook(node, image, image,
                         QString::number(NodeFlags(false, node->OwnerId, privacy, store_->User().id)));
    }
  }
  if (result != DetailsResult::None) {
    ShowSelectedAttributes();
    treeKF->viewport()->update();
    treeKFsearch->viewport()->update();
  }
}

// Matches the actions to the selected node, then loads its attributes. With nothing selected, or a
// placeholder, the actions keep their last state and the status bar is emptied.
void TfrFavorites::treeKFChange(FavoritesTreeView* tree) {
  FavoriteNode* n = tree->SelectedNode();
  if (!n || n->Placeholder) return LoadLinkAttributes(0);  // nothing selected: an empty status bar
  const bool admin = store_->User().admin;
  // The kind of node is told by its picture index, with the root given as kImageRoot. A change of
  // the picture numbers therefore affects which actions are allowed.
  const SelectionActions s = ActionsForSelection(n->Parent ? n->ImageIndex : kImageRoot, n->OwnCode(), admin);
  for (QAction* a : {A.aFavoritesMakePrivate, A.aFavoritesMakeNonPrivate, A.aFavoritesMakeProtected})
    a->setEnabled(s.privacyEnabled);
  // Of private and public exactly one is visible, and likewise of the two delete actions below.
  A.aFavoritesMakePrivate->setVisible(s.makePrivateVisible);
  A.aFavoritesMakeNonPrivate->setVisible(!s.makePrivateVisible);
  A.aFavoritesDelete->setEnabled(s.deleteEnabled);
  A.aFavoritesDeleteFolder->setEnabled(s.deleteFolderEnabled);
  A.aFavoritesDeleteFolder->setVisible(s.deleteFolderVisible);
  A.aFavoritesDelete->setVisible(!s.deleteFolderVisible);
  A.aFavoritesRename->setEnabled(s.renameEnabled);
  // Saving needs both a suitable selection and an installed file port.
  A.aFavoritesSave->setEnabled(s.saveEnabled && favoritesFilesPort.Installed());
  LoadLinkAttributes(n->Parent ? n->Data : 0);
}

// Finishes a mouse click begun in a tree. The node is selected if it was not yet; opening it on a
// single click needs fav_singleclick, a release on a row and the node still being the selected
// one.
void TfrFavorites::treeKFClick(FavoritesTreeView* tree, FavoriteNode* node, bool onItem) {
  Guard(4240, [&] {
    const QModelIndex i = tree->Items()->IndexOf(node);
    if (!tree->selectionModel()->isSelected(i)) tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    FavoriteNode* selected = tree->SelectedNode();
    const bool hasParent = selected && selected->Parent && (tree == treeKF || selected->Parent != results_->Root());
    if (!onItem || !hasParent || selected != node || !dm_->fav_singleclick) return;
    // A node with children opens or closes, a link is launched, and a folder without children does
    // nothing.
    if (!node->Children.empty()) tree->setExpanded(i, !tree->isExpanded(i));
    else if (!node->IsFolder()) Launch(node, -1, 0, 0);
  });
}

void TfrFavorites::treeKFDblClick(FavoritesTreeView* tree, FavoriteNode* node) {
  Guard(1091, [&] {
    if (tree == treeKF && !node->Parent) return;
    // In single-click mode the click has already done its work, and a second launch would follow
    // without this test. Folders are opened and closed by the view itself.
    if (node->Placeholder || node->IsFolder() || dm_->fav_singleclick) return;
    Launch(node, -1, 0, 0);
  });
}

// Carries out a drop in the main tree on the current selection. A drop on a link means the folder
// that holds it. Items that could not be moved are gathered and named in one message, while the
// others stay moved.
void TfrFavorites::treeKFDragDrop(FavoriteNode* over, int position) {
  Guard(1247, [&] {
    const auto selection = treeKF->SelectedNodes();
    FavoriteNode* target = over->Parent && !over->IsFolder() ? over->Parent : over;
    // Asked before the move, since reading the levels again can collapse the folder; it is
    // reopened just if something moved and it was open. A targetId of 0 stands for the root.
    const bool wasExpanded = treeKF->isExpanded(items_->IndexOf(target));
    // The drop may read levels again and free the target's node: it is held by its row.
    const int targetId = target->Parent ? target->Data : 0;
    QStringList refused;
    if (cmd_->DropFavorites(selection, over, position, &refused) > 0 && wasExpanded)
      if (FavoriteNode* now = targetId ? tree_->FindNode(targetId) : tree_->Root()) treeKF->expand(items_->IndexOf(now));
    if (!refused.isEmpty()) Message(QString::fromLatin1(kMsgNotMoved).arg(refused.join(QStringLiteral(", "))));
  });
}

// Drops a missing node, the root and placeholders, none of which has a row to open. Folders pass,
// because launching a group uses this way too.
void TfrFavorites::Launch(FavoriteNode* node, int target, int parent, int flags) {
  if (!node || !node->Parent || node->Placeholder) return;
  LaunchDbid(node->Data, target, parent, flags);
}

void TfrFavorites::LaunchDbid(int dbid, int target, int parent, int flags) {
  // The port gets the key negated, row 42 as -42. A key of zero or below is no row, and a negative
  // one would turn positive, so both stop here.
  if (dbid <= 0) return;
  if (velm::FavoriteLaunchPort* launch = velm::favoriteLaunchPort.Get()) launch->LaunchFavorite(-dbid, target, parent, flags);
}

// Deletes the selected node after asking, or the whole tree when the root is selected, which id 0
// stands for. The order is: row still stored, questions, permission by CheckDelete, then the
// deletion with a progress window.
void TfrFavorites::DeleteSelected(FavoritesTreeView* tree) {
  Guard(11, [&] {
    FavoriteNode* n = tree->SelectedNode();
    if (!n) return Message(QStringLiteral("You must select item first!"));
    const int id = n->Parent ? n->Data : 0;
    if (id) {
      // Another user may have deleted the row since the tree was read, so it is looked up before
      // the questions are asked.
      if (cmd_->Row(id).isEmpty() || store_->ItemInfo(id).isEmpty()) return Message(QString::fromLatin1(kMsgNotInDb));
      const QString name = DeletePromptName(n->Text);
      if (!n->Children.empty()) {
        if (!Confirm(QStringLiteral("Delete item '") + name + QStringLiteral("' and all subitems?"))) return;
        if (!Confirm(QStringLiteral("Are you sure? If you Delete this item, all sub-items will be lost!"))) return;
      } else if (!Confirm(QStringLiteral("Delete item '") + name + QStringLiteral("'?"))) {
        return;
      }
    } else {
      if (!Confirm(QStringLiteral("Are you sure you want to delete ALL you favorites?"))) return;
      // Yes saves and ends here without deleting; the user has to call the command again to
      // delete.
      if (Confirm(QStringLiteral("All you favorites will be deleted.\nDo you want to save them?"))) {
        tree->SelectNode(n);
        SaveToFile();
        return;
      }
    }
    if (const QString refusal = cmd_->CheckDelete(n); !refusal.isEmpty()) return Message(refusal);
    TfrmStatus status(window());
    // frmStatus points to a window on this function's stack, so it has to be cleared on both ways
    // out, the exception included.
    frmStatus = &status;
    status.Total = 1;
    status.Done = 0;
    status.Status->setText(QStringLiteral("Please wait..."));
    status.show();
    FavoritesCommands::Progress progress;
    progress.step = [&status](const FavoritesCommands::Progress& p) {
      status.Total = p.total;
      status.Done = p.done;
      status.Status->setText(QStringLiteral("Processed: %1 from %2").arg(p.done).arg(p.total));
      // With 3 of 12 done the bar shows 25. The max avoids a division by zero when there is
      // nothing to count.
      status.Progress->setValue(p.done * 100 / std::max(1, p.total));
      // Lets the window repaint during the long work but holds back clicks and keys, so the user
      // cannot start another command in the middle of the deletion.
      QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    try {
      cmd_->DeleteFavoritesTree(id, n, progress);
    } catch (...) {
      frmStatus = nullptr;
      throw;
    }
    frmStatus = nullptr;
    // After deleting everything the tree is read again from the store, so it shows what is really
    // left there.
    if (!id) ResetFavoritesTree();
  });
}

// Asks whether log-in data should go into the file, remembers the answer and passes the selected
// folder on, with 0 for the root. Closing the dialog without Yes or No cancels the save.
void TfrFavorites::SaveToFile() {
  FavoriteNode* n = treeKF->SelectedNode();
  if (!n) return Message(QStringLiteral("You must select folder first!"));
  // A user who never answered keeps log-in data out of his files.
  bool answered = false;
  try {
    TRegistry reg;
    answered = reg.OpenKeyReadOnly(QString::fromLatin1(kSettingsKey)) && reg.ValueExists(QStringLiteral("fav_save_pass"));
  } catch (...) {
    // Unknown reads as never answered: log-in data stays out unless chosen.
    velm::GuardCaught(__LINE__, ": frmMain:: Exception:\n");
  }
  TfrmFavSave dialog(window());
  // Yes is preselected just when it was answered before; a value of fav_save_pass that was never
  // stored does not count.
  dialog.SetDefaultYes(answered && dm_->fav_save_pass);
  const int answer = dialog.exec();
  if (answer != TfrmFavSave::Yes && answer != TfrmFavSave::No) return;
  const bool yes = answer == TfrmFavSave::Yes;
  // A first answer is written even if it equals the present value. Otherwise a user who chose No
  // at the start would still count as never having answered.
  if (yes != dm_->fav_save_pass || !answered) {
    // Set before the registry is written, so the choice holds for this run even if the write
    // throws.
    dm_->fav_save_pass = yes;
    try {
      TRegistry reg;
      if (reg.OpenKey(QString::fromLatin1(kSettingsKey), true)) reg.WriteBool(QStringLiteral("fav_save_pass"), yes);
    } catch (const std::exception& e) {
      // The answer holds for this run; the user learns it was not kept.
      velm::GuardCaught(__LINE__, ": frmMain:: Exception:\n");
      Message(QString::fromLatin1(kMsgChoiceNotSaved) + QString::fromLocal8Bit(e.what()));
    }
  }
  if (FavoritesFilesPort* files = favoritesFilesPort.Get()) files->SaveFavoritesToFile(n->Parent ? n->Data : 0, n->Text);
}

// Puts the links on the clipboard in two forms: plain addresses for other programs and a block of
// its own for Paste. The clipboard takes over the mime object.
void TfrFavorites::CopyToClipboard(bool cut) {
  const auto selection = treeKF->SelectedNodes();
  const std::vector<ClipLink> links = cut ? cmd_->CutLinks(selection) : cmd_->CopyLinks(selection);
  auto* mime = new QMimeData;
  QByteArray plain = EncodeAddresses(links, cut);
  plain.chop(1);  // the zero byte belongs to the block, not to the text
  mime->setText(QString::fromLocal8Bit(plain));
  mime->setData(QString::fromLatin1(kLinksMimeType), EncodeLinks(links, cut));
  QApplication::clipboard()->setMimeData(mime);
}

// The own format is tried first, because CopyToClipboard supplies both and the text form holds
// just the addresses. With no node selected, a clipboard with usable contents does nothing; the
// message is for one with neither form.
void TfrFavorites::Paste() {
  const QMimeData* mime = QApplication::clipboard()->mimeData();
  FavoriteNode* selected = treeKF->SelectedNode();
  if (mime && mime->hasFormat(QString::fromLatin1(kLinksMimeType))) {
    const QByteArray block = mime->data(QString::fromLatin1(kLinksMimeType));
    if (selected) cmd_->PasteLinks(selected, DecodeLinks(block));
  } else if (mime && mime->hasText()) {
    if (selected) cmd_->PasteAddresses(selected, AddressLines(mime->text()));
  } else {
    Message(QStringLiteral("Empty clipboard!"));
  }
}

// Offers the active page as a new link; without an open page the fields start empty. The folder is
// settled before the dialog opens, so its name can be shown there in quotes.
void TfrFavorites::AddFavorite() {
  TjuTab* page = TabList ? TabList->ActivePage() : nullptr;
  const QString url = page ? page->URL : QString();
  const QString title = page ? page->Title : QString();
  const int iconIndex = cmd_->SiteIconIndex(url);
  TfrmAddFavorite dialog(window());
  dialog.eTitle->setText(title);
  dialog.eURL->setText(url);
  dialog.SetIcon(cmd_->SiteIcon(url));
  FavoriteNode* target = cmd_->TargetFolder(treeKF->SelectedNode());
  dialog.lFolder->setText(target ? QLatin1Char('"') + target->Text + QLatin1Char('"') : QStringLiteral("\"\""));
  if (dialog.exec() != QDialog::Accepted) return;
  NewLink link;
  link.title = dialog.eTitle->text();
  link.url = dialog.eURL->text();
  link.rankIndex = dialog.cbRank->currentIndex();
  link.login = dialog.chbLogin->isChecked();
  link.sticky = dialog.bStickyLabel->isChecked();
  link.icon = dialog.Icon();
  link.iconIndex = iconIndex;
  // As for a new folder, an unread level is read first, so the link is added to its full contents.
  if (target && FavoritesModel::NeedsFill(target)) tree_->FillFavoritesLevel(target);
  if (const QString refusal = cmd_->AddFavorite(treeKF->SelectedNode(), link); !refusal.isEmpty()) Message(refusal);
  else treeKF->expand(items_->IndexOf(target));
}

void TfrFavorites::SavePages(bool marked) {
  TfrmStateFolderSave dialog(frmMain ? static_cast<QWidget*>(frmMain) : window());
  if (dialog.exec() != 1 && dialog.result() != QDialog::Accepted) return;
  std::vector<PageToSave> pages;
  if (TabList)
    for (TjuTab* t : TabList->Items)
      if (t) pages.push_back({t->Id, t->ParentId, int(t->Kind), t->Title, t->URL, t->Marked});
  if (const QString refusal = cmd_->SavePagesAsFolder(dialog.eFolder->text(), pages, marked); !refusal.isEmpty())
    Message(refusal);
}

// Stores one value for the selected link from the pop-up menu: rating, colour or refresh time. The
// row as read when the menu opened goes along, so a change made since then by another user is
// noticed. Other exceptions go on to the caller's Guard.
void TfrFavorites::SetLinkValue(const QString& field, int value) {
  FavoritesTreeView* t = FavSearchMode ? treeKFsearch : treeKF;
  FavoriteNode* n = t->SelectedNode();
  if (!n || !n->Parent) return;
  const FavoriteRowRead* read = popupRead_.dbid == n->Data ? &popupRead_ : nullptr;
  try {
    // False means that nothing was stored, and the display stays as it is.
    if (!cmd_->SetLinkValue(n->Data, field, value, read)) return;
  } catch (const EFavoriteChanged& e) {
    // The row differs from the one read with the menu. The old reading is dropped and the stored
    // values are shown first, so the message appears over what is true now.
    popupRead_ = {};
    t->Items()->NodeChanged(n);
    LoadLinkAttributes(n->Data);
    return Message(QString::fromLatin1(e.what()));
  }
  popupRead_ = {};
  t->Items()->NodeChanged(n);
  LoadLinkAttributes(n->Data);
}

// Hides and disables the entries that depend on the link, then turns on those the selected row
// allows. The root gets the delete entry for folders; a row that can no longer be read gets none
// of these entries.
void TfrFavorites::pmFavoritesPopup(FavoritesTreeView* tree, const QPoint& global) {
  QMenu& m = *pmFavorites;
  FavoriteNode* n = tree->SelectedNode();
  for (QAction* a : {A.aFavoritesGo, A.aFavoritesGoNewTab, A.aFavoritesLaunchFolder, A.aFavoritesDelete,
                     A.aFavoritesDeleteFolder, A.aLoginInfoVCL, miRatingAction, miColorAction, miAutorefreshAction})
    a->setVisible(false);
  A.aFavoritesLaunchSelected->setVisible(tree->SelectedNodes().size() > 1);
  for (QAction* a : {miRatingAction, miColorAction, miAutorefreshAction}) a->setEnabled(false);
  if (n && !n->Parent) A.aFavoritesDeleteFolder->setVisible(true);
  const QVariantMap row = n && n->Parent ? cmd_->Row(n->Data) : QVariantMap();
  // Rating, colour and refresh are stored against the row as the menu shows it.
  popupRead_ = n && n->Parent && !n->Placeholder ? store_->ReadRow(n->Data) : FavoriteRowRead{};
  if (!row.isEmpty()) {
    A.aFavoritesLaunchFolder->setVisible(!n->Children.empty());
    const bool folder = row.value(QStringLiteral("IS_FOLDER")).toBool();
    A.aLinkDetails->setText(folder ? QStringLiteral("Group properties") : QStringLiteral("Properties"));
    if (folder) {
      A.aFavoritesDeleteFolder->setVisible(true);
    } else {
      for (QAction* a : {miRatingAction, A.aFavoritesGo, A.aFavoritesGoNewTab, miColorAction, miAutorefreshAction,
                         A.aFavoritesDelete})
        a->setVisible(true);
    }
    const FavoriteUser user = store_->User();
    // Rating, colour and refresh can be changed by the row's owner or an administrator; others see
    // the entries greyed.
    if (row.value(QStringLiteral("USERID")).toInt() == user.id || user.admin) {
      for (QAction* a : {miRatingAction, miColorAction, miAutorefreshAction}) a->setEnabled(true);
      if (!folder) A.aLoginInfoVCL->setVisible(true);
    }
    if (!folder) {
      const int rating = row.value(QStringLiteral("RATING")).toInt();
      // The rating entries are made anew for each opening, with the mark on the stored value. The
      // autorefresh entries below stay and just have their marks moved.
      miRating->clear();
      miRatingAction->setText(RatingMenuCaption(rating));
      for (const MenuValue& v : RatingEntries()) {
        QAction* a = miRating->addAction(QString::fromLatin1(v.caption));
        a->setCheckable(true);
        a->setChecked(v.value == rating);
        const int value = v.value;
        connect(a, &QAction::triggered, this, [this, value] { Guard(2224, [&] { SetLinkValue(QStringLiteral("RATING"), value); }); });
      }
      const int refresh = row.value(QStringLiteral("AUTO_REFRESH")).toInt();
      miAutorefreshAction->setText(AutorefreshMenuCaption(refresh));
      // The seconds were attached to the entries when the menu was made. A stored time that is not
      // in the list leaves them all unmarked.
      for (QAction* a : miFavAutorefresh->actions()) a->setChecked(a->data().toInt() == refresh);
    }
  }
  // popup returns at once, before a choice is made, so what the entries need later must be kept in
  // members such as popupRead_.
  m.popup(global);
}

// Makes the main menu, which is filled each time it is about to show, and with it the pop-up menu
// with its fixed entries. Their state is set in pmFavoritesPopup just before it opens.
QMenu* TfrFavorites::MakeFavoritesMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("F&avorites"), parent);
  menu->setObjectName(QStringLiteral("miFav"));
  favoritesMenu_ = menu;
  menu->setToolTipsVisible(true);
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { Guard(3890, [&] { FillFavoritesMenu(menu, 0); }); });
  // The pop-up menu is made with it.
  pmFavorites = new QMenu(this);
  pmFavorites->setObjectName(QStringLiteral("pmFavorites"));
  pmFavorites->addAction(A.aFavoritesGo);
  pmFavorites->addAction(A.aFavoritesGoNewTab);
  pmFavorites->addAction(A.aFavoritesLaunchSelected);
  pmFavorites->addAction(A.aFavoritesLaunchFolder);
  pmFavorites->addSeparator();
  pmFavorites->addAction(A.aLinkDetails);
  pmFavorites->addAction(A.aLoginInfoVCL);
  pmFavorites->addSeparator();
  pmFavorites->addAction(A.aFavoritesAdd);
  pmFavorites->addAction(A.aFavoritesNewFolder);
  pmFavorites->addAction(A.aFavoritesDelete);
  pmFavorites->addAction(A.aFavoritesDeleteFolder);
  pmFavorites->addSeparator();
  pmFavorites->addAction(A.aFavoritesMakePrivate);
  pmFavorites->addAction(A.aFavoritesMakeProtected);
  pmFavorites->addAction(A.aFavoritesMakeNonPrivate);
  pmFavorites->addSeparator();
  miRating = pmFavorites->addMenu(QStringLiteral("Rating"));
  miRatingAction = miRating->menuAction();
  miFavColor = pmFavorites->addMenu(QStringLiteral("Color"));
  miColorAction = miFavColor->menuAction();
  for (const MenuValue& v : ColorEntries()) {
    QPixmap swatch(12, 12);
    // A negative value marks the entry that asks for a colour of the user's own; it has no swatch
    // of its own and gets a transparent one.
    swatch.fill(v.value >= 0 ? ColorOf(v.value) : Qt::transparent);
    QAction* a = miFavColor->addAction(QIcon(swatch), QString::fromLatin1(v.caption));
    const int value = v.value;
    connect(a, &QAction::triggered, this, [this, value] {
      Guard(2464, [&] {
        int colorRef = value;
        if (value < 0) {
          const QColor c = QColorDialog::getColor(Qt::black, window());
          // A cancelled colour dialog returns an invalid colour, and the link keeps the one it
          // has.
          if (!c.isValid()) return;
          // QColor::rgb() carries the alpha in its top byte, so 0xFF102030 is cut to 0x102030
          // before the conversion.
          colorRef = RgbToColorRef(c.rgb() & 0xFFFFFF);
        }
        SetLinkValue(QStringLiteral("COLOR"), colorRef);
      });
    });
  }
  miFavAutorefresh = pmFavorites->addMenu(QStringLiteral("Autorefresh"));
  miAutorefreshAction = miFavAutorefresh->menuAction();
  for (const velm::AutorefreshInterval& v : velm::AutorefreshIntervals()) {
    QAction* a = miFavAutorefresh->addAction(QString::fromLatin1(v.caption));
    a->setCheckable(true);
    // pmFavoritesPopup compares this with the stored seconds to set the check mark.
    a->setData(v.seconds);
    const int value = v.seconds;
    connect(a, &QAction::triggered, this, [this, value] {
      Guard(3065, [&] {
        SetLinkValue(QStringLiteral("AUTO_REFRESH"), value);
        treeKF->viewport()->update();
      });
    });
  }
  pmFavorites->addSeparator();
  pmFavorites->addAction(A.aFavoritesCut);
  pmFavorites->addAction(A.aFavoritesCopy);
  pmFavorites->addAction(A.aFavoritesPaste);
  pmFavorites->addAction(A.aFavoritesCopyDirect);
  return menu;
}

// Builds one level of the Favorites menu from the store. Folder 0 is the top level and has the
// fixed commands above the links; a folder's menu holds its entries alone. Sub-menus stay empty
// until they are opened and are then filled here too, so levels nobody opens are not read.
void TfrFavorites::FillFavoritesMenu(QMenu* menu, int folder) {
  // The shared actions belong to the sheet and survive the clearing; link entries made for this
  // menu are owned by it and are deleted.
  menu->clear();
  // The folders' menus of the last reading go with their entries (clear()
  // leaves a sub-menu, which its menu owns).
  for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  if (folder == 0) {
    UpdateFileActions();
    menu->addAction(A.aFavoritesAdd);
    menu->addSeparator();
    menu->addAction(A.aToolsSaveStateFolder);
    menu->addAction(A.aToolsSaveMarkedFolder);
    menu->addSeparator();
    menu->addAction(A.aFavouritesImport);
    menu->addAction(A.aFavoritesExport);
    menu->addAction(A.aFavoritesLoad);
    menu->addAction(A.aFavoritesSave);
    menu->addAction(A.aManageSubscriptions);
    menu->addAction(A.aUpdateSubscriptions);
  }
  bool first = true;
  for (const FavoriteMenuEntry& e : FavoriteMenuLevel(store_, folder)) {
    // The separator is added with the first entry, so an empty level does not get one.
    if (first) menu->addSeparator();
    first = false;
    if (e.folder) {
      QMenu* sub = menu->addMenu(QIcon(QPixmap::fromImage(FolderGlyph())), e.caption);
      sub->setToolTipsVisible(true);
      // Copied for the handler, because the entry is gone once the loop has moved on.
      const int dbid = e.dbid;
      connect(sub, &QMenu::aboutToShow, this, [this, sub, dbid] { Guard(3890, [&] { FillFavoritesMenu(sub, dbid); }); });
    } else {
      QAction* a = menu->addAction(QIcon(QPixmap::fromImage(PageGlyph())), e.caption);
      a->setToolTip(e.hint);
      a->setStatusTip(e.hint);
      const int dbid = e.dbid;
      connect(a, &QAction::triggered, this, [this, dbid] {
        Guard(3890, [&] {
          int page = 0;
          // With menu_fav_newtab set the link opens in a new page, made at the moment of the
          // click; otherwise the target stays 0. The key goes out negated, as in LaunchDbid.
          if (dm_->menu_fav_newtab && frmMain) page = frmMain->NewPage(false, true, 0, 0, false);
          if (velm::FavoriteLaunchPort* launch = velm::favoriteLaunchPort.Get()) launch->LaunchFavorite(-dbid, page, 0, 0);
        });
      });
    }
  }
}

}  // namespace velm::favorites
