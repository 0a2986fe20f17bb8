/*
 * Builds the main window and ties it to the page list, the data module and the feature ports. The
 * constructor makes actions, widgets, bars and menus, registers the window as the page list's host
 * and as the main form, and then lets FormCreate apply the settings and load the layout.
 * StartFirstIdle holds back painting until the first page has had its chance to load. On closing,
 * FormCloseQuery may refuse; otherwise FormClose saves the state, and the destructor later takes
 * back the registrations. Much of the work runs inside Guard, and calls into features go through
 * ports that may be empty.
 */
#include "shell/Mainfrm.h"

#include "shell/KestdmBrowser.h"
#include "shell/MainfrmPageManager.h"
#include "shell/MainfrmAddressRules.h"
#include "shell/Popupwindowfrm.h"

#include "components/Qendropurltarget.h"
#include "components/ScreenFit.h"
#include "components/Qenpagecontrol.h"
#include "components/Qenpopuplookupcontrol.h"
#include "components/Qentrayicon.h"
#include "components/Tabtree.h"
#include "platform/core/ProgramFolder.h"
#include "platform/web/BrowserServices.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/StartLoadOrder.h"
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
#include <QDynamicPropertyChangeEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Set at the start of the constructor and cleared by the destructor, if it still points to the
// window being destroyed. Free functions and handlers without a captured window test it first.
TfrmMain* frmMain = nullptr;

namespace velm {

void ApplicationHelp(int command, int context) {
  if (frmMain) frmMain->ApplicationEvents1Help(command, context);
}

// The main window's notices and questions carry what pages and files
// named (titles, addresses, sites): shown as plain text, never as markup.
void MainWindowDialogs::ShowMessage(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Information, PageSettings().ProductTitle, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool MainWindowDialogs::ConfirmYesNo(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Question, PageSettings().ProductTitle, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

// The prompt's own Yes button is hidden and its "all" button is relabelled, so a yes comes back as
// mrYesToAll and any other result counts as no. The check box is reported whatever the answer was,
// also after a no.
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

// On Cancel the caller's value stays as it was; an accepted empty text does replace it.
bool MainWindowDialogs::InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner, caption, prompt, QLineEdit::Normal, value, &ok);
  if (ok) value = text;
  return ok;
}

// Override, when set, supplies the number in place of the real downloads. FormCloseQuery decides
// by this count whether it has to ask.
int DownloadCounter::Count() const {
  if (Override) return Override();
  // The profile's: a download goes on when its page is closed.
  return web::Downloads::activeCount();
}

}  // namespace velm

namespace {
constexpr int kAdvancedPanelWidth = 277;   // the side panel's design width
// A call into a feature above the shell; an empty port is logged once.
template <class Interface>
void CallPort(const velm::Port<Interface>& port, void (Interface::*method)()) {
  if (Interface* feature = port.Get()) (feature->*method)();
}
// Splash progress while the window is created.
void StepSplash(int amount) {
  // The window can be created without a splash window, and the progress step is then dropped.
  if (!frmSplash) return;
  frmSplash->StepBy(amount);
  frmSplash->PaintProgress();
}
}  // namespace

// ---- Creation ------------------------------------------------------------------

