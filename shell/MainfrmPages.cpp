// The pages of the main window: each page's sheet, browser and tab node, the
// pop-up window pages, closing, the tab menu, the "&Pages" menu and sorting.
#include "components/Qenpagecontrol.h"
#include "components/Tabtree.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/Mainfrm.h"
#include "shell/PageMenusRules.h"

#include "components/TabImageList.h"
#include "shell/SiteIconPort.h"
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include "shell/Messagehandlerfrm.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Protocolvqu.h"
#include "shell/ShellPorts.h"
#include "shell/TabuNode.h"
#include "store/AutorefreshIntervals.h"
#include "store/Kestdm.h"
#include "store/Picturelist.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

#include "platform/registry/Registry.h"
#include "platform/web/StartLoadOrder.h"

namespace {
// The sheet's layout holds the browser over its whole area.
void PlaceInSheet(TqenTabSheet* sheet, QWidget* browser) {
  auto* layout = qobject_cast<QVBoxLayout*>(sheet->layout());
  if (!layout) {
    layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  browser->setParent(sheet);
  layout->addWidget(browser);
  browser->show();
}
}  // namespace

// ---- The page model's signals ---------------------------------------------------------

void TfrmMain::ShowAddressIcon(int index) {
  velm::SiteIconPort* icons = velm::siteIconPort.Get();
  velm::TabImageList* images = icons ? icons->Images() : nullptr;
  if (!addressIcon_) {
    addressIcon_ = new QAction(cbAddress);
    addressIcon_->setObjectName(QStringLiteral("addressIcon"));
  }
  QPixmap picture;
  if (images && index >= 0 && index < images->Count()) {
    picture = QPixmap(images->Width(), images->Height());
    picture.fill(Qt::transparent);
    QPainter canvas(&picture);
    images->Draw(canvas, 0, 0, index);
  }
  // The icon stands before the text only while there is one.
  QLineEdit* edit = cbAddress->lineEdit();
  if (picture.isNull()) {
    edit->removeAction(addressIcon_);
  } else {
    addressIcon_->setIcon(QIcon(picture));
    if (!edit->actions().contains(addressIcon_)) edit->addAction(addressIcon_, QLineEdit::LeadingPosition);
  }
  addressIcon_->setProperty("IconIndex", picture.isNull() ? -1 : index);
}

void TfrmMain::ShowPageIcon(int id, int index) {
  TjuTab* page = list_->PageById(id);
  if (!page) return;
  if (page->Node) {
    if (velm::SiteIconPort* icons = velm::siteIconPort.Get())
      if (TabControl->IconImages() != icons->Images()) TabControl->SetIconImages(icons->Images());
    TTabTreeIconList* front = page->Node->FrontIcons();
    if (index < 0) front->Clear();
    else if (front->Count() == 0) front->Add(index);
    else front->SetIconIndex(0, index);
    page->Node->InvalidateMeasure();
    page->Node->Rebuild();
    TabControl->Redraw();
  }
  if (id == list_->ActiveId) ShowAddressIcon(index);
}

void TfrmMain::FollowPageModel() {
  // The tab node of a new page goes under its parent's node.
  connect(list_, &TjuTabList::pageAdded, this, [this](int id, int parentId, int kind) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page || kind == velm::kPagePopupWindow || page->Node) return;
      auto* node = new TjuNode(TabControl, velm::ShownCaption(page->Caption, velm::PageSettings().tab_chars));
      node->PageId = id;
      node->Page = page;
      page->Node = node;
      TjuTab* parent = list_->PageById(parentId);
      if (parent && parent->Node)
        parent->Node->AddChild(node);
      else
        TabControl->Tree()->AddChild(node);
    });
  });
  connect(list_, &TjuTabList::pageRemoved, this, [this](int id) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page || !page->Node) return;
      TjuNode* node = page->Node;
      page->Node = nullptr;
      // The children's nodes take the node's place; the model picks the next
      // active page itself, so the tab tree's own choice is not passed on.
      const bool was = syncingTabs_;
      syncingTabs_ = true;
      // Children of a folded node would stay folded where nothing opens them again.
      for (TCustomTabTreeNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        child->SetMinimized(false);
        child->SetVisible(true);
      }
      node->KillAndAdopt();
      syncingTabs_ = was;
    });
  });
  connect(list_, &TjuTabList::pageParentChanged, this, [this](int id, int) {
    Guard(__LINE__, [&] { MoveNode(id); });
  });
  connect(list_, &TjuTabList::pageCaptionChanged, this, [this](int id, const QString& caption, const QString& hint) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page) return;
      if (page->Node) {
        page->Node->SetCaption(caption);
        page->Node->Hint = hint;
      }
      if (page->Sheet) {
        page->Sheet->SetCaption(caption);
        page->Sheet->setToolTip(hint);
        page->Sheet->setProperty("Hint", hint);
      }
    });
  });
  connect(list_, &TjuTabList::pageRepaint, this, [this](int id) {
    TjuTab* page = list_->PageById(id);
    if (!page || !page->Node) return;
    // A node whose marks changed in number is measured again; its last
    // placed bounds lag behind that, so the strip is painted whole.
    if (velm::MarkIcons(*page).size() != page->Node->ShownMarks()) {
      page->Node->InvalidateMeasure();
      page->Node->Rebuild();
      TabControl->Redraw();
      return;
    }
    // Otherwise (its load band, its colour) the node alone: every page that
    // loads steps its band, and the strip would be painted whole at each step.
    page->Node->Invalidate();
  });
  connect(list_, &TjuTabList::activePageChanged, this, [this](int id) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page) return;
      if (page->Sheet && PageControl->ActivePage() != page->Sheet) PageControl->SetActivePage(page->Sheet);
      if (page->Node && TabControl->ActiveNode() != page->Node) TabControl->SetActiveNode(page->Node);
      ShowAddressIcon(page->IconIndex);
    });
  });
  // The page's site icon is the first front icon of its node; -1 clears
  // them (the model keeps a favourite's icon by not telling).
  connect(list_, &TjuTabList::pageIconChanged, this, [this](int id, int index) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page || !page->Node) return;
      TTabTreeIconList* icons = page->Node->FrontIcons();
      if (index < 0)
        icons->Clear();
      else if (icons->Count() > 0)
        icons->SetIconIndex(0, index);
      else
        icons->Add(index);
    });
  });
  // The node takes the page's colour (a colour value with red in the low
  // byte); 0 is none: the node shows the strip's own colour again.
  connect(list_, &TjuTabList::pageColorChanged, this, [this](int id, int color) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page || !page->Node) return;
      page->Node->SetParentColor(color == 0);
      if (color != 0) page->Node->SetColor(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
      page->Node->Invalidate();
      TabControl->update();
    });
  });
  // Back and Forward are the action module's commands.
  connect(list_, &TjuTabList::backEnabledChanged, this, [](bool enabled) {
    if (velm::PageStatesPort* actions = velm::pageStatesPort.Get()) actions->SetBackEnabled(enabled);
  });
  connect(list_, &TjuTabList::forwardEnabledChanged, this, [](bool enabled) {
    if (velm::PageStatesPort* actions = velm::pageStatesPort.Get()) actions->SetForwardEnabled(enabled);
  });
  // The status text's picture and hint (script errors), the HTTPS picture
  // and the zone item follow the active page.
  connect(list_, &TjuTabList::statusImageChanged, this, [this](int image, const QString& hint) {
    aStatusText->setIcon(velm::CommandPictures().ilNavigate16.Icon(image));
    aStatusText->setToolTip(hint);
    aStatusText->setProperty("ImageIndex", image);
  });
  connect(list_, &TjuTabList::httpsImageChanged, this, [this](int image) {
    aStatusHttps->setIcon(velm::CommandPictures().ilNavigate16.Icon(image));
    aStatusHttps->setProperty("ImageIndex", image);
  });
  connect(list_, &TjuTabList::zoneChanged, this, [this](int id) {
    Guard(__LINE__, [&] {
      TjuTab* page = list_->PageById(id);
      if (!page || page->InPopupWindow || page->Sheet != PageControl->ActivePage()) return;
      dxmiStatusZone->setText(page->ZoneName.isEmpty() ? QStringLiteral("Security Zone") : page->ZoneName);
      dxmiStatusZone->setToolTip(page->ZoneDescription);
      if (velm::PageStatesPort* actions = velm::pageStatesPort.Get()) dxmiStatusZone->setIcon(actions->ZoneGlyph(page->Zone));
    });
  });
  connect(list_, &TjuTabList::mainCaptionChanged, this, &QWidget::setWindowTitle);
  connect(list_, &TjuTabList::pageIconChanged, this, [this](int id, int index) {
    Guard(__LINE__, [&] { ShowPageIcon(id, index); });
  });
  connect(list_, &TjuTabList::addressTextChanged, this, [this](int, const QString& text) {
    // The box follows the active page, also while focused, unless the user types in it.
    if (!addressTyping_) cbAddress->setEditText(text);
  });
  connect(list_, &TjuTabList::statusTextChanged, this, [this](const QString& text) {
    // Over a link, the engine clears the link's text as its menu opens: the
    // right click's hint stays until a text comes, as it does over plain text.
    if (text.isEmpty() && aStatusText->text() == QLatin1String(velm::kAdvancedMenuHint)) return;
    aStatusText->setText(text);
  });
  connect(list_, &TjuTabList::stopEnabled, this, [this] { aWebStop->setEnabled(true); });
  connect(TabControl, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    Guard(__LINE__, [&] {
      if (TCustomTabTreeNode* node = TabControl->NodeAt(pos); node && node != TabControl->ActiveNode())
        TabControl->SetActiveNode(node);
      pmWebPopup();
      pmWeb->popup(TabControl->mapToGlobal(pos));
    });
  });
}

