#include "shell/Mainfrm.h"
#include "shell/MainfrmAddressRules.h"
#include "shell/Popupwindowfrm.h"

#include "components/Qendropurltarget.h"
#include "components/Qenpagecontrol.h"
#include "components/Qenpopuplookupcontrol.h"
#include "components/Qentrayicon.h"
#include "components/Tabtree.h"
#include "platform/core/ProgramFolder.h"
#include "platform/web/EmbeddedWB.h"
#include "shell/Inetupdateu.h"
#include "shell/Messagehandlerfrm.h"
#include "shell/Promptwithcheckfrm.h"
#include "shell/ShellPorts.h"
#include "shell/Protocolu.h"
#include "shell/Splashfrm.h"
#include "shell/TabuNode.h"
#include "shell/Tipfrm.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmMain* frmMain = nullptr;

namespace velm {

void ApplicationHelp(int command, int context) {
  if (frmMain) frmMain->ApplicationEvents1Help(command, context);
}

void MainWindowDialogs::ShowMessage(QWidget* owner, const QString& text) {
  QMessageBox::information(owner, PageSettings().ProductTitle, text);
}

bool MainWindowDialogs::ConfirmYesNo(QWidget* owner, const QString& text) {
  return QMessageBox::question(owner, PageSettings().ProductTitle, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool MainWindowDialogs::ConfirmWithCheck(QWidget* owner, const QString& caption, const QString& text, bool* dontAsk) {
  TfrmPromptWithCheck prompt(owner);
  prompt.bYes->hide();
  prompt.bAll->setText(QStringLiteral("&Yes"));
  prompt.bNo->setText(QStringLiteral("&No"));
  prompt.setWindowTitle(caption);
  prompt.l->setText(text);
  const int result = prompt.exec();
  if (dontAsk) *dontAsk = prompt.chb->isChecked();
  return result == mrYesToAll;
}

int DownloadCounter::Count() const {
  if (Override) return Override();
  int n = 0;
  if (TabList)
    for (TjuTab* page : TabList->Items)
      if (page->Browser) n += page->Browser->activeDownloads();
  return n;
}

}  // namespace velm

namespace {
// A call into a feature above the shell; an empty port is logged once.
template <class Interface>
void CallPort(const velm::Port<Interface>& port, void (Interface::*method)()) {
  if (Interface* feature = port.Get()) (feature->*method)();
}
// Splash progress while the window is created.
void StepSplash(int amount) {
  if (!frmSplash) return;
  frmSplash->StepBy(amount);
  frmSplash->repaint();
}
}  // namespace

// ---- Creation ------------------------------------------------------------------

TfrmMain::TfrmMain(TjuTabList* list, QWidget* parent) : QMainWindow(parent), list_(list) {
  setObjectName(QStringLiteral("frmMain"));
  frmMain = this;
  CreateActions();
  CreateComponents();
  CreateBars();
  CreateNavigationComponents();
  CreateTabMenu();
  FollowPageModel();
  list_->SetHost(this);
  if (dmKestrova) dmKestrova->MainWindow = this;
  velm::SetMainForm(this);
  velm::SetMainFormRestoreHandler([] {
    if (frmMain) frmMain->ApplicationEvents1Restore();
  });
  FormCreate();
  InstallAppMessage();
}

TfrmMain::~TfrmMain() {
  // No event of the rest of the shutdown reaches the message handler.
  RemoveAppMessage();
  // A version check still waiting or asking ends with the window; the tip
  // window (owned by this one) goes first.
  velm::StopVersionCheck();
  velm::FreeTipForm();
  // FormDestroy: the internal host goes, the helpers the window owns go.
  velm::Guard(__LINE__, velm::kLogTagFrmMain, [] {
    NameSpaceHost = QStringLiteral("velmorant");
    VelmorantNSFin();
  });
  if (dmKestrova && dmKestrova->MainWindow == this) dmKestrova->MainWindow = nullptr;
  delete HistoryLookup;
  HistoryLookup = nullptr;
  for (const auto& w : PopupWindows) delete w.data();
  PopupWindows.clear();
  velm::Guard(__LINE__, velm::kLogTagFrmMain, [this] {
    if (dropUrl) dropUrl->Unregister();
  });
  list_->SetHost(nullptr);
  // The browsers go with their sheets; the model keeps no dangling pointers.
  for (TjuTab* page : list_->Items) {
    page->Browser = nullptr;
    page->Sheet = nullptr;
    page->Node = nullptr;
  }
  disconnect(list_, nullptr, this, nullptr);
  if (frmMain == this) {
    frmMain = nullptr;
    velm::SetMainForm(nullptr);
    velm::SetMainFormRestoreHandler(nullptr);
  }
}

void TfrmMain::LogException(int line, const std::exception& e) const {
  const QString message = velm::HandlerLogMessage(line, velm::kLogTagFrmMain, e);
  if (dmKestrova)
    dmKestrova->WriteLog(message);
  else
    velm::AppendToProgramLog(velm::FormatLogEntry(QString(), QDateTime::currentDateTime(), message));
}

velm::MainWindowDialogs& TfrmMain::UseDialogs() {
  static velm::MainWindowDialogs plain;
  return Dialogs ? *Dialogs : plain;
}

void TfrmMain::CreateActions() {
  auto make = [this](const QString& caption, const QString& hint = QString()) {
    auto* a = new QAction(caption, this);
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint.isEmpty() ? caption : hint);
    return a;
  };
  aWebStop = make(QStringLiteral("Stop"));
  aWebRefresh = make(QStringLiteral("Refresh"));
  aWebGo = make(QStringLiteral("Go"));
  aViewStatusBar = make(QStringLiteral("Status bar"));
  aViewStatusBar->setCheckable(true);
  aViewStatusBar->setChecked(true);
  aFileOffline = make(QStringLiteral("Work offline"));
  aFileOffline->setCheckable(true);
  aKestrovaFavorites = make(QStringLiteral("Favorites"));
  aKestrovaFavorites->setCheckable(true);
  aFileCloseTab = make(QStringLiteral("Close Page"));
  aFileCloseWithChildren = make(QStringLiteral("Close page and all children"), QStringLiteral("Close current page and all child pages"));
  aFileCloseChildren = make(QStringLiteral("Close children"), QStringLiteral("Close all child pages for current page"));
  aFileCloseAllTabs = make(QStringLiteral("Close all pages"));
  aFileCloseAllButCurrent = make(QStringLiteral("Close all pages except current"));
  aFileCloseAllUnmarkedTabs = make(QStringLiteral("Close unmarked pages"));
  aFileCloseAllMarkedTabs = make(QStringLiteral("Close marked pages"));
  aFileCloseAllFromDomain = make(QStringLiteral("Close all from current domain"));
  aFileCloseAllFromDomain->setToolTip(QString());
  aWebRefreshAll = make(QStringLiteral("Refresh all pages"));
  aWebMark = make(QStringLiteral("Mark page"));
  aWebUnmark = make(QStringLiteral("Unmark page"));
  aWebMarkInvert = make(QStringLiteral("Invert marking"));
  aToolsSaveMarkedFolder = make(QStringLiteral("Save marked pages as folder"));
  aWebLock = make(QStringLiteral("Lock page"));
  aWebUnlock = make(QStringLiteral("Unlock page"));
  aWebStickyTitle = make(QStringLiteral("Set StickyLabel"));
  aWebStickyTitleClear = make(QStringLiteral("Clear StickyLabel"));
  aToolsSaveStateFolder = make(QStringLiteral("Save open pages as folder"));
  aTabsSortLabel = make(QStringLiteral("Sort pages by label"));
  aTabsSortTime = make(QStringLiteral("Sort pages by time"));
  aTabsSortURL = make(QStringLiteral("Sort pages by URL"));
  aFileMinMax = make(QStringLiteral("Minimize/Maximize"));
  aHelpHomepage = make(QStringLiteral("Homepage"));
  aStatusText = make(QString());
  aStatusHttps = make(QString());
  miTrayShow = make(QStringLiteral("Show"));
  // Saving pages as a favourites folder runs the favourites sheet's
  // commands; the sheet enables these when it is made.
  aToolsSaveMarkedFolder->setEnabled(false);
  aToolsSaveStateFolder->setEnabled(false);
  // Asking for a sticky label and showing the favourites panel come with
  // the data module's browser commands and the side panels.
  aWebStickyTitle->setEnabled(false);
  aKestrovaFavorites->setEnabled(false);

  auto on = [this](QAction* a, auto&& f) {
    connect(a, &QAction::triggered, this, [this, f = std::forward<decltype(f)>(f)] { Guard(__LINE__, f); });
  };
  on(aWebStop, [this] {
    if (auto* b = list_->ActiveBrowser()) b->Stop();
  });
  on(aWebRefresh, [this] {
    if (auto* b = list_->ActiveBrowser(); b && !list_->GetLocked(list_->ActiveId)) b->Refresh();
  });
  on(aWebGo, [this] { cbAddressKeyDown(Qt::Key_Return, {}); });
  on(aViewStatusBar, [this] { SetBarVisible(velm::kBarStatus, aViewStatusBar->isChecked()); });
  on(aFileOffline, [this] {
    if (auto* b = list_->ActiveBrowser()) b->setOffline(aFileOffline->isChecked());
  });
  on(aFileCloseTab, [this] {
    ClosePage(list_->ActiveId);
    UpdateActions();
  });
  on(aFileCloseWithChildren, [this] { ClosePageTree(list_, list_->ActiveId, true); });
  on(aFileCloseChildren, [this] { ClosePageTree(list_, list_->ActiveId, false); });
  on(aFileCloseAllTabs, [this] {
    if (ConfirmCloseAll(QStringLiteral("Are you sure you want to close all pages?"))) CloseUnusedPages();
  });
  on(aFileCloseAllButCurrent, [this] {
    if (!ConfirmCloseAll(QStringLiteral("Are you sure you want to close all pages except current?"))) return;
    const int current = list_->ActiveId;
    CloseGroup([current](int id) { return id != current; });
  });
  on(aFileCloseAllUnmarkedTabs, [this] { CloseGroup([this](int id) { return !list_->GetMarked(id); }); });
  on(aFileCloseAllMarkedTabs, [this] { CloseGroup([this](int id) { return list_->GetMarked(id); }); });
  on(aFileCloseAllFromDomain, [this] { aFileCloseAllFromDomainExecute(); });
  on(aWebRefreshAll, [this] {
    for (TjuTab* page : list_->Items)
      if (page->Browser && !page->Locked) page->Browser->Refresh();
  });
  on(aWebMark, [this] { list_->SetMarked(list_->ActiveId, true); });
  on(aWebUnmark, [this] { list_->SetMarked(list_->ActiveId, false); });
  on(aWebMarkInvert, [this] {
    for (TjuTab* page : list_->Items) page->SetMarked(!page->Marked);
  });
  on(aWebLock, [this] { list_->SetLocked(list_->ActiveId, true); });
  on(aWebUnlock, [this] { list_->SetLocked(list_->ActiveId, false); });
  on(aWebStickyTitleClear, [this] {
    if (TjuTab* page = list_->ActivePage()) page->SetStickyTitle(false);
  });
  on(aTabsSortLabel, [this] { SortTabs(0); });
  on(aTabsSortURL, [this] { SortTabs(1); });
  on(aTabsSortTime, [this] { SortTabs(2); });
  on(aFileMinMax, [this] {
    if (TjuTab* page = list_->ActivePage(); page && page->Node) page->Node->SetMinimized(!page->Node->Minimized());
  });
  on(aHelpHomepage, [this] { Image1Click(); });
  on(miTrayShow, [this] { trayClick(); });
}

void TfrmMain::CreateComponents() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setCentralWidget(central);