TfrmMain::TfrmMain(TjuTabList* list, QWidget* parent) : QMainWindow(parent), list_(list) {
  setObjectName(QStringLiteral("frmMain"));
  // Set before anything is created, so that code reached from the creation steps can already find
  // the window.
  frmMain = this;
  // The order of these steps matters. The actions come first because CreateComponents puts
  // miTrayShow into the tray menu and hands the page manager the browser commands that
  // CreateActions has made. FormCreate comes last, as it uses the address box, the docks and the
  // side panel.
  CreateActions();
  CreateComponents();
  CreateBars();
  CreateNavigationComponents();
  CreateTabMenu();
  CreatePageMenus();
  CreateAdsDrop();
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
  // The module is let go only if it still points to this window, so another window registered
  // since then stays in place.
  if (dmKestrova && dmKestrova->MainWindow == this) dmKestrova->MainWindow = nullptr;
  delete HistoryLookup;
  HistoryLookup = nullptr;
  for (const auto& w : PopupWindows) delete w.data();
  PopupWindows.clear();
  velm::Guard(__LINE__, velm::kLogTagFrmMain, [this] {
    if (dropUrl) dropUrl->Unregister();
  });
  // The model is cut off from the window before its pages lose their pointers, so it has no host
  // to call while they are being cleared.
  list_->SetHost(nullptr);
  // The browsers go with their sheets; the model keeps no dangling pointers.
  for (TjuTab* page : list_->Items) {
    page->Browser = nullptr;
    page->Sheet = nullptr;
    page->Node = nullptr;
  }
  // QObject's own destructor would drop these connections too, but it runs after this class's
  // members are gone. Disconnecting here keeps a signal of the list from reaching a half-destroyed
  // window.
  disconnect(list_, nullptr, this, nullptr);
  if (frmMain == this) {
    frmMain = nullptr;
    velm::SetMainForm(nullptr);
    velm::SetMainFormRestoreHandler(nullptr);
  }
}

// With a data module the message goes through its log. Without one, early in the start or late in
// the shutdown, the entry is stamped with the current time here and appended to the program log,
// so the fault is still recorded.
void TfrmMain::LogException(int line, const std::exception& e) const {
  const QString message = velm::HandlerLogMessage(line, velm::kLogTagFrmMain, e);
  if (dmKestrova)
    dmKestrova->WriteLog(message);
  else
    velm::AppendToProgramLog(velm::FormatLogEntry(QString(), QDateTime::currentDateTime(), message));
}

// A replacement set in Dialogs takes precedence. The plain object is static, so the returned
// reference stays valid after the call.
velm::MainWindowDialogs& TfrmMain::UseDialogs() {
  static velm::MainWindowDialogs plain;
  return Dialogs ? *Dialogs : plain;
}