// Moves a page's node, with its subtree, to the end of its parent's node's
// children (or of the roots). The node itself stays: its state, icons and the
// active mark go with it.
void TfrmMain::MoveNode(int id) {
  TjuTab* page = list_->PageById(id);
  if (!page || !page->Node) return;
  TjuTab* parent = list_->PageById(page->ParentId);
  TCustomTabTreeNode* wanted = parent ? parent->Node : nullptr;
  if (page->Node->ParentNode() == wanted) return;
  const bool was = syncingTabs_;
  syncingTabs_ = true;
  if (wanted)
    wanted->AddChild(page->Node);
  else
    TabControl->Tree()->AddChild(page->Node);
  syncingTabs_ = was;
}

// ---- Page host ----------------------------------------------------------------------------

int TfrmMain::NewPage(bool activate, int parentId, bool spider) { return NewPage(false, activate, 0, parentId, spider); }

int TfrmMain::SheetCount() const { return PageControl->PageCount(); }

void TfrmMain::ShowPageLocked(int) {
  UseDialogs().ShowMessage(this, QString::fromLatin1(velm::kPageLockedMessage));
}

void TfrmMain::ReleasePage(TjuTab& page) {
  Guard(__LINE__, [&] {
    if (page.Browser) {
      browsers_.removeAll(static_cast<TEmbeddedWB*>(page.Browser));
      page.Browser->disconnect(this);
    }
    if (page.InPopupWindow) {
      for (qsizetype i = PopupWindows.size() - 1; i >= 0; --i) {
        QPointer<velm::shell::TfrmPopupWindow> w = PopupWindows[i];
        if (w && w->Web != page.Browser) continue;
        PopupWindows.removeAt(i);
        if (!w) continue;
        w->Web = nullptr;
        w->close();  // destroyed after its close has finished
      }
    } else if (TqenTabSheet* sheet = page.Sheet) {
      sheet->hide();
      sheet->SetPageControl(nullptr);
      sheet->deleteLater();
    }
    page.Browser = nullptr;
    page.Sheet = nullptr;
  });
}

