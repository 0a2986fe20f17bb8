/*
 * Builds a side panel that mirrors a list of pages as a tree and edits the selected page's options
 * through check boxes. The tree is filled once from the list and then kept in step by the list's
 * signals, each item being found again by the page id it stores. Selecting an item fills the boxes
 * from that page's browser, and toggling a box writes one option back. Both directions meet in the
 * toggled signal, so a flag shared with the owner of the panel tells a fill from a user's change.
 * Page icons are drawn in code, not loaded.
 */
#include "shell/MainfrmPageManager.h"

#include "platform/core/Guard.h"
#include "platform/web/WebBrowser.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

using namespace velm::web;

namespace velm::shell {

namespace {

// What a box shows: the download member it follows and whether it is
// checked while the member is present (else while it is absent).
struct BoxRule {
  int member;
  bool checkedWhenPresent;
};

// Special members: the page's own flags.
constexpr int kScriptErrorBox = -1, kAutorefreshBox = -2;

// The picture of a page kind: a sheet of paper with the kind's mark.
QIcon DrawPageKind(int kind) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(90, 90, 90));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 0.5, 10, 14));
  p.setPen(QColor(170, 170, 170));
  for (int y = 4; y <= 11; y += 3) p.drawLine(QPointF(5, y), QPointF(10, y));
  // Captures the painter by reference, so a mark's outline and fill stay in force for the shapes
  // drawn after it until a case sets its own.
  auto mark = [&](const QColor& colour) {
    p.setPen(colour.darker(140));
    p.setBrush(colour);
  };
  switch (kind) {
    case kPageFavorite: {  // a star
      mark(QColor(240, 190, 30));
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart alternate between radius 5 and 2.2, starting straight up.
        // For i = 0 the angle is 90 degrees, which gives (10.5, 5.5); the sine is subtracted
        // because y grows downwards.
        const double r = i % 2 ? 2.2 : 5.0, a = M_PI / 2 + i * M_PI / 5;
        star << QPointF(10.5 + r * std::cos(a), 10.5 - r * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
    case kPagePopupWindow:  // a window with its title bar
    case kPagePopupTab:
      mark(kind == kPagePopupWindow ? QColor(60, 110, 210) : QColor(120, 160, 230));
      p.drawRect(QRectF(6.5, 6.5, 9, 8));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(7.5, 9.5, 7, 4));
      break;
    case kPageScheduled:  // a clock
      mark(QColor(70, 160, 90));
      p.drawEllipse(QPointF(11, 11), 4.5, 4.5);
      p.setPen(Qt::white);
      p.drawLine(QPointF(11, 11), QPointF(11, 8));
      p.drawLine(QPointF(11, 11), QPointF(13, 11));
      break;
    case kPageSpider:  // a web
      p.setPen(QPen(QColor(110, 60, 150), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(11, 11), 4.5, 4.5);
      p.drawEllipse(QPointF(11, 11), 2, 2);
      p.drawLine(QPointF(6, 11), QPointF(16, 11));
      p.drawLine(QPointF(11, 6), QPointF(11, 16));
      break;
    case kPagePeel:  // a curled corner
      mark(QColor(230, 130, 40));
      p.drawPolygon(QPolygonF({QPointF(7, 15), QPointF(15, 15), QPointF(15, 7)}));
      break;
    case kPageCommandLine:  // a prompt
      mark(QColor(50, 50, 50));
      p.drawRect(QRectF(6.5, 8.5, 9, 7));
      p.setPen(Qt::white);
      p.drawLine(QPointF(8, 10), QPointF(10, 12));
      p.drawLine(QPointF(10, 12), QPointF(8, 14));
      break;
    // Any other kind keeps the bare sheet, so a new kind needs no case here to get an icon.
    default:
      break;
  }
  return QIcon(picture);
}

}  // namespace

QIcon PageKindIcon(int kind) {
  // Lives as long as the program, so a kind is drawn on its first request and later calls share
  // that icon. The drawing uses QPixmap, so call this from the GUI thread.
  static QHash<int, QIcon> drawn;
  auto it = drawn.find(kind);
  if (it == drawn.end()) it = drawn.insert(kind, DrawPageKind(kind));
  return *it;
}

