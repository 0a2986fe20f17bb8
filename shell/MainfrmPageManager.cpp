#include "shell/MainfrmPageManager.h"

#include "platform/core/Guard.h"
#include "platform/web/WebBrowser.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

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

}  // namespace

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
    grid->addWidget(b, n / 2, n % 2);
    ++n;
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
  chbPageStatusAutorefresh->setAttribute(Qt::WA_TransparentForMouseEvents);  // read-only
  chbPageStatusAutorefresh->setFocusPolicy(Qt::NoFocus);
  column->addWidget(tbPagesTree);
  column->addWidget(treePages, 1);
  column->addWidget(pPagesStatus);

  connect(treePages, &QTreeWidget::currentItemChanged, this, [this] { treePagesChange(); });
  connect(treePages, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (activate_) activate_->trigger();
  });
  connect(treePages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmPagesTree->popup(treePages->viewport()->mapToGlobal(p)); });

  if (!list_) return;
  for (TjuTab* page : list_->Items) Add(page->Id, page->ParentId);
  connect(list_, &TjuTabList::pageAdded, this, [this](int id, int parentId, int) { Add(id, parentId); });
  connect(list_, &TjuTabList::pageRemoved, this, [this](int id) {
    QTreeWidgetItem* item = FindPageNode(id);
    if (!item) return;
    // Children left under it (none normally) move up with it gone.
    QTreeWidgetItem* parent = item->parent();
    for (QTreeWidgetItem* child : item->takeChildren()) {
      if (parent) parent->addChild(child);
      else treePages->addTopLevelItem(child);
    }
    delete item;
  });
  connect(list_, &TjuTabList::pageParentChanged, this, [this](int id, int parentId) {
    QTreeWidgetItem* item = FindPageNode(id);
    if (!item) return;
    QTreeWidgetItem* target = parentId == id ? nullptr : FindPageNode(parentId);
    for (QTreeWidgetItem* up = target; up; up = up->parent())
      if (up == item) return;  // never under itself
    const bool wasCurrent = treePages->currentItem() == item;
    if (QTreeWidgetItem* old = item->parent()) old->removeChild(item);
    else treePages->takeTopLevelItem(treePages->indexOfTopLevelItem(item));
    if (target) target->addChild(item);
    else treePages->addTopLevelItem(item);
    item->setExpanded(true);
    if (target) target->setExpanded(true);
    if (wasCurrent) treePages->setCurrentItem(item);
  });
  connect(list_, &TjuTabList::pageTreeTextChanged, this, [this](int id, const QString& text) {
    if (QTreeWidgetItem* item = FindPageNode(id)) item->setText(0, text);
  });
}

void PageManagerSheet::Add(int id, int parentId) {
  if (FindPageNode(id)) return;
  TjuTab* page = list_->PageById(id);
  auto* item = new QTreeWidgetItem;
  item->setData(0, Qt::UserRole, QString::number(id));
  item->setText(0, page ? (page->Title.isEmpty() ? page->URL : page->Title) : QString());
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
    if (!a) continue;
    tbPagesTree->addAction(a);
    pmPagesTree->addAction(a);
  }
}

QTreeWidgetItem* PageManagerSheet::FindPageNode(int pageId) const {
  const QString key = QString::number(pageId);
  for (QTreeWidgetItemIterator it(treePages); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
  return nullptr;
}

int PageManagerSheet::SelectedPageId() const {
  QTreeWidgetItem* item = treePages->currentItem();
  return item ? item->data(0, Qt::UserRole).toString().toInt() : 0;
}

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
    if (!page || !page->Browser) return;
    struct Restore {
      bool& flag;
      ~Restore() { flag = false; }
    } restore{updating_};
    updating_ = true;
    const int o = page->Browser->DownloadOptions();
    for (QCheckBox* b : {chbPageStatusGraphics, chbPageStatusAudio, chbPageStatusVideo, chbPageStatusAllowScripts,
                         chbPageStatusAllowJava, chbPageStatusDownloadActiveX, chbPageStatusRunActiveX,
                         chbPageStatusBlockCache, chbPageStatusBlockDialogs}) {
      const int member = BoxMember(b);
      b->setChecked(Inverted(member) ? !(o & member) : bool(o & member));
    }
    chbPageStatusAutorefresh->setChecked(page->Autorefresh > 0);
    chbPageStatusScriptError->setChecked(page->ScriptErrorDialog);
  });
}

void PageManagerSheet::chbPageStatusGraphicsClick(QCheckBox* box) {
  Guard(__LINE__, kLogTagFrmMain, [&] {
    if (updating_) return;
    const int id = SelectedPageId();
    TjuTab* page = list_ && id ? list_->PageById(id) : nullptr;
    if (!page || !page->Browser) return;
    const int member = BoxMember(box);
    if (member == kAutorefreshBox) return;
    if (member == kScriptErrorBox) {
      page->ScriptErrorDialog = box->isChecked();
    } else {
      const bool present = Inverted(member) ? !box->isChecked() : box->isChecked();
      int o = page->Browser->DownloadOptions();
      o = present ? (o | member) : (o & ~member);
      page->Browser->setDownloadOptions(o);
    }
    if (page->Id == list_->ActiveId && ActiveOptionsChanged) ActiveOptionsChanged();
  });
}

}  // namespace velm::shell