// ---- Pages ----------------------------------------------------------------------------------

int TfrmMain::NewPage(bool isPopup, bool activate, int existingId, int parentId, bool spiderPage) {
  int id = 0;
  try {
    auto* sheet = new TqenTabSheet(this);
    sheet->SetTabVisible(false);
    sheet->SetPageControl(PageControl);
    TEmbeddedWB* browser = nullptr;
    TjuTab* existing = existingId > 0 ? list_->PageById(existingId) : nullptr;
    if (existing && existing->Browser) {
      // A page in a pop-up window moves into a sheet of the main window.
      browser = static_cast<TEmbeddedWB*>(existing->Browser);
      PlaceInSheet(sheet, browser);
      // The pop-up window gives up its browser and goes; the page stays.
      for (qsizetype i = PopupWindows.size() - 1; i >= 0; --i) {
        velm::shell::TfrmPopupWindow* w = PopupWindows[i];
        if (!w || w->Web != browser) continue;
        browser->disconnect(w);
        w->Web = nullptr;
        PopupWindows.removeAt(i);
        w->close();  // emptied: closing it closes no page
      }
      browser->setUserInterfaceOptions(browser->UserInterfaceOptions() & ~velm::web::DOCHOSTUIFLAG_SCROLL_NO);
      auto* node = new TjuNode(TabControl, QString());
      node->PageId = existing->Id;
      node->Page = existing;
      existing->Node = node;
      existing->SetPageKind(velm::kPagePopupTab);
      existing->Sheet = sheet;
      existing->InPopupWindow = false;
      existing->SetPageTitle(existing->Title);  // the tab's caption and node show it now
      TjuTab* parent = parentId > 0 ? list_->PageById(parentId) : nullptr;
      if (parent && parent->Node)
        parent->Node->AddChild(node);
      else
        TabControl->Tree()->AddChild(node);
    } else {
      existing = nullptr;
      // The start's first page takes the browser readied for it.
      browser = velm::web::startload::TakeFirstBrowser(sheet);
      if (!browser) browser = new TEmbeddedWB(sheet);
      PlaceInSheet(sheet, browser);
      browser->RegisterAsBrowser = true;
    }
    browser->HelpContext = 1000;
    browser->ReplaceCaption = true;
    BindPageBrowser(browser);
    if (velm::PageOptionsPort* options = velm::pageOptionsPort.Get()) options->ApplyPageDefaultsTo(browser);
    if (spiderPage && dmKestrova) {
      const int options = browser->DownloadOptions();
      browser->setDownloadOptions(dmKestrova->def_images_search ? options | velm::web::DLCTL_DLIMAGES
                                                                : options & ~velm::web::DLCTL_DLIMAGES);
    }
    browser->setContextMenuPolicy(Qt::CustomContextMenu);
    browser->setVisible(true);
    id = existing ? existing->Id : list_->AddPage(parentId, QString(), QString(), velm::kPageOrdinary);
    browser->Tag = id;
    TjuTab* page = list_->PageById(id);
    if (!page) return id;
    page->IsPopup = isPopup;
    page->Browser = browser;
    page->Sheet = sheet;
    if (!browsers_.contains(browser)) browsers_ << browser;
    if (list_->ActiveId < 1 || activate) list_->SetActivePage(id);
    if (!activate && !spiderPage && parentId > 0 && existingId <= 0) page->SetPageTitle(QStringLiteral("loading..."));
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
  }
  return id;
}