void TfrmMain::CreateActions() {
  // Without a hint the caption serves as tool tip and status tip. The status tip matters beyond
  // the widget: event() catches it and shows it through aStatusText.
  auto make = [this](const char* name, const QString& caption, const QString& hint = QString()) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    a->setStatusTip(hint.isEmpty() ? caption : hint);
    return a;
  };
  // The commands of the action module, found by name; a disabled stand-in
  // keeps the window whole where the module is missing (tests of the shell alone).
  auto module = [this](const char* name, const char* caption) {
    if (QAction* a = FindAction(QLatin1String(name))) return a;
    auto* a = new QAction(QLatin1String(caption), this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(false);
    return a;
  };
  aWebStop = module("aWebStop", "Stop");
  aWebRefresh = module("aWebRefresh", "Refresh");
  aWebGo = module("aWebGo", "Go");
  aViewStatusBar = module("aViewStatusBar", "Status bar");
  aViewStatusBar->setCheckable(true);
  aViewStatusBar->setChecked(true);
  aFileOffline = module("aFileOffline", "Work offline");
  aKestrovaFavorites = module("aKestrovaFavorites", "Favorites");
  aFileCloseTab = module("aFileCloseTab", "Close Page");
  aFileCloseWithChildren = module("aFileCloseWithChildren", "Close page and all children");
  aFileCloseChildren = module("aFileCloseChildren", "Close children");
  aFileCloseAllTabs = module("aFileCloseAllTabs", "Close all pages");
  aFileCloseAllButCurrent = module("aFileCloseAllButCurrent", "Close all pages except current");
  aFileCloseAllUnmarkedTabs = module("aFileCloseAllUnmarkedTabs", "Close unmarked pages");
  aFileCloseAllMarkedTabs = module("aFileCloseAllMarkedTabs", "Close marked pages");
  aFileCloseAllFromDomain = module("aFileCloseAllFromDomain", "Close all from current domain");
  aWebRefreshAll = module("aWebRefreshAll", "Refresh all pages");
  aTabsSortLabel = module("aTabsSortLabel", "Sort pages by label");
  aTabsSortTime = module("aTabsSortTime", "Sort pages by time");
  aTabsSortURL = module("aTabsSortURL", "Sort pages by URL");
  aFileMinMax = module("aFileMinMax", "Minimize/Maximize");
  aHelpHomepage = module("aHelpHomepage", "Homepage");

  // The data module's page commands (disabled stand-ins when it is missing).
  velm::shell::CreateBrowserCommands();
  auto dataModule = [this](const char* name, const char* caption) {
    if (QAction* a = FindAction(QLatin1String(name), velm::ActionOwner::Kestrova)) return a;
    auto* a = new QAction(QLatin1String(caption), this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(false);
    return a;
  };
  aWebMark = dataModule("aWebMark", "Mark page");
  aWebUnmark = dataModule("aWebUnmark", "Unmark page");
  aWebMarkInvert = dataModule("aWebMarkInvert", "Invert marking");
  aToolsSaveMarkedFolder = make("aToolsSaveMarkedFolder", QStringLiteral("Save marked pages as folder"));
  aWebLock = dataModule("aWebLock", "Lock page");
  aWebUnlock = dataModule("aWebUnlock", "Unlock page");
  aWebStickyTitle = dataModule("aWebStickyTitle", "Set StickyLabel");
  aWebStickyTitleClear = dataModule("aWebStickyTitleClear", "Clear StickyLabel");
  aToolsSaveStateFolder = make("aToolsSaveStateFolder", QStringLiteral("Save open pages as folder"));
  aStatusText = make("aStatusText", QStringLiteral("Status"));
  aStatusHttps = make("aStatusHttps", QString());
  miTrayShow = make("miTrayShow", QStringLiteral("Show"));
  // Saving pages as a favourites folder runs the favourites sheet's
  // commands; the sheet enables these when it is made.
  aToolsSaveMarkedFolder->setEnabled(false);
  aToolsSaveStateFolder->setEnabled(false);

  // The handler is moved into the connection by value, because the lambdas passed in are gone when
  // CreateActions returns. It runs inside Guard, like the window's other entry points.
  auto on = [this](QAction* a, auto&& f) {
    connect(a, &QAction::triggered, this, [this, f = std::forward<decltype(f)>(f)] { Guard(__LINE__, f); });
  };
  on(miTrayShow, [this] { trayClick(); });
}

// Lays the window out from top to bottom: the tool bar area, a splitter with the side panel and
// the pages, and the status area. The docks are made here without bars; CreateBars runs after
// this, so nothing in here may use a bar or the address box.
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
  security->setToolTip(QStringLiteral("Security settings for current page"));
  security->setMenu(pmSequrity);
  security->setPopupMode(QToolButton::InstantPopup);
  tbExp->addWidget(security);
  Image1 = new QLabel(QStringLiteral("<b><font color=\"#33CCFF\">V</font></b>"), pToolbarsExt);
  Image1->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so the logo's mouse release is picked up in eventFilter.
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
  // The sheets' own tabs are hidden, with no height and no visibility. The strip in
  // TabControlPanels, made further down, takes their place.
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
    auto* pages = new QVBoxLayout(tshPages);
    pages->setContentsMargins(0, 0, 0, 0);
    pageManager = new velm::shell::PageManagerSheet(list_, UpdatingPageStatus, tshPages);
    treePages = pageManager->treePages;
    pages->addWidget(pageManager);
    pageManager->ActiveOptionsChanged = [this] { UpdateSecurityActions(); };
    // CreateActions has run by now, so the commands are normally there. Without them the page
    // manager gets none, and without the data module its third command is null.
    if (dmKestrovaBrowser)
      pageManager->SetCommands({dmKestrovaBrowser->aPagesTreeActivate, dmKestrovaBrowser->aPagesTreeClose,
                                dmKestrova ? dmKestrova->aPagesTreePopups : nullptr},
                               dmKestrovaBrowser->aPagesTreeActivate);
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
    // The comparison with the stored setting ends a round trip: when the setting changes first and
    // SetSearchOnlyTextChecked ticks the box, the resulting toggle finds both equal and does not
    // set it again.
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
  // Tabs that do not fit the panel's width go to a further row: every page stays in reach.
  TabControlPanels->SetScrollMode(ttsmVertical);
  panelTabs->addWidget(TabControlPanels);
  TabControlPanels->OnNodeActivate = [this](TTabTreeController*, TCustomTabTreeNode* node, TCustomTabTreeNode*) {
    TabControlPanelsNodeActivate(node);
  };
  panels->addWidget(pPanelsTop);
  panels->addWidget(pcPanels, 1);
  panels->addWidget(pPanelsTabs);
  BuildPanelFrame();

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
  // This control has no visible tabs of its own either; the pages are chosen in TabControl above
  // it.
  PageControl->SetTabHeight(0);
  mainColumn->addWidget(pTabs);
  mainColumn->addWidget(PageControl, 1);
  splOutlook->addWidget(pPanels);
  splOutlook->addWidget(pMain);
  // Extra width goes to the pages when the window grows, while the side panel keeps its size.
  splOutlook->setStretchFactor(1, 1);
  // The side panel starts at its design width, or wider when a page's rows need more.
  int panelWidth = kAdvancedPanelWidth;
  for (int i = 0; i < pcPanels->PageCount(); ++i)
    panelWidth = std::max(panelWidth, pcPanels->Pages(i)->minimumSizeHint().width());
  // The two numbers work as proportions, since QSplitter fits them to its real width. The design
  // width gives 277 and 723; a sheet that needs 320 gives 320 and 680.
  splOutlook->setSizes({panelWidth, 1000 - panelWidth});
  column->addWidget(splOutlook, 1);

  pStatus = new QWidget(central);
  auto* status = new QVBoxLayout(pStatus);
  status->setContentsMargins(0, 0, 0, 0);
  dockStatus = new velm::BarDockControl(QStringLiteral("dockStatus"), Qt::Vertical, pStatus);
  status->addWidget(dockStatus);
  column->addWidget(pStatus);

  tray = new TQENTrayIcon(this);
  // The icon stays inactive until ApplicationEvents1Minimize hides the window.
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

// Brings the finished widgets to their starting state. The steps depend on their order: settings
// first, then the address history, the options and command states, the saved layout, and the drop
// target last. The StepSplash calls in between only move the progress display.
void TfrmMain::FormCreate() {
  Guard(__LINE__, [] { VelmorantNSInit(); });
  UpdatingPageStatus = false;
  if (dmKestrova) chbSearchOnlyText->setChecked(dmKestrova->search_only_text);
  FirstIdleDone = false;
  ApplyFeatureVisibility();
  pcPanelsChange();
  Guard(__LINE__, [this] {
    StepSplash(10);
    aHelpHomepage->setToolTip(velm::PageSettings().ProductTitle);
    tray->SetHint(velm::PageSettings().ProductTitle + QStringLiteral(" - Single click to open"));
    if (TCustomTabTreeNode* first = TabControlPanels->Tree()->FirstChild()) TabControlPanels->SetActiveNode(first);
    if (TKestrovaSettings* s = dmKestrova) {
      // Some setters take the stored value plus a fixed offset and others take it bare: a popups
      // value of 1 is passed as 4, while fav_singleclick goes in unchanged. Keep each offset with
      // its setter, because the argument and the stored field do not use the same numbers.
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
    // Made without a parent, so no widget deletes it; the destructor does. It works on the address
    // box's line edit, which must exist by now.
    HistoryLookup = new TqenPopupLookupControl(nullptr);
    HistoryLookup->SetListFieldName(QStringLiteral("URL"));
    HistoryLookup->Color = Qt::white;
    HistoryLookup->EditHandle = cbAddress->lineEdit();
    HistoryLookup->SetListSource(historySource_);
    HistoryLookup->hide();
    StepSplash(2);
    setWindowTitle(velm::PageSettings().ProductTitle);
    CallPort(velm::pageOptionsPort, &velm::PageOptionsPort::UpdateMediaActions);
    CallPort(velm::pageOptionsPort, &velm::PageOptionsPort::ReadCookieMode);
    CallPort(velm::actionsPort, &velm::ActionsPort::SyncZoomChecks);
    UpdateSecurityActions();
    StepSplash(2);
    UpdateActions();
    StepSplash(2);
    CallPort(velm::spiderPort, &velm::SpiderPort::UpdateResultTotal);
    // The panel is opened before the layout is loaded, so LayoutLoad has the later say about the
    // window's arrangement.
    ShowAdvancedPanel(true);
    pKestrovaFavorites->setMinimumWidth(0);
    pKestrovaFavorites->resize(200, pKestrovaFavorites->height());
    StepSplash(3);
    StepSplash(2);
    CallPort(velm::addressItemsPort, &velm::AddressItemsPort::FillAddressItems);
    StepSplash(2);
    if (dmKestrova) dmKestrova->LayoutLoad();
    StepSplash(2);
    // A page the start opens first is not kept waiting for the side panels'
    // widgets (they share the main thread with the engine's side of its
    // load): they are filled before the window's first paint.
    if (!velm::web::startload::FirstPageAhead()) FillPanels();
    CallPort(velm::spiderPort, &velm::SpiderPort::FillFilterLists);
    dropUrl->Register(tbExp);
  });
}

void TfrmMain::StartFirstIdle(const QString& ownCommandLine, bool hasArguments) {
  ownCommandLine_ = ownCommandLine;
  hasArguments_ = hasArguments;
  // The first paint of the whole window waits until the first pages'
  // navigations have begun: their renderers start while it paints. A
  // question asked before that (a modal loop), or a page slow to load, lets
  // it paint after a second. With a page to open first the window shows once
  // that page has loaded: the first tab, shown before it, would start its
  // engine ahead of it, and the window's layout and paint share the main
  // thread with the engine's side of that page's load.
  setUpdatesEnabled(false);
  // With arguments the window stays hidden here, and ShowAfterFirstPage or the time limit below
  // shows it.
  if (!hasArguments) ShowFirstTime();
  // A zero timer runs when the event loop gets control, so the first idle work starts after this
  // method has returned to its caller.
  QTimer::singleShot(0, this, [this] { ApplicationEvents1Idle(); });
  // This is the fallback when nothing has shown the window in time. It does no harm after an
  // earlier showing: ShowFirstTime returns at once and enabling updates twice changes nothing.
  // Both timers have the window as context, so they lapse if it is destroyed first.
  QTimer::singleShot(FirstPaintLimitMs, this, [this] {
    ShowFirstTime();
    setUpdatesEnabled(true);
  });
}

void TfrmMain::FillPanels() {
  if (panelsFilled_) return;
  // Set before the calls, so that a nested call while the panels are being filled returns at once.
  // FormCreate, ShowFirstTime and showEvent all come here, and whichever is first does the work.
  panelsFilled_ = true;
  CallPort(velm::favoritesTreePort, &velm::FavoritesTreePort::ResetFavoritesTree);
  CallPort(velm::keensightPort, &velm::KeensightPort::InitializeKeensight);
}

void TfrmMain::ShowFirstTime() {
  if (firstShown_) return;
  // Set before show(), since showing the window sends events that may lead back here.
  firstShown_ = true;
  Guard(__LINE__, [this] { FillPanels(); });
  show();
}

// The first page's load decides the moment: the callback shows the window and then lifts the paint
// block that StartFirstIdle set. Without the second call the window would be up but stay unpainted
// until the time limit.
void TfrmMain::ShowAfterFirstPage() {
  velm::web::startload::WhenReleased(this, [this] {
    ShowFirstTime();
    setUpdatesEnabled(true);
  });
}

// ---- Layout and bars ---------------------------------------------------------------

void TfrmMain::AdjustAddressWidth() {
  Guard(__LINE__, [this] {
    velm::Bar* bar = bmMain->Bars(velm::kBarAddress);
    if (!bar || !bar->Shown() || bar->Style() == velm::DockingStyle::Floating) return;
    // Leaves 150 pixels of the bar for its other items, but gives the box at least 100: a bar of
    // 800 yields 650, one of 200 yields 100. A hidden or floating bar leaves the width alone.
    cbAddress->setFixedWidth(std::max(100, bar->width() - 150));
  });
}

void TfrmMain::FormResize() {
  AdjustAddressWidth();
  // Keeps 450 pixels for the rest of the status bar. A window 1000 wide gives the text 550, and
  // one narrower than 450 gives 0 instead of a negative width.
  Guard(__LINE__, [this] { dxmiStatus->setFixedWidth(std::max(0, width() - 450)); });
}

// The main dock's wanted height rules the whole top area. The logo side gets the same fixed
// height, so adding or removing a row of bars resizes both sides together.
void TfrmMain::dockMainResize() {
  const int h = dockMain->sizeHint().height();
  pToolbarsMain->setFixedHeight(h);
  pToolbarsExt->setFixedHeight(h);
  pToolbars->setFixedHeight(h);
}

// However the window comes to be shown first (the first idle, a restore
// asked from outside), its panels are not empty.
void TfrmMain::showEvent(QShowEvent* event) {
  Guard(__LINE__, [this] { FillPanels(); });
  QMainWindow::showEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmMain::bmMainBarVisibleChange(velm::Bar* bar) {
  Guard(__LINE__, [&] {
    if (bar->Shown()) {
      // Some bars exclude each other. Where there is no bar to hide, Bars gives null and nothing
      // happens. Hiding the other bar can bring this handler back, but that bar is then not shown,
      // so the exchange stops there.
      const int other = velm::BarHiddenByShowing(bar->Index());
      if (velm::Bar* b = bmMain->Bars(other)) b->SetShown(false);
    }
  });
  AdjustAddressWidth();
}

void TfrmMain::bmMainDocking(velm::Bar* bar, velm::BarDockControl* dock, velm::DockingStyle style, bool& allow) {
  // Docking is allowed unless the rule says otherwise. Without a target dock the rule gets an
  // empty dock name.
  allow = true;
  Guard(__LINE__, [&] { allow = velm::BarDockingAllowed(bar->Index(), dock ? dock->objectName() : QString(), style); });
}

void TfrmMain::bmMainBarBeforeReset(velm::Bar*) { AdjustAddressWidth(); }
void TfrmMain::bmMainBarDockingStyleChange(velm::Bar*) { AdjustAddressWidth(); }

void TfrmMain::miSkinsGetData() {
  Guard(__LINE__, [this] {
    // The menu is built afresh on each call, so skins added to the folder meanwhile appear.
    // SkinNames also reports through selected which entry gets the check mark.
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
      // The name is copied into the connection, because the list of names is gone when the user
      // clicks.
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
    // A help page that is already active is reused (0); from another page the help opens in a new
    // one (-1), so the user's page is not replaced.
    const int target = velm::IsHelpPage(list_->GetActiveURL()) ? 0 : -1;
    NavigatePage(url, target, 0, velm::kPageOrdinary, -1, true, 0);
  });
}

// Without the hide_minimized setting this is an ordinary minimise. With it the window is hidden
// and the tray icon leads back to it. The animation is set up while the icon is inactive, and the
// icon is activated once the window is gone.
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

// Reached from changeEvent when the window leaves the minimised state, and through the handler the
// constructor registered for restores asked from elsewhere.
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
    // Clears the minimised flag alone, so a window that was maximised before comes back maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    tray->SetActive(false);
  });
}