// The flag is held by reference, so it must outlive this widget. Boxes are created before anything
// calls BoxMember, which compares against their pointers.
PageManagerSheet::PageManagerSheet(TjuTabList* list, bool& updating, QWidget* parent)
    : QWidget(parent), list_(list), updating_(updating) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tbPagesTree = new QToolBar(QStringLiteral("tbPagesTree"), this);
  tbPagesTree->setToolButtonStyle(Qt::ToolButtonTextOnly);
  treePages = new QTreeWidget(this);
  treePages->setObjectName(QStringLiteral("treePages"));
  treePages->setHeaderHidden(true);
  treePages->setRootIsDecorated(true);
  treePages->setContextMenuPolicy(Qt::CustomContextMenu);
  pmPagesTree = new QMenu(this);
  pPagesStatus = new QWidget(this);
  auto* grid = new QGridLayout(pPagesStatus);
  grid->setContentsMargins(4, 2, 4, 2);
  grid->setVerticalSpacing(0);
  int n = 0;
  auto box = [&](const char* name, const char* caption) {
    auto* b = new QCheckBox(QLatin1String(caption), pPagesStatus);
    b->setObjectName(QLatin1String(name));
    // Fills two columns row by row: the sixth box has n = 5 and lands in row 2, column 1.
    grid->addWidget(b, n / 2, n % 2);
    ++n;
    // The toggled signal also fires when code calls setChecked, which is why the handler looks at
    // updating_ first.
    connect(b, &QCheckBox::toggled, this, [this, b] { chbPageStatusGraphicsClick(b); });
    return b;
  };
  chbPageStatusGraphics = box("chbPageStatusGraphics", "Graphics");
  chbPageStatusAudio = box("chbPageStatusAudio", "Audio");
  chbPageStatusVideo = box("chbPageStatusVideo", "Video");
  chbPageStatusAllowScripts = box("chbPageStatusAllowScripts", "Allow scripts");
  chbPageStatusAllowJava = box("chbPageStatusAllowJava", "Allow Java");
  chbPageStatusDownloadActiveX = box("chbPageStatusDownloadActiveX", "Download ActiveX");
  chbPageStatusRunActiveX = box("chbPageStatusRunActiveX", "Run ActiveX");
  chbPageStatusBlockCache = box("chbPageStatusBlockCache", "Block cache");
  chbPageStatusBlockDialogs = box("chbPageStatusBlockDialogs", "Block dialogs");
  chbPageStatusAutorefresh = box("chbPageStatusAutorefresh", "Autorefresh");
  chbPageStatusScriptError = box("chbPageStatusScriptError", "Script errors dlg");
  // What the engine here lacks keeps its place, disabled, with the reason as its hint.
  for (QCheckBox* b : {chbPageStatusAllowJava, chbPageStatusDownloadActiveX, chbPageStatusRunActiveX}) {
    const QString why = QString::fromUtf8(MissingDownloadOptionHint(BoxMember(b)));
    b->setEnabled(false);
    b->setToolTip(why);
    b->setStatusTip(why);
  }
  // The box stays enabled, so it is not greyed out; mouse and keyboard are shut off instead, and
  // setChecked in treePagesChange still moves it.
  chbPageStatusAutorefresh->setAttribute(Qt::WA_TransparentForMouseEvents);  // read-only
  chbPageStatusAutorefresh->setFocusPolicy(Qt::NoFocus);
  column->addWidget(tbPagesTree);
  column->addWidget(treePages, 1);
  column->addWidget(pPagesStatus);

  connect(treePages, &QTreeWidget::currentItemChanged, this, [this] { treePagesChange(); });
  connect(treePages, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Null until SetCommands has run; a double click does nothing before that.
    if (activate_) activate_->trigger();
  });
  // The position arrives in the coordinates of the tree's viewport, not of the tree itself, so it
  // is mapped from there.
  connect(treePages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmPagesTree->popup(treePages->viewport()->mapToGlobal(p)); });

  // Without a list the panel stays empty and follows nothing. Add relies on this return, as it
  // uses list_ unchecked.
  if (!list_) return;
  // A parent has to come before its children here, because Add nests a page only under an item
  // that already exists.
  for (TjuTab* page : list_->Items) Add(page->Id, page->ParentId);
  connect(list_, &TjuTabList::pageAdded, this, [this](int id, int parentId, int) { Add(id, parentId); });
  connect(list_, &TjuTabList::pageRemoved, this, [this](int id) {
    QTreeWidgetItem* item = FindPageNode(id);
    if (!item) return;
    // Children left under it (none normally) move up with it gone.
    QTreeWidgetItem* parent = item->parent();
    // The children are detached first, since deleting an item deletes whatever is still under it.
    for (QTreeWidgetItem* child : item->takeChildren()) {
      if (parent) parent->addChild(child);
      else treePages->addTopLevelItem(child);
    }
    delete item;
  });
  connect(list_, &TjuTabList::pageParentChanged, this, [this](int id, int parentId) {
    QTreeWidgetItem* item = FindPageNode(id);
    if (!item) return;
    // A page named as its own parent, or a parent without an item, gives null, and the page goes
    // to the top level.
    QTreeWidgetItem* target = parentId == id ? nullptr : FindPageNode(parentId);
    // Climbs from the new parent to the root. If page 7 lies under page 5 and 5 is to go under 7,
    // the climb meets 5 and the tree is left unchanged.
    for (QTreeWidgetItem* up = target; up; up = up->parent())
      if (up == item) return;  // never under itself
    // Must be read before the item is detached, because taking the current item out makes the tree
    // choose another one.
    const bool wasCurrent = treePages->currentItem() == item;
    // Qt ignores an insertion of an item that still has a parent or a tree, so it is detached
    // first.
    if (QTreeWidgetItem* old = item->parent()) old->removeChild(item);
    else treePages->takeTopLevelItem(treePages->indexOfTopLevelItem(item));
    if (target) target->addChild(item);
    else treePages->addTopLevelItem(item);
    // The view keeps the expanded state, not the item, so it is lost on detaching and set again
    // here.
    item->setExpanded(true);
    if (target) target->setExpanded(true);
    if (wasCurrent) treePages->setCurrentItem(item);
  });
  connect(list_, &TjuTabList::pageTreeTextChanged, this, [this](int id, const QString& text) {
    if (QTreeWidgetItem* item = FindPageNode(id)) item->setText(0, text);
  });
  connect(list_, &TjuTabList::pageKindChanged, this, [this](int id, int kind) {
    if (QTreeWidgetItem* item = FindPageNode(id)) item->setIcon(0, PageKindIcon(kind));
  });
}