int TfrmMain::OpenInNewPage(int parentId) {
  try {
    return NewPage(false, false, 0, parentId, false);
  } catch (const std::exception& e) {
    LogException(__LINE__, e);
    return 0;
  }
}

TEmbeddedWB* TfrmMain::ActivePageBrowser() const {
  TqenTabSheet* sheet = PageControl->ActivePage();
  if (!sheet) return nullptr;
  for (QObject* child : sheet->children())
    if (auto* browser = qobject_cast<TEmbeddedWB*>(child)) return browser;
  return nullptr;
}

int TfrmMain::NewPopupWindowPage(velm::web::WebBrowser* source) {
  int id = 0;
  Guard(__LINE__, [&] {
    if (!source) return;
    auto* window = new velm::shell::TfrmPopupWindow();
    window->Web->setDownloadOptions(source->DownloadOptions());
    PopupWindows << window;
    id = list_->AddPage(source->Tag, QString(), QString(), velm::kPagePopupWindow);
    window->Web->Tag = id;
    if (TjuTab* page = list_->PageById(id)) {
      page->IsPopup = true;
      page->Browser = window->Web;
      page->Sheet = nullptr;
      page->SetPageKind(velm::kPagePopupWindow);
    }
  });
  return id;
}

int TfrmMain::ClosePopupWindowPage(velm::web::WebBrowser* browser) {
  Guard(__LINE__, [&] {
    if (browser) list_->RemovePage(browser->Tag);
  });
  return 1;
}

void TfrmMain::ClosePopupWindows() {
  Guard(__LINE__, [this] {
    // A window a page opened is no tab to keep for the next user: loaded
    // again on his profile, its page would ask its questions (a download,
    // a log-in) of him. It closes as its user would close it. A copy: each
    // close takes its window off the list.
    const QList<QPointer<velm::shell::TfrmPopupWindow>> windows = PopupWindows;
    for (const QPointer<velm::shell::TfrmPopupWindow>& window : windows)
      if (window) window->close();
  });
}

int TfrmMain::ClosePage(int pageId) {
  Guard(__LINE__, [&] {
    if (pageId != 0) list_->RemovePage(pageId);
    if (PageControl->PageCount() == 0) {
      const int id = NewPage(false, true, 0, 0, false);
      list_->SetActivePage(id);
      if (FirstIdleDone)
        if (auto* browser = list_->BrowserById(id))
          browser->Navigate(QString::fromLatin1(velm::kAboutUrl), velm::web::navNoHistory);
    }
  });
  return 1;
}