  // Top: the main dock and, on its right, the logo and the extra tool bars.
  pToolbars = new QWidget(central);
  auto* top = new QHBoxLayout(pToolbars);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  pToolbarsMain = new QWidget(pToolbars);
  auto* mainDockLayout = new QVBoxLayout(pToolbarsMain);
  mainDockLayout->setContentsMargins(0, 0, 0, 0);
  dockMain = new velm::BarDockControl(QStringLiteral("dockMain"), Qt::Vertical, pToolbarsMain);
  mainDockLayout->addWidget(dockMain);
  pToolbarsExt = new QWidget(pToolbars);
  auto* ext = new QHBoxLayout(pToolbarsExt);
  ext->setContentsMargins(2, 2, 2, 2);
  ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), pToolbarsExt);
  tbExp = new QToolBar(QStringLiteral("tbExp"), pToolbarsExt);
  pmSequrity = new QMenu(this);
  auto* security = new QToolButton(tbExp);
  security->setText(QStringLiteral("Security"));
  security->setMenu(pmSequrity);
  security->setPopupMode(QToolButton::InstantPopup);
  tbExp->addWidget(security);
  Image1 = new QLabel(QStringLiteral("<b><font color=\"#33CCFF\">V</font></b>"), pToolbarsExt);
  Image1->setCursor(Qt::PointingHandCursor);
  Image1->installEventFilter(this);
  ext->addWidget(ToolBar1);
  ext->addWidget(tbExp);
  ext->addWidget(Image1);
  top->addWidget(pToolbarsMain, 1);
  top->addWidget(pToolbarsExt);
  column->addWidget(pToolbars);

  // Middle: the side panel and the pages.
  splOutlook = new QSplitter(Qt::Horizontal, central);
  pPanels = new QWidget(splOutlook);
  auto* panels = new QVBoxLayout(pPanels);
  panels->setContentsMargins(0, 0, 0, 0);
  panels->setSpacing(0);
  pPanelsTop = new QWidget(pPanels);
  pcPanels = new TqenPageControl(pPanels);
  pcPanels->SetTabHeight(0);
  auto sheet = [this](const QString& caption) {
    auto* s = new TqenTabSheet(pcPanels);
    s->SetCaption(caption);
    s->SetTabVisible(false);
    s->SetPageControl(pcPanels);
    return s;
  };
  tshFavorites = sheet(QStringLiteral("Favorites"));
  tshPhoneDisc = sheet(QStringLiteral("PhoneDisc"));
  tshPages = sheet(QStringLiteral("Page manager"));
  tshKeensight = sheet(QStringLiteral("Keensight"));
  tshSpider = sheet(QStringLiteral("Spider"));
  {
    auto* fav = new QVBoxLayout(tshFavorites);
    fav->setContentsMargins(0, 0, 0, 0);
    dockFavorites = new velm::BarDockControl(QStringLiteral("dockFavorites"), Qt::Vertical, tshFavorites);
    pSFToolbar = new QToolBar(tshFavorites);
    pKestrovaFavorites = new QWidget(tshFavorites);
    fav->addWidget(dockFavorites);
    fav->addWidget(pSFToolbar);
    fav->addWidget(pKestrovaFavorites, 1);
    auto* spider = new QVBoxLayout(tshSpider);
    spider->setContentsMargins(0, 0, 0, 0);
    dockSpiderRun = new velm::BarDockControl(QStringLiteral("dockSpiderRun"), Qt::Vertical, tshSpider);
    dockSpiderTabs = new velm::BarDockControl(QStringLiteral("dockSpiderTabs"), Qt::Vertical, tshSpider);
    chbSearchOnlyText = new QCheckBox(QStringLiteral("Search only text"), tshSpider);
    connect(chbSearchOnlyText, &QCheckBox::toggled, this, [](bool on) {
      if (dmKestrova && dmKestrova->search_only_text != on) dmKestrova->SetSearchOnlyText(on);
    });
    spider->addWidget(dockSpiderRun);
    spider->addWidget(chbSearchOnlyText);
    spider->addWidget(dockSpiderTabs);
    spider->addStretch(1);
  }
  pPanelsTabs = new QWidget(pPanels);
  auto* panelTabs = new QVBoxLayout(pPanelsTabs);
  panelTabs->setContentsMargins(0, 0, 0, 0);
  TabControlPanels = new TTabTreeController(pPanelsTabs);
  TabControlPanels->SetTabStyle(ttnsTabsUp);
  panelTabs->addWidget(TabControlPanels);
  for (TqenTabSheet* s : {tshFavorites, tshPhoneDisc, tshPages, tshKeensight, tshSpider}) {
    auto* node = new TCustomTabTreeNode(TabControlPanels, QString(), s->Caption());
    TabControlPanels->Tree()->AddChild(node);
  }
  TabControlPanels->OnNodeActivate = [this](TTabTreeController*, TCustomTabTreeNode* node, TCustomTabTreeNode*) {
    Guard(__LINE__, [&] {
      for (int i = 0; node && i < TabControlPanels->Tree()->Count(); ++i)
        if (TabControlPanels->Tree()->GetChild(i) == node) pcPanels->SetActivePage(pcPanels->Pages(i));
      FavoritesShown = pcPanels->ActivePage() == tshFavorites;
    });
  };
  panels->addWidget(pPanelsTop);
  panels->addWidget(pcPanels, 1);
  panels->addWidget(pPanelsTabs);

  pMain = new QWidget(splOutlook);
  auto* mainColumn = new QVBoxLayout(pMain);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  pTabs = new QWidget(pMain);
  auto* tabs = new QVBoxLayout(pTabs);
  tabs->setContentsMargins(0, 0, 0, 0);
  TabControl = new TTabTreeController(pTabs);
  TabControl->setObjectName(QStringLiteral("TabControl"));
  TabControl->SetRowHeight(25);
  TabControl->SetMaxHeight(155);
  TabControl->SetScrollMode(ttsmVertical);
  TabControl->SetTabStyle(ttnsFlatButtons);
  TabControl->SetMinimumTabWidth(12);
  TabControl->setContextMenuPolicy(Qt::CustomContextMenu);
  TabControl->OnActiveNodeChanging = [this](TTabTreeController* s, TCustomTabTreeNode* n, TCustomTabTreeNode* p, bool& a) {
    TabControlActiveNodeChanging(s, n, p, a);
  };
  TabControl->OnDragOver = [this](TTabTreeController* s, QObject* src, int x, int y, bool& accept) {
    TabControlDragOver(s, src, x, y, accept);
  };
  TabControl->OnDragDrop = [this](TTabTreeController* s, QObject* src, int x, int y) { TabControlDragDrop(s, src, x, y); };
  tabs->addWidget(TabControl);
  PageControl = new TqenPageControl(pMain);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->SetTabHeight(0);
  mainColumn->addWidget(pTabs);
  mainColumn->addWidget(PageControl, 1);
  splOutlook->addWidget(pPanels);
  splOutlook->addWidget(pMain);
  splOutlook->setStretchFactor(1, 1);
  splOutlook->setSizes({200, 800});
  column->addWidget(splOutlook, 1);

  pStatus = new QWidget(central);
  auto* status = new QVBoxLayout(pStatus);
  status->setContentsMargins(0, 0, 0, 0);
  dockStatus = new velm::BarDockControl(QStringLiteral("dockStatus"), Qt::Vertical, pStatus);
  status->addWidget(dockStatus);
  column->addWidget(pStatus);

  tray = new TQENTrayIcon(this);
  tray->SetActive(false);
  tray->SetInterval(50);
  pmTray = new QMenu(this);
  pmTray->addAction(miTrayShow);
  tray->OnClick = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    if (b == Qt::LeftButton) trayClick();
  };
  tray->OnDblClick = [this](QObject*) { trayClick(); };
  tray->OnEndIndex = [this](QObject*) { trayEndIndex(); };

  dropUrl = new TqenDropURLTarget(this);
}