void PageManagerSheet::Add(int id, int parentId) {
  // A page that already has an item is left alone, so a repeated announcement makes no duplicate.
  if (FindPageNode(id)) return;
  TjuTab* page = list_->PageById(id);
  auto* item = new QTreeWidgetItem;
  item->setData(0, Qt::UserRole, QString::number(id));
  // An untitled page shows its URL; an id the list does not know gets an empty text and the
  // ordinary icon.
  item->setText(0, page ? (page->Title.isEmpty() ? page->URL : page->Title) : QString());
  item->setIcon(0, PageKindIcon(page ? page->Kind : kPageOrdinary));
  QTreeWidgetItem* parent = parentId && parentId != id ? FindPageNode(parentId) : nullptr;
  if (parent) {
    parent->addChild(item);
    parent->setExpanded(true);
  } else {
    treePages->addTopLevelItem(item);
  }
}

void PageManagerSheet::SetCommands(const QList<QAction*>& actions, QAction* activate) {
  activate_ = activate;
  for (QAction* a : actions) {
    // Null entries are skipped. The actions are shared by bar and menu, and their ownership does
    // not change.
    if (!a) continue;
    tbPagesTree->addAction(a);
    pmPagesTree->addAction(a);
  }
}

QTreeWidgetItem* PageManagerSheet::FindPageNode(int pageId) const {
  // Ids are compared as text because Add stores them as text; both sides must keep the same
  // format.
  const QString key = QString::number(pageId);
  for (QTreeWidgetItemIterator it(treePages); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
  return nullptr;
}

int PageManagerSheet::SelectedPageId() const {
  QTreeWidgetItem* item = treePages->currentItem();
  return item ? item->data(0, Qt::UserRole).toString().toInt() : 0;
}

// Negative results stand for page flags, not option bits. Test for them before masking: -1 has
// every bit set and would change all options at once.
int PageManagerSheet::BoxMember(QCheckBox* box) const {
  if (box == chbPageStatusGraphics) return DLCTL_DLIMAGES;
  if (box == chbPageStatusAudio) return DLCTL_BGSOUNDS;
  if (box == chbPageStatusVideo) return DLCTL_VIDEOS;
  if (box == chbPageStatusAllowScripts) return DLCTL_NO_SCRIPTS;
  if (box == chbPageStatusAllowJava) return DLCTL_NO_JAVA;
  if (box == chbPageStatusDownloadActiveX) return DLCTL_NO_DLACTIVEXCTLS;
  if (box == chbPageStatusRunActiveX) return DLCTL_NO_RUNACTIVEXCTLS;
  if (box == chbPageStatusBlockCache) return DLCTL_PRAGMA_NO_CACHE;
  if (box == chbPageStatusBlockDialogs) return DLCTL_SILENT;
  if (box == chbPageStatusScriptError) return kScriptErrorBox;
  return kAutorefreshBox;
}

namespace {
// The "no …" members are shown as "allow …": checked while absent.
bool Inverted(int member) {
  return member == DLCTL_NO_SCRIPTS || member == DLCTL_NO_JAVA || member == DLCTL_NO_DLACTIVEXCTLS ||
         member == DLCTL_NO_RUNACTIVEXCTLS;
}
}  // namespace

void PageManagerSheet::treePagesChange() {
  Guard(__LINE__, kLogTagFrmMain, [this] {
    const int id = SelectedPageId();
    TjuTab* page = list_ && id ? list_->PageById(id) : nullptr;
    // Without a browser there are no options to read, and the boxes keep what they showed before.
    if (!page || !page->Browser) return;
    struct Restore {
      bool& flag;
      // Clears the flag on every way out of the block, an exception included; otherwise later
      // clicks would be ignored.
      ~Restore() { flag = false; }
    } restore{updating_};
    // Set before the first setChecked. Without it each box that changes would write back to the
    // page being read.
    updating_ = true;
    const int o = page->Browser->DownloadOptions();
    for (QCheckBox* b : {chbPageStatusGraphics, chbPageStatusAudio, chbPageStatusVideo, chbPageStatusAllowScripts,
                         chbPageStatusAllowJava, chbPageStatusDownloadActiveX, chbPageStatusRunActiveX,
                         chbPageStatusBlockCache, chbPageStatusBlockDialogs}) {
      const int member = BoxMember(b);
      // Ordinary members are checked while their bit is set; for the inverted ones FeatureRuns
      // decides.
      b->setChecked(Inverted(member) ? FeatureRuns(o, member) : bool(o & member));
    }
    chbPageStatusAutorefresh->setChecked(page->Autorefresh > 0);
    chbPageStatusScriptError->setChecked(page->ScriptErrorDialog);
  });
}

void PageManagerSheet::chbPageStatusGraphicsClick(QCheckBox* box) {
  Guard(__LINE__, kLogTagFrmMain, [&] {
    // Set while treePagesChange fills the boxes, so that toggle is no user's choice.
    if (updating_) return;
    const int id = SelectedPageId();
    TjuTab* page = list_ && id ? list_->PageById(id) : nullptr;
    if (!page || !page->Browser) return;
    const int member = BoxMember(box);
    // What the engine lacks is shown disabled and switches nothing.
    if (member == kAutorefreshBox || MissingDownloadOptionHint(member)) return;
    if (member == kScriptErrorBox) {
      page->ScriptErrorDialog = box->isChecked();
    } else {
      // For an inverted member a checked box means the bit is absent: ticking "Allow scripts"
      // clears DLCTL_NO_SCRIPTS, unticking sets it.
      const bool present = Inverted(member) ? !box->isChecked() : box->isChecked();
      // Starts from the browser's current options so that the other bits survive. With options 5
      // and member 4, clearing gives 1 and setting leaves 5.
      int o = page->Browser->DownloadOptions();
      o = present ? (o | member) : (o & ~member);
      page->Browser->setDownloadOptions(o);
    }
    // The selected page need not be the active one; a change to a background page is stored
    // without this call. The callback may also be unset.
    if (page->Id == list_->ActiveId && ActiveOptionsChanged) ActiveOptionsChanged();
  });
}

}  // namespace velm::shell