int TfrmMain::SheetPageId(int sheetIndex) const {
  TqenTabSheet* sheet = PageControl->Pages(sheetIndex);
  if (!sheet) return 0;
  for (QObject* child : sheet->children())
    if (auto* browser = qobject_cast<TEmbeddedWB*>(child)) return browser->Tag;
  return 0;
}

TqenTabSheet* TfrmMain::SheetOfPage(int pageId) const {
  TjuTab* page = list_->PageById(pageId);
  return page ? page->Sheet : nullptr;
}

void TfrmMain::SortTabs(unsigned char mode) {
  Guard(__LINE__, [&] {
    const int n = PageControl->PageCount();
    QList<TqenTabSheet*> sheets;
    QStringList keys;
    for (int i = 0; i < n; ++i) {
      TqenTabSheet* sheet = PageControl->Pages(i);
      sheets << sheet;
      const int id = SheetPageId(i);
      velm::web::WebBrowser* browser = list_->BrowserById(id);
      keys << (browser ? velm::SheetSortKey(static_cast<velm::SortMode>(mode), browser->LocationName(),
                                            browser->LocationURL(), id)
                       : QString());
    }
    const QList<int> order = velm::SortedOrder(keys);
    for (int i = 0; i < order.size(); ++i) sheets[order[i]]->SetPageIndex(i);
  });
}

void TfrmMain::UpdateActions() {
  Guard(__LINE__, [this] {
    velm::web::WebBrowser* browser = list_->ActiveBrowser();
    if (!browser) return;
    const bool busy = browser->Busy();
    aWebStop->setEnabled(busy);
    QAction* stopRefresh = busy ? aWebStop : aWebRefresh;
    velm::SwapDefaultAction(tbbStopRefresh2, stopRefresh);
    velm::SwapDefaultAction(tbbStopRefresh, stopRefresh);
    tbbStopRefresh->setProperty("LargeImageIndex", busy ? 5 : 4);
    SetBarVisible(velm::kBarStatus, aViewStatusBar->isChecked());
    aFileOffline->setChecked(browser->Offline());
    aKestrovaFavorites->setChecked(FavoritesShown);
    aFileCloseTab->setEnabled(true);
    PageControl->update();
  });
}

// ---- Tab tree and tab menu ---------------------------------------------------------------------

void TfrmMain::TabControlActiveNodeChanging(TTabTreeController* sender, TCustomTabTreeNode* node,
                                            TCustomTabTreeNode*, bool&) {
  if (!sender || syncingTabs_) return;
  Guard(__LINE__, [&] {
    auto* pageNode = dynamic_cast<TjuNode*>(node);
    list_->SetActivePage(pageNode ? pageNode->PageId : 0);
  });
}

// Favourites dropped on the tab strip open in new background pages.
void TfrmMain::TabControlDragOver(TTabTreeController*, QObject* source, int, int, bool& accept) {
  velm::FavoritesTreePort* favorites = source ? velm::favoritesTreePort.Get() : nullptr;
  accept = favorites && favorites->IsFavoritesTree(source);
}

void TfrmMain::TabControlDragDrop(TTabTreeController*, QObject* source, int, int) {
  Guard(__LINE__, [&] {
    velm::FavoritesTreePort* favorites = source ? velm::favoritesTreePort.Get() : nullptr;
    if (!favorites || !favorites->IsFavoritesTree(source)) return;
    for (int key : velm::DroppedFavoriteKeys(favorites->SelectedKeys())) {
      const int id = NewPage(false, false, 0, 0, false);
      favorites->OpenFavorite(key, id, 0);
    }
    repaint();
  });
}