// Ends the animation that minimising started; the icon itself stays active until the window is
// back.
void TfrmMain::trayEndIndex() { tray->SetAnimated(false); }

void TfrmMain::Image1Click() {
  // The logo opens the maker's home page.
  if (aHelpHomepage->isEnabled()) aHelpHomepage->trigger();
}

// Only entering or leaving the minimised state counts. Going from maximised to normal is a state
// change too, but the old state lacks the minimised flag and nothing is done.
void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized())
      ApplicationEvents1Minimize();
    else if (static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized)
      ApplicationEvents1Restore();
  }
}

bool TfrmMain::event(QEvent* event) {
  // The hint of what the pointer rests on (a command of a bar or a menu)
  // is the application's hint, shown as the status text.
  if (event->type() == QEvent::StatusTip) {
    ApplicationEvents1Hint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // The address box goes first and may consume the event. It is tested for null because the logo's
  // filter is installed before the box is made. The checks after it merely observe, and the event
  // travels on to the base class.
  if (cbAddress && AddressEvent(watched, event)) return true;
  if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) Image1Click();
  // An action's picture number is a dynamic property, so changing "ImageIndex" on a watched action
  // is enough to have its picture drawn again.
  if (event->type() == QEvent::DynamicPropertyChange)
    if (auto* a = qobject_cast<QAction*>(watched);
        a && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "ImageIndex")
      ShowActionPicture(a);
  return QMainWindow::eventFilter(watched, event);
}