void TfrmMain::CreateBars() {
  bmMain = new velm::BarManager(this);
  bmMain->OnBarVisibleChange = [this](velm::Bar* b) { bmMainBarVisibleChange(b); };
  bmMain->OnDocking = [this](velm::Bar* b, velm::BarDockControl* d, velm::DockingStyle s, bool& allow) {
    bmMainDocking(b, d, s, allow);
  };
  bmMain->OnBarBeforeReset = [this](velm::Bar* b) { bmMainBarBeforeReset(b); };
  bmMain->OnBarDockingStyleChange = [this](velm::Bar* b) { bmMainBarDockingStyleChange(b); };

  velm::Bar* menu = bmMain->AddBar(QStringLiteral("Main Menu"));
  velm::Bar* small = bmMain->AddBar(QStringLiteral("Main small"));
  velm::Bar* large = bmMain->AddBar(QStringLiteral("Main large"));
  velm::Bar* address = bmMain->AddBar(QStringLiteral("Address"));
  velm::Bar* statusBar = bmMain->AddBar(QStringLiteral("Status bar"));
  velm::Bar* favorites = bmMain->AddBar(QStringLiteral("Small - favorites"));
  velm::Bar* spiderRun = bmMain->AddBar(QStringLiteral("Spider - run"));
  velm::Bar* spiderTabs = bmMain->AddBar(QStringLiteral("Spider - tabs"));

  // Bar 0: the main menu.
  auto* menuBar = new QMenuBar(menu);
  menuBar->setNativeMenuBar(false);
  QMenu* file = menuBar->addMenu(QStringLiteral("&File   "));
  file->addAction(aFileCloseTab);
  file->addAction(aFileOffline);
  file->addAction(aFileMinMax);
  dxmiPages = menuBar->addMenu(QStringLiteral("&Pages"));
  connect(dxmiPages, &QMenu::aboutToShow, this, [this] { dxmiPagesGetData(); });
  // The data module's tool commands (Ctrl+Q opens the Quick Keys, Ctrl+E the
  // Event Manager, from anywhere in the window).
  if (dmKestrova && dmKestrova->aAliases) {
    QMenu* tools = menuBar->addMenu(QStringLiteral("&Tools   "));
    tools->setObjectName(QStringLiteral("miTools"));
    for (QAction* a : {dmKestrova->aAliases, dmKestrova->aSchedule}) {
      if (!a) continue;
      tools->addAction(a);
      addAction(a);
    }
  }
  miSkins = menuBar->addMenu(QStringLiteral("Skins"));
  connect(miSkins, &QMenu::aboutToShow, this, [this] { miSkinsGetData(); });
  miMain = file;
  menu->addWidget(menuBar);

  // Bars 1 and 2: the Stop/Refresh button, small and large.
  tbbStopRefresh2 = new QToolButton(small);
  tbbStopRefresh2->setDefaultAction(aWebRefresh);
  small->addWidget(tbbStopRefresh2);
  tbbStopRefresh = new QToolButton(large);
  tbbStopRefresh->setDefaultAction(aWebRefresh);
  tbbStopRefresh->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tbbStopRefresh->setProperty("LargeImageIndex", 4);
  large->addWidget(tbbStopRefresh);

  // Bar 3: the address box and Go.
  cbAddress = new QComboBox(address);
  cbAddress->setEditable(true);
  cbAddress->setInsertPolicy(QComboBox::NoInsert);
  cbAddress->setObjectName(QStringLiteral("cbAddress"));
  CreateAddressBox();
  address->addWidget(new QLabel(QStringLiteral(" Address "), address));
  address->addWidget(cbAddress);
  address->addAction(aWebGo);
  address->DesignActions = address->actions();

  // Bar 4: the status text.
  dxmiStatus = new QLabel(statusBar);
  dxmiStatus->setTextFormat(Qt::PlainText);  // status texts come from pages
  statusBar->addWidget(dxmiStatus);
  connect(aStatusText, &QAction::changed, this, [this] { dxmiStatus->setText(aStatusText->text()); });
  statusBar->addAction(aStatusHttps);
  dxmiStatusZone = new QLabel(QStringLiteral("Security Zone"), statusBar);
  dxmiStatusZone->setObjectName(QStringLiteral("dxmiStatusZone"));
  statusBar->addWidget(dxmiStatusZone);
  // The blocked counters of the pop-up and advertisement blockers: a click
  // opens the manager. The managers' own commands answer their shortcuts here.
  if (dmKestrova) {
    for (QAction* counter : {dmKestrova->aStatusPopupsBlocked, dmKestrova->aStatusAdsBlocked})
      if (counter) statusBar->addAction(counter);
    for (QAction* a : {dmKestrova->aPopupManager, dmKestrova->aPopupLog, dmKestrova->aAdsManager, dmKestrova->aAdsLog})
      if (a) addAction(a);
  }

  for (velm::Bar* b : {menu, small, large, spiderRun, spiderTabs, favorites, statusBar})
    if (b->DesignActions.isEmpty()) b->DesignActions = b->actions();
  bmMain->DockBar(menu, dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(small, dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(large, dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(address, dockMain, velm::DockingStyle::Top);
  bmMain->DockBar(statusBar, dockStatus, velm::DockingStyle::Bottom);
  bmMain->DockBar(favorites, dockFavorites, velm::DockingStyle::Top);
  bmMain->DockBar(spiderRun, dockSpiderRun, velm::DockingStyle::Top);
  bmMain->DockBar(spiderTabs, dockSpiderTabs, velm::DockingStyle::Top);
  small->SetShown(false);  // the large main bar shows by default
}

void TfrmMain::FormCreate() {
  Guard(__LINE__, [] { VelmorantNSInit(); });
  UpdatingPageStatus = false;
  if (dmKestrova) chbSearchOnlyText->setChecked(dmKestrova->search_only_text);
  FirstIdleDone = false;
  CallPort(velm::actionsPort, &velm::ActionsPort::ApplyFeatureVisibility);
  Guard(__LINE__, [this] {
    StepSplash(10);
    aHelpHomepage->setToolTip(velm::PageSettings().ProductTitle);
    tray->SetHint(velm::PageSettings().ProductTitle + QStringLiteral(" - Single click to open"));
    if (TCustomTabTreeNode* first = TabControlPanels->Tree()->FirstChild()) TabControlPanels->SetActiveNode(first);
    if (TKestrovaSettings* s = dmKestrova) {
      s->SetPopups(s->popups + 3);
      s->SetPopupsMode(s->popups_mode + 2);
      s->SetPopupsRequested(s->popups_requested + 2);
      s->SetMenuAnimation(s->menu_animation + 4);
      s->SetFavSingleClick(s->fav_singleclick);
      s->SetMenuAlwaysFull(s->menu_always_full);
      s->SetAdvTabPos(s->adv_tab_pos + 4);
    }
    PopupWindows.clear();
    if (dmKestrova) dmKestrova->ApplyTabLayout();
    StepSplash(2);
    ClosePage(0);
    HistoryLookup = new TqenPopupLookupControl(nullptr);
    HistoryLookup->SetListFieldName(QStringLiteral("URL"));
    HistoryLookup->Color = Qt::white;
    HistoryLookup->EditHandle = cbAddress->lineEdit();
    HistoryLookup->SetListSource(historySource_);
    HistoryLookup->hide();
    StepSplash(2);
    setWindowTitle(velm::PageSettings().ProductTitle);
    CallPort(velm::actionsPort, &velm::ActionsPort::UpdateMediaActions);
    CallPort(velm::pageOptionsPort, &velm::PageOptionsPort::ReadCookieMode);
    CallPort(velm::actionsPort, &velm::ActionsPort::SyncZoomChecks);
    UpdateSecurityActions();
    StepSplash(2);
    UpdateActions();
    StepSplash(2);
    CallPort(velm::spiderPort, &velm::SpiderPort::UpdateResultTotal);
    ShowAdvancedPanel(true);
    pKestrovaFavorites->setMinimumWidth(0);
    pKestrovaFavorites->resize(200, pKestrovaFavorites->height());
    StepSplash(3);
    StepSplash(2);
    CallPort(velm::addressItemsPort, &velm::AddressItemsPort::FillAddressItems);
    StepSplash(2);
    if (dmKestrova) dmKestrova->LayoutLoad();
    StepSplash(2);
    CallPort(velm::favoritesTreePort, &velm::FavoritesTreePort::ResetFavoritesTree);
    CallPort(velm::keensightPort, &velm::KeensightPort::InitializeKeensight);
    CallPort(velm::spiderPort, &velm::SpiderPort::FillFilterLists);
    dropUrl->Register(tbExp);
  });
}

void TfrmMain::StartFirstIdle(const QString& ownCommandLine, bool hasArguments) {
  ownCommandLine_ = ownCommandLine;
  hasArguments_ = hasArguments;
  show();
  QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
}

// ---- Layout and bars ---------------------------------------------------------------

void TfrmMain::AdjustAddressWidth() {
  Guard(__LINE__, [this] {
    velm::Bar* bar = bmMain->Bars(velm::kBarAddress);
    if (!bar || !bar->Shown() || bar->Style() == velm::DockingStyle::Floating) return;
    cbAddress->setFixedWidth(std::max(100, bar->width() - 150));
  });
}

void TfrmMain::FormResize() {
  AdjustAddressWidth();
  Guard(__LINE__, [this] { dxmiStatus->setFixedWidth(std::max(0, width() - 450)); });
}

void TfrmMain::dockMainResize() {
  const int h = dockMain->sizeHint().height();
  pToolbarsMain->setFixedHeight(h);
  pToolbarsExt->setFixedHeight(h);
  pToolbars->setFixedHeight(h);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmMain::bmMainBarVisibleChange(velm::Bar* bar) {
  Guard(__LINE__, [&] {
    if (bar->Shown()) {
      const int other = velm::BarHiddenByShowing(bar->Index());
      if (velm::Bar* b = bmMain->Bars(other)) b->SetShown(false);
    }
  });
  AdjustAddressWidth();
}

void TfrmMain::bmMainDocking(velm::Bar* bar, velm::BarDockControl* dock, velm::DockingStyle style, bool& allow) {
  allow = true;
  Guard(__LINE__, [&] { allow = velm::BarDockingAllowed(bar->Index(), dock ? dock->objectName() : QString(), style); });
}

void TfrmMain::bmMainBarBeforeReset(velm::Bar*) { AdjustAddressWidth(); }
void TfrmMain::bmMainBarDockingStyleChange(velm::Bar*) { AdjustAddressWidth(); }

void TfrmMain::miSkinsGetData() {
  Guard(__LINE__, [this] {
    miSkins->clear();
    int selected = 0;
    const QStringList names =
        velm::SkinNames(velm::ProgramFolder() + QStringLiteral("/skins"), dmKestrova ? dmKestrova->skin : QString(), &selected);
    auto* group = new QActionGroup(miSkins);
    for (int i = 0; i < names.size(); ++i) {
      QAction* a = miSkins->addAction(names[i]);
      a->setCheckable(true);
      a->setChecked(i == selected);
      group->addAction(a);
      connect(a, &QAction::triggered, this, [this, name = names[i]] { miSkinsClick(name); });
    }
  });
}

void TfrmMain::miSkinsClick(const QString& skin) {
  Guard(__LINE__, [&] {
    if (dmKestrova) dmKestrova->LoadSkin(skin);
  });
}

// ---- Application events --------------------------------------------------------------

void TfrmMain::ApplicationEvents1Hint(const QString& hint) { aStatusText->setText(hint); }

void TfrmMain::ApplicationEvents1Help(int, int context) {
  Guard(__LINE__, [&] {
    const QString topic = velm::HelpTopic(HelpTopicMap ? *HelpTopicMap : QStringList(), context);
    const QString url = velm::HelpUrl(topic, QString::number(QDateTime::currentMSecsSinceEpoch()));
    const int target = velm::IsHelpPage(list_->GetActiveURL()) ? 0 : -1;
    NavigatePage(url, target, 0, velm::kPageOrdinary, -1, true, 0);
  });
}

void TfrmMain::ApplicationEvents1Minimize() {
  Guard(__LINE__, [this] {
    if (!dmKestrova || !dmKestrova->hide_minimized) return;
    tray->SetActive(false);
    tray->SetAnimatedList(0);
    tray->SetAnimated(true);
    hide();
    tray->SetActive(true);
  });
}

void TfrmMain::ApplicationEvents1Restore() {
  Guard(__LINE__, [this] {
    tray->SetActive(false);
    show();
    raise();
    activateWindow();
  });
}

void TfrmMain::trayClick() {
  Guard(__LINE__, [this] {
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    tray->SetActive(false);
  });
}

void TfrmMain::trayEndIndex() { tray->SetAnimated(false); }

void TfrmMain::Image1Click() {
  // TdmMain::aHelpHomepageExecute opens the maker's home page; inactive until
  // the action module exists.
  CallPort(velm::actionsPort, &velm::ActionsPort::HelpHomepage);
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized())
      ApplicationEvents1Minimize();
    else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)
      ApplicationEvents1Restore();
  }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (cbAddress && AddressEvent(watched, event)) return true;
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) Image1Click();
  return QMainWindow::eventFilter(watched, event);
}