void TfrmMain::CreateTabMenu() {
  pmWeb = new QMenu(this);
  pmWeb->addAction(aFileCloseTab);
  pmWeb->addAction(aFileCloseWithChildren);
  pmWeb->addAction(aFileCloseChildren);
  pmiCloseAll = pmWeb->addMenu(QStringLiteral("Close all..."));
  pmiCloseAll->addAction(aFileCloseAllTabs);
  pmiCloseAll->addAction(aFileCloseAllButCurrent);
  pmiCloseAll->addAction(aFileCloseAllUnmarkedTabs);
  pmiCloseAll->addAction(aFileCloseAllMarkedTabs);
  pmiCloseAll->addAction(aFileCloseAllFromDomain);
  connect(pmiCloseAll, &QMenu::aboutToShow, this, [this] { pmiCloseAllClick(); });
  pmWeb->addSeparator();
  pmWeb->addAction(aWebRefreshAll);
  pmWeb->addSeparator();
  pmWeb->addAction(aWebMark);
  pmWeb->addAction(aWebUnmark);
  pmWeb->addAction(aWebMarkInvert);
  pmWeb->addAction(aToolsSaveMarkedFolder);
  pmWeb->addSeparator();
  pmWeb->addAction(aWebLock);
  pmWeb->addAction(aWebUnlock);
  pmWeb->addAction(aWebStickyTitle);
  pmWeb->addAction(aWebStickyTitleClear);
  miTabAutorefresh = pmWeb->addMenu(QStringLiteral("No Autorefresh"));
  auto* group = new QActionGroup(miTabAutorefresh);
  for (const velm::AutorefreshInterval& item : velm::AutorefreshIntervals()) {
    QAction* a = miTabAutorefresh->addAction(QString::fromLatin1(item.caption));
    a->setData(item.seconds);  // the item's Tag
    a->setCheckable(true);
    group->addAction(a);
    AutorefreshActions << a;
    connect(a, &QAction::triggered, this, [this, a] { miTabAutorefresh0Click(a); });
  }
  pmWeb->addSeparator();
  pmWeb->addAction(aToolsSaveStateFolder);
  QMenu* sort = pmWeb->addMenu(QStringLiteral("Sort pages..."));
  sort->addAction(aTabsSortLabel);
  sort->addAction(aTabsSortTime);
  sort->addAction(aTabsSortURL);
  pmWeb->addAction(aFileMinMax);
  connect(pmWeb, &QMenu::aboutToShow, this, [this] { pmWebPopup(); });
}

void TfrmMain::pmWebPopup() {
  Guard(__LINE__, [this] {
    velm::web::WebBrowser* browser = list_->ActiveBrowser();
    if (!browser) return;
    const int n = list_->GetAutorefresh(browser->Tag);
    miTabAutorefresh->setTitle(velm::AutorefreshMenuCaption(n));
    for (QAction* a : AutorefreshActions) a->setChecked(a->data().toInt() == n);
    if (TjuTab* page = list_->ActivePage()) {
      aWebUnmark->setVisible(page->Marked);
      aWebMark->setVisible(!page->Marked);
      aWebUnlock->setVisible(page->Locked);
      aWebLock->setVisible(!page->Locked);
      aWebStickyTitleClear->setVisible(page->StickyTitle);
      aWebStickyTitle->setVisible(!page->StickyTitle);
    }
  });
}

void TfrmMain::miTabAutorefresh0Click(QAction* item) {
  Guard(__LINE__, [&] { list_->SetAutorefresh(list_->ActiveId, item->data().toInt()); });
}

void TfrmMain::pmiCloseAllClick() {
  Guard(__LINE__, [this] {
    const QString domain = velm::CloseAllHost(list_->GetActiveURL());
    aFileCloseAllFromDomain->setVisible(!domain.isEmpty());
    aFileCloseAllFromDomain->setText(QStringLiteral("Close all pages from ") + domain);
    aFileCloseAllFromDomain->setToolTip(domain);
    aFileCloseAllFromDomain->setProperty("Hint", domain);
  });
}

void TfrmMain::dxmiPagesGetData() {
  Guard(__LINE__, [this] {
    dxmiPages->clear();
    auto* group = new QActionGroup(dxmiPages);
    for (int i = 0; i < PageControl->PageCount(); ++i) {
      TqenTabSheet* sheet = PageControl->Pages(i);
      QAction* a = dxmiPages->addAction(sheet->property("Hint").toString());
      a->setCheckable(true);
      a->setChecked(sheet == PageControl->ActivePage());
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, i] { dxmiPagesClick(i); });
    }
  });
}

void TfrmMain::dxmiPagesClick(int index) {
  Guard(__LINE__, [&] {
    TqenTabSheet* sheet = PageControl->Pages(index);
    if (!sheet) return;
    PageControl->SetActivePage(sheet);
    // The chosen page becomes the active page too, so the tab tree, the
    // caption and the actions follow the sheet that is shown.
    if (const int id = SheetPageId(index); id > 0) list_->SetActivePage(id);
  });
}