// ---- Closing ----------------------------------------------------------------------------

bool TfrmMain::FormCloseQuery() {
  bool canClose = true;
  Guard(__LINE__, [&] {
    // Counts the sheets whose page is locked; a sheet without a page id above 0 is passed over.
    // One locked page is enough to refuse closing, and the user gets a message, not a choice.
    int locked = 0;
    for (int i = 0; i < PageControl->PageCount(); ++i)
      if (const int id = SheetPageId(i); id > 0 && list_->GetLocked(id)) ++locked;
    if (locked > 0) {
      UseDialogs().ShowMessage(this, velm::LockedPagesMessage(locked));
      canClose = false;
    }
    // Asked even when locked pages have already refused the closing. A yes here does not undo that
    // refusal, because canClose is only ever set to false.
    const int downloads = IEDownloadMgr.Count();
    if (downloads > 0 && !UseDialogs().ConfirmYesNo(this, velm::RunningDownloadsQuestion(downloads))) canClose = false;
  });
  // A running spider stops whatever the answer; the window only turns to
  // closing when it really closes, so page waits keep working after a refusal.
  CallPort(velm::spiderPort, &velm::SpiderPort::StopSpider);
  if (canClose) Closing = true;
  return canClose;
}

// Saves what must outlive the window. It runs after FormCloseQuery has agreed and while the pages,
// bars and ports still exist; the destructor would be too late for it.
void TfrmMain::FormClose() {
  Closing = true;
  velm::StopVersionCheck();
  CallPort(velm::spiderPort, &velm::SpiderPort::StopSpider);
  Guard(__LINE__, [&] {
    // Result tabs and e-mail exclusions are saved only if they were loaded in this run. Otherwise
    // a list that was never filled would overwrite the stored one.
    if (ResultTabsLoaded) CallPort(velm::spiderPort, &velm::SpiderPort::SaveResultTabs);
    if (dmKestrova && EmailExclusionsLoaded) dmKestrova->SaveEmailExclusions();
    CallPort(velm::lastPagesPort, &velm::LastPagesPort::SaveLastTabs);
    // "Save layout before exit"; the command "Save layout" saves it at any time.
    if (dmKestrova && dmKestrova->layout_autosave) dmKestrova->LayoutSave();
  });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A refusal ignores the event, which keeps the window open, and skips FormClose so that nothing
  // is saved.
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

// ---- Settings window ---------------------------------------------------------------------

void TfrmMain::SetSearchOnlyTextChecked(bool checked) { chbSearchOnlyText->setChecked(checked); }

// With the strip taken out, the page control is the one item left, so position 0 puts the strip
// above it and 1 below. The cast relies on CreateComponents giving pMain a vertical box layout.
void TfrmMain::SetPageTabsAtBottom(bool bottom) {
  auto* layout = static_cast<QVBoxLayout*>(pMain->layout());
  layout->removeWidget(pTabs);
  layout->insertWidget(bottom ? 1 : 0, pTabs);
}

void TfrmMain::SetPanelTabsAtBottom(bool bottom) {
  auto* layout = static_cast<QVBoxLayout*>(pPanels->layout());
  layout->removeWidget(pPanelsTabs);
  // The count is taken after the removal, so it is the position behind the last remaining item,
  // however many the panel holds.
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

// While the window is maximised or minimised, the normal geometry is the size it returns to, and
// that is the one worth saving. Before there is a valid one, the current geometry is used.
QRect TfrmMain::Bounds() const { return normalGeometry().isValid() ? normalGeometry() : geometry(); }
void TfrmMain::SetBounds(const QRect& bounds) {
  // Bounds saved on another screen still open inside this one.
  QScreen* on = QGuiApplication::screenAt(bounds.center());
  // The centre lies on no screen when, for example, a second monitor was unplugged. The window's
  // own screen is used then, and without any screen the bounds are taken as they are.
  if (!on) on = screen();
  setGeometry(on ? velm::FitInside(bounds, on->availableGeometry()) : bounds);
}
// Maximised is tested first because Qt can hold both flags at once: a maximised window that is
// then minimised still counts as maximised.
velm::MainWindowState TfrmMain::WindowState() const {
  if (isMaximized()) return velm::MainWindowState::Maximized;
  if (isMinimized()) return velm::MainWindowState::Minimized;
  return velm::MainWindowState::Normal;
}
// Replaces the whole state, so flags outside these three, such as full screen, are dropped.
void TfrmMain::SetWindowState(velm::MainWindowState state) {
  setWindowState(state == velm::MainWindowState::Maximized   ? Qt::WindowMaximized
                 : state == velm::MainWindowState::Minimized ? Qt::WindowMinimized
                                                             : Qt::WindowNoState);
}
// Without any screen a fixed size is returned, so callers can calculate with a size that is not
// empty.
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
  // The status bar has a checkable command of its own, whose check mark has to follow the bar.
  if (index == velm::kBarStatus) aViewStatusBar->setChecked(visible);
}
// Goes to the bars directly, past SetBarVisible, so the check mark of aViewStatusBar is not
// touched here; SetStatusBarChecked sets it.
void TfrmMain::HideAllBars() {
  for (int i = 0; i < bmMain->BarCount(); ++i) bmMain->Bars(i)->SetShown(false);
}
void TfrmMain::ResetBar(int index) { bmMain->ResetBar(bmMain->Bars(index)); }
void TfrmMain::DockBar(int index, velm::BarDock dock, bool dockBottom) {
  // The main dock is the preset, and the Main case simply keeps it.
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
int TfrmMain::AdvancedPanelWidth() const { return pPanels->width(); }
void TfrmMain::SetAdvancedPanelWidth(int width) {
  QList<int> sizes = splOutlook->sizes();
  // Keeps the splitter's total but leaves the pages at least 100 pixels. Sizes of 277 and 723 with
  // a new width of 300 become 300 and 700; a total of 200 with a width of 277 is raised to 377.
  // value() gives 0 for an entry the list lacks.
  const int total = std::max(sizes.value(0) + sizes.value(1), width + 100);
  splOutlook->setSizes({width, total - width});
}
void TfrmMain::SetStatusBarChecked(bool checked) { aViewStatusBar->setChecked(checked); }