// ---- Closing ----------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery() {
  bool canClose = true;
  Guard(__LINE__, [&] {
    int locked = 0;
    for (int i = 0; i < PageControl->PageCount(); ++i)
      if (const int id = SheetPageId(i); id > 0 && list_->GetLocked(id)) ++locked;
    if (locked > 0) {
      UseDialogs().ShowMessage(this, velm::LockedPagesMessage(locked));
      canClose = false;
    }
    const int downloads = IEDownloadMgr.Count();
    if (downloads > 0 && !UseDialogs().ConfirmYesNo(this, velm::RunningDownloadsQuestion(downloads))) canClose = false;
  });
  // A running spider stops whatever the answer; the window only turns to
  // closing when it really closes, so page waits keep working after a refusal.
  CallPort(velm::spiderPort, &velm::SpiderPort::StopSpider);
  if (canClose) Closing = true;
  return canClose;
}

void TfrmMain::FormClose() {
  Closing = true;
  velm::StopVersionCheck();
  CallPort(velm::spiderPort, &velm::SpiderPort::StopSpider);
  Guard(__LINE__, [&] {
    CallPort(velm::spiderPort, &velm::SpiderPort::SaveResultTabs);
    if (dmKestrova) dmKestrova->SaveEmailExclusions();
    CallPort(velm::lastPagesPort, &velm::LastPagesPort::SaveLastTabs);
    if (dmKestrova) dmKestrova->LayoutSave();
  });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// ---- Settings window ---------------------------------------------------------------------

void TfrmMain::SetSearchOnlyTextChecked(bool checked) { chbSearchOnlyText->setChecked(checked); }
void TfrmMain::SetPopupsLargeImage(int) {}
void TfrmMain::SetMenuAnimation(int) {}
void TfrmMain::SetMenusShowRecentItemsFirst(bool) {}
void TfrmMain::SetFavoritesTreeHotTrack(bool hotTrack) {
  // The sheet takes the setting itself when it is made later.
  if (velm::favoritesTreePort.Installed()) velm::favoritesTreePort.Get()->SetHotTrack(hotTrack);
}

void TfrmMain::SetPageTabsAtBottom(bool bottom) {
  auto* layout = static_cast<QVBoxLayout*>(pMain->layout());
  layout->removeWidget(pTabs);
  layout->insertWidget(bottom ? 1 : 0, pTabs);
}

void TfrmMain::SetPanelTabsAtBottom(bool bottom) {
  auto* layout = static_cast<QVBoxLayout*>(pPanels->layout());
  layout->removeWidget(pPanelsTabs);
  layout->insertWidget(bottom ? layout->count() : 0, pPanelsTabs);
}

// The strip styles follow the tab tree's node styles in order.
void TfrmMain::SetPageTabStyle(velm::TabStripStyle style) { TabControl->SetTabStyle(static_cast<TTabTreeNodeStyle>(style)); }
void TfrmMain::SetPanelTabStyle(velm::TabStripStyle style) {
  TabControlPanels->SetTabStyle(static_cast<TTabTreeNodeStyle>(style));
}

int TfrmMain::PageCount() const { return list_->Count(); }
QString TfrmMain::PageTitle(int index) const {
  TjuTab* page = list_->PageByIndex(index);
  return page ? page->Title : QString();
}
void TfrmMain::SetPageTitle(int index, const QString& title) {
  if (TjuTab* page = list_->PageByIndex(index)) page->SetPageTitle(title);
}

QRect TfrmMain::Bounds() const { return normalGeometry().isValid() ? normalGeometry() : geometry(); }
void TfrmMain::SetBounds(const QRect& bounds) { setGeometry(bounds); }
velm::MainWindowState TfrmMain::WindowState() const {
  if (isMaximized()) return velm::MainWindowState::Maximized;
  if (isMinimized()) return velm::MainWindowState::Minimized;
  return velm::MainWindowState::Normal;
}
void TfrmMain::SetWindowState(velm::MainWindowState state) {
  setWindowState(state == velm::MainWindowState::Maximized   ? Qt::WindowMaximized
                 : state == velm::MainWindowState::Minimized ? Qt::WindowMinimized
                                                             : Qt::WindowNoState);
}
QSize TfrmMain::ScreenSize() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->size() : QSize(1280, 1024);
}
int TfrmMain::BarCount() const { return bmMain->BarCount(); }
bool TfrmMain::BarVisible(int index) const {
  velm::Bar* bar = bmMain->Bars(index);
  return bar && bar->Shown();
}
void TfrmMain::SetBarVisible(int index, bool visible) {
  if (velm::Bar* bar = bmMain->Bars(index)) bar->SetShown(visible);
  if (index == velm::kBarStatus) aViewStatusBar->setChecked(visible);
}
void TfrmMain::HideAllBars() {
  for (int i = 0; i < bmMain->BarCount(); ++i) bmMain->Bars(i)->SetShown(false);
}
void TfrmMain::ResetBar(int index) { bmMain->ResetBar(bmMain->Bars(index)); }
void TfrmMain::DockBar(int index, velm::BarDock dock, bool dockBottom) {
  velm::BarDockControl* target = dockMain;
  switch (dock) {
    case velm::BarDock::Status: target = dockStatus; break;
    case velm::BarDock::Favorites: target = dockFavorites; break;
    case velm::BarDock::SpiderRun: target = dockSpiderRun; break;
    case velm::BarDock::SpiderTabs: target = dockSpiderTabs; break;
    case velm::BarDock::Main: break;
  }
  bmMain->DockBar(bmMain->Bars(index), target, dockBottom ? velm::DockingStyle::Bottom : velm::DockingStyle::Top);
}
bool TfrmMain::AdvancedPanelShown() const { return !pPanels->isHidden(); }
void TfrmMain::ShowAdvancedPanel(bool shown) { pPanels->setVisible(shown); }
int TfrmMain::AdvancedPanelWidth() const { return pPanels->width(); }
void TfrmMain::SetAdvancedPanelWidth(int width) {
  QList<int> sizes = splOutlook->sizes();
  const int total = std::max(sizes.value(0) + sizes.value(1), width + 100);
  splOutlook->setSizes({width, total - width});
}
void TfrmMain::SetStatusBarChecked(bool checked) { aViewStatusBar->setChecked(checked); }
void TfrmMain::ApplyImageList(velm::PictureList*) {}
void TfrmMain::SetLargeImages(velm::PictureList*) {}
