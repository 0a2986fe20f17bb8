#pragma once
// The main window of Velmorant: the page control with one sheet per page,
// the tab tree of the pages, the side panel, the bars, the tray icon. It is
// the page model's host (it makes each page's sheet, browser and tab node)
// and the settings' window (layout, tab strips, bars).
#include "platform/web/Dom.h"
#include "shell/BarInventory.h"
#include "shell/Bars.h"
#include "shell/MainfrmShortcuts.h"
#include "shell/Tabu.h"
#include "store/SettingsWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QTreeWidget;
namespace velm::shell {
class PageManagerSheet;
class RecentMenus;
}
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class TEmbeddedWB;
class TjuTab;
namespace velm::web {
class WebBrowser;
}
class TTabTreeController;
class TCustomTabTreeNode;
class TqenPageControl;
class TqenTabSheet;
class TqenPopupLookupControl;
class TqenDropURLTarget;
class TQENTrayIcon;
class TjuNode;
class QProgressBar;
class QTimer;
namespace velm {
class MemoryLookupSource;
class TabImageList;
}
namespace velm::web {
struct BeforeNavigate2Args;
struct NewWindow2Args;
struct ExternalAddressArgs;
struct ScriptErrorArgs;
struct ShowContextMenuArgs;
}  // namespace velm::web
namespace velm::shell {
class TfrmPopupWindow;
class TfrmScriptError;
}
using velm::shell::TfrmScriptError;

namespace velm {

// The help command that carries a help context number.
inline constexpr int kHelpCommandContext = 3;
// Asks the application's help for a context (the main window's help handler
// turns it into a help page); nothing while there is no main window.
void ApplicationHelp(int command, int context);

// The longest the window's first paint waits for the first pages'
// navigations (a question asked at the first idle holds them up).
inline constexpr int kFirstPaintLimitMs = 1000;

// Questions and notices of the main window; tests install their own.
class MainWindowDialogs {
 public:
  virtual ~MainWindowDialogs() = default;
  virtual void ShowMessage(QWidget* owner, const QString& text);
  virtual bool ConfirmYesNo(QWidget* owner, const QString& text);
  // TfrmPromptWithCheck as the page-closing actions use it: true for "&Yes";
  // *dontAsk tells whether the box was ticked.
  virtual bool ConfirmWithCheck(QWidget* owner, const QString& caption, const QString& text, bool* dontAsk);
  // The script error notice, modal.
  virtual void ShowScriptError(velm::shell::TfrmScriptError* notice);
  // The standard input box: false for Cancel; `value` comes preset.
  virtual bool InputQuery(QWidget* owner, const QString& caption, const QString& prompt, QString& value);
};

// Makes the action the button's command; the command it had leaves the button
// (one left behind would make the button a drop-down list).
void SwapDefaultAction(QToolButton* button, QAction* action);

// Counts the browser downloads in progress, of open and closed pages.
class DownloadCounter {
 public:
  std::function<int()> Override;  // tests
  int Count() const;
};

}  // namespace velm

namespace velm::shell {

class TfrmMain : public QMainWindow, public velm::PageHost, public velm::SettingsMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(TjuTabList* list = TabList, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- Components --------------------------------------------------------
  QWidget* pToolbars;
  QWidget* pToolbarsMain;
  velm::BarDockControl* dockMain;
  QWidget* pToolbarsExt;
  QLabel* Image1;
  QToolBar* ToolBar1;
  QToolBar* tbExp;
  QMenu* pmSequrity;
  QSplitter* splOutlook;
  QWidget* pPanels;
  QWidget* pPanelsTop;
  TqenPageControl* pcPanels;
  TqenTabSheet* tshFavorites;
  TqenTabSheet* tshPhoneDisc;
  TqenTabSheet* tshPages;
  velm::shell::PageManagerSheet* pageManager;  // its treePages, tool bar and status boxes
  QTreeWidget* treePages;
  TqenTabSheet* tshKeensight;
  TqenTabSheet* tshSpider;
  QWidget* pPanelsTabs;
  TTabTreeController* TabControlPanels;
  QWidget* pKestrovaFavorites;
  QToolBar* pSFToolbar;
  velm::BarDockControl* dockFavorites;
  velm::BarDockControl* dockSpiderRun;
  velm::BarDockControl* dockSpiderTabs;
  QCheckBox* chbSearchOnlyText;
  QWidget* pMain;
  QWidget* pTabs;
  TTabTreeController* TabControl;
  TqenPageControl* PageControl;
  QWidget* pStatus;
  velm::BarDockControl* dockStatus;
  velm::BarManager* bmMain;
  QComboBox* cbAddress = nullptr;
  QToolButton* tbbStopRefresh = nullptr;
  QToolButton* tbbStopRefresh2 = nullptr;
  QLabel* dxmiStatus = nullptr;
  QToolButton* dxmiStatusZone = nullptr;
  QMenu* miMain;  // the main menu bar's container of menus
  QMenu* dxmiPages;
  QMenu* miFav = nullptr;       // the favourites menu, filled by the favourites feature
  QMenu* miToolbars = nullptr;  // the bars, shown and hidden from the View menu
  QMenu* pmSettings = nullptr;  // the Settings buttons' drop-down: the settings profiles
  QToolButton* dxmiPopups = nullptr;  // the large pop-ups button
  QMenu* miSkins;
  QMenu* pmWeb;
  // The page's link and page menu (Ctrl + right click) and table menu (Shift + right click).
  QMenu* pmMain = nullptr;
  QMenu* pmMain2 = nullptr;
  QAction *miContextLinkOpenInNewTab = nullptr, *miLaunchTextUrl = nullptr, *miLaunchEmailUrl = nullptr,
          *miContextProperties = nullptr;
  // The drop-downs of the large Back and Forward buttons.
  QMenu* pmWebBack = nullptr;
  QMenu* pmWebForward = nullptr;
  QMenu* pmiCloseAll;
  QMenu* miTabAutorefresh;
  TQENTrayIcon* tray;
  QMenu* pmTray;
  TqenDropURLTarget* dropUrl;
  QToolButton* bAdsDrop = nullptr;  // on tbExp: images of the page dropped here become ad rules
  velm::DownloadCounter IEDownloadMgr;

  // ---- Actions the window's menus and bars carry ---------------------------
  // The action module's and the data module's commands, found by name when
  // the bars are built (a disabled stand-in while their feature is missing).
  QAction *aWebStop, *aWebRefresh, *aWebGo, *aViewStatusBar, *aFileOffline, *aKestrovaFavorites, *aFileCloseTab,
      *aFileCloseWithChildren, *aFileCloseChildren, *aFileCloseAllTabs, *aFileCloseAllButCurrent,
      *aFileCloseAllUnmarkedTabs, *aFileCloseAllMarkedTabs, *aFileCloseAllFromDomain, *aWebRefreshAll, *aTabsSortLabel,
      *aTabsSortTime, *aTabsSortURL, *aFileMinMax, *aHelpHomepage;
  // The window's own: the page's tab menu and the status items.
  QAction* aWebMark;
  QAction* aWebUnmark;
  QAction* aWebMarkInvert;
  QAction* aToolsSaveMarkedFolder;
  QAction* aWebLock;
  QAction* aWebUnlock;
  QAction* aWebStickyTitle;
  QAction* aWebStickyTitleClear;
  QAction* aToolsSaveStateFolder;
  QAction* aStatusText;
  QAction* aStatusHttps;
  QAction* miTrayShow;
  QList<QAction*> AutorefreshActions;  // items of miTabAutorefresh, Tag = seconds

  // The action of that name from its module (the action module, the data
  // module, then the window's own); null when there is none.
  QAction* FindAction(const QString& name, velm::ActionOwner owner = velm::ActionOwner::Main);

  // ---- State -----------------------------------------------------------------
  bool FirstIdleDone = false;
  // What the first idle has read back: the end saves each only once it was,
  // or it would write what is on screen so far over the stored one.
  bool LastTabsRestored = false;
  bool ResultTabsLoaded = false;
  bool EmailExclusionsLoaded = false;
  QString LastOpenedUrl;
  bool HomeRestored = false;
  QList<QPointer<velm::shell::TfrmPopupWindow>> PopupWindows;
  bool UpdatingPageStatus = false;
  bool FavoritesShown = false;
  bool SpiderPanelShown = false;
  bool advancedPanelShown_ = true;  // the panel is visible as made
  // ---- Side panel ----
  QLabel* lPanelsLabel = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QMenu* pmAdvPanels = nullptr;
  QAction *miAdvTabPos0 = nullptr, *miAdvTabPos1 = nullptr, *Hide1 = nullptr;
  QCheckBox *chbSpiderEmails = nullptr, *chbSpiderPhones = nullptr, *chbSpiderUrls = nullptr;
  QComboBox *chbEmailsTarget = nullptr, *cbSpiderBoolean = nullptr, *cbSpiderKeensight = nullptr;
  QLabel* lSpiderUrls = nullptr;
  QLabel* pSearchTotal = nullptr;  // "Total: n" rows of the active result tab
  TqenPageControl* pcSpider = nullptr;
  QTreeWidget* treeSpider = nullptr;
  void BuildPanelFrame();
  void ShowFavoritesPanel(bool show);
  void ShowSpiderPanel(bool show);
  void ShowPhoneDiscPanel();
  // The side panel's sheet of that page index, with its node.
  void ShowPanelSheet(int index);
  void ApplyFeatureVisibility();
  void pcPanelsChange();
  void TabControlPanelsNodeActivate(TCustomTabTreeNode* node);
  // The spider's choice of Keensight criteria becomes the frame's.
  void cbSpiderKeensightChange();
  // A result list of the spider page: a double click opens the row's page with its mark.
  void treeSpiderDblClick(QTreeWidget* list);
  void treeSpiderKeyDown(QTreeWidget* list, int key);
  // Makes a result list for a tab of pcSpider (shared handlers).
  QTreeWidget* MakeSpiderResultList(QWidget* parent);
  bool Closing = false;
  TqenPopupLookupControl* HistoryLookup = nullptr;

  // ---- Pages -------------------------------------------------------------------
  int NewPage(bool isPopup, bool activate, int existingId, int parentId, bool spiderPage);
  int OpenInNewPage(int parentId);
  TEmbeddedWB* ActivePageBrowser() const;
  int NewPopupWindowPage(velm::web::WebBrowser* source);
  int ClosePopupWindowPage(velm::web::WebBrowser* browser);
  // Closes every window a page opened, with its page, as the user it was
  // opened for leaves (at each log-in and log-out).
  void ClosePopupWindows();
  int ClosePage(int pageId);
  void SortTabs(unsigned char mode);
  void UpdateActions() override;

  // Shows the window; once the event loop runs, the first idle does the
  // start's remaining work with this start's command line.
  void StartFirstIdle(const QString& ownCommandLine, bool hasArguments);
  // The first paint's limit the next StartFirstIdle takes: tests set their
  // own, so that a busy machine decides nothing.
  int FirstPaintLimitMs = kFirstPaintLimitMs;
  // Shows the window the first time only (not again once the user hid it),
  // its panels filled.
  void ShowFirstTime();
  // The favourites tree and the Keensight frame, filled once: by the
  // window's creation, or before its first show when the start opens a page
  // first.
  void FillPanels();
  // Shows and paints the window once the page asked for at the start has
  // loaded (at once when none leads).
  void ShowAfterFirstPage();
  // The first idle moment: runs once (later calls return at once).
  void ApplicationEvents1Idle();

  // ---- Last pages ------------------------------------------------------------------
  // Writes the pages of the sheets, in sheet order, for the current user;
  // until the restore went through every saved page, the list stays as it is.
  void SaveLastTabs();
  // Reopens the saved pages as the same tree (when tabs_reopen is on).
  void RestoreLastTabs();

  // ---- Handlers ------------------------------------------------------------------
  void FormCreate();
  void AdjustAddressWidth();
  void FormResize();
  void dockMainResize();
  void bmMainBarVisibleChange(velm::Bar* bar);
  void bmMainDocking(velm::Bar* bar, velm::BarDockControl* dock, velm::DockingStyle style, bool& allow);
  void bmMainBarBeforeReset(velm::Bar* bar);
  void bmMainBarDockingStyleChange(velm::Bar* bar);
  void miSkinsGetData();
  void miSkinsClick(const QString& skin);
  void ApplicationEvents1Hint(const QString& hint);
  void ApplicationEvents1Help(int command, int context);
  void ApplicationEvents1Minimize();
  void ApplicationEvents1Restore();
  void trayClick();
  void trayEndIndex();
  void Image1Click();
  void TabControlActiveNodeChanging(TTabTreeController* sender, TCustomTabTreeNode* node, TCustomTabTreeNode* prev,
                                    bool& allow);
  void TabControlDragOver(TTabTreeController* sender, QObject* source, int x, int y, bool& accept);
  void TabControlDragDrop(TTabTreeController* sender, QObject* source, int x, int y);
  void pmWebPopup();
  // The page's right click: the program's menus with Ctrl or Shift, the engine's otherwise.
  void WebTempShowContextMenu(velm::web::WebBrowser* sender, velm::web::ShowContextMenuArgs* args);
  // A history menu opens: its entries from the active browser's travel log.
  void pmWebForwardPopup(QMenu* menu);
  void pmSequrityPopup();
  void dxmiPopupBackClick(QAction* entry);
  QMenu* HistoryMenu(bool back);
  // Tests: the modifier keys of a right click, and how a menu is shown.
  std::function<Qt::KeyboardModifiers()> ContextMenuKeys;
  std::function<void(QMenu*, const QPoint&)> ShowMenuAt;
  void miTabAutorefresh0Click(QAction* item);
  void pmiCloseAllClick();
  void dxmiPagesGetData();
  void dxmiPagesClick(int index);
  // Runs the close query; true when the window may close.
  bool FormCloseQuery();
  void FormClose();

  // ---- The address box --------------------------------------------------------------
  // 0 idle, 1 a completion waits for the pause to end, 2 completion cancelled.
  int CompletionState = 0;
  // The last key-down in the box was a key other than Enter, with Ctrl up.
  bool AddressKeyTyped = false;
  // Enter opens the text in the active page (a new one with Ctrl).
  void cbAddressKeyDown(int key, Qt::KeyboardModifiers shift);
  // Starts or cancels the history completion.
  void cbAddressKeyUp(int key, Qt::KeyboardModifiers shift);
  void cbAddressChange();
  void cbAddressDropDown();
  void cbAddressCloseUp(const QString& chosen);
  void cbAddressExit();
  // Refills the drop-down list with the recent addresses (not while it is open).
  void FillAddressItems();
  // Focuses the box with its whole text selected; with flash the box blinks.
  void FocusAddress(bool flash);
  // The user has typed in the box since it last showed a page's address.
  bool AddressBeingEdited() const { return addressTyping_; }
  // Shows the matching history under the box (after the pause).
  void RunHistoryCompletion();
  void HideHistoryList();
  velm::MemoryLookupSource* HistorySource() const { return historySource_; }

  // ---- Application messages and keyboard shortcuts -----------------------------------
  // Sees every event of the GUI thread first (modal loops too); true: the
  // event goes no further.
  bool AppMessage(QObject* target, QEvent* event);
  velm::ShortcutState CurrentShortcutState() const;
  void RunShortcut(velm::ShortcutCommand command, int key, Qt::KeyboardModifiers modifiers);
  // TdmKestrova::CheckPageLocked, or the page model's lock without a data module.
  bool CheckPageLocked(int pageId);

  // ---- Page events: navigation, new windows, completion -----------------------------
  void WebTempBeforeNavigate2(velm::web::WebBrowser* sender, velm::web::BeforeNavigate2Args* args);
  // Logs a web page's refused navigation or window to the program's own host.
  void WebTempNavigationRefused(velm::web::WebBrowser* sender, const QString& url);
  // A page's address for another program of the desktop: refused without the
  // user's click, mail to the mail program, anything else asked about first;
  // logged either way.
  void WebTempExternalAddress(velm::web::WebBrowser* sender, const velm::web::ExternalAddressArgs& args);
  void WebTempNewWindow2(velm::web::WebBrowser* sender, velm::web::NewWindow2Args* args);
  void WebTempNavigateComplete2(velm::web::WebBrowser* sender, const QString& url);
  void WebTempDocumentComplete(velm::web::WebBrowser* sender, const QString& url, bool topLevel);
  void WebTempDownloadBegin(velm::web::WebBrowser* sender);
  void WebTempDownloadComplete(velm::web::WebBrowser* sender);
  void WebTempProgressChange(velm::web::WebBrowser* sender, int progress, int progressMax);
  void WebTempStatusTextChange(velm::web::WebBrowser* sender, const QString& text);
  void WebTempTitleChange(velm::web::WebBrowser* sender, const QString& text);
  void WebTempCommandStateChange(velm::web::WebBrowser* sender, int command, bool enable);
  void WebTempQuit(velm::web::WebBrowser* sender);
  void WebTempScriptError(velm::web::WebBrowser* sender, velm::web::ScriptErrorArgs* args);
  void UpdateStopRefresh(velm::web::WebBrowser* browser);
  void UpdateSecurityActions();
  // A page the pop-up rules rejected: closed, with the "blocked" notice when asked.
  void PopupRejected(int pageId, bool notice);
  // Binds a page's browser (either engine) to the page event handlers.
  void BindPageBrowser(velm::web::WebBrowser* browser);
  QProgressBar* dxmiStatusProgress = nullptr;
  TfrmScriptError* frmScriptError = nullptr;

  // ---- Ad rules dropped on the tool bar -------------------------------------------------
  // A drag over tbExp (point in its client coordinates) is refused outside bAdsDrop.
  void dropUrlDragOver(const QPoint& point, int& effect);
  // The active page's images are offered one by one as ad rules.
  void dropUrlDrop();

  // ---- Bars and menus --------------------------------------------------------------
  void miToolbarsGetData();
  void dxmiSettingsProfilesGetData();
  int MenuAnimation = 0;
  bool MenusShowRecentItemsFirst = false;  // false: menus always show every item
  bool FavoritesTreeHotTrack = false;      // read by the favourites tree

  // ---- Page host -----------------------------------------------------------------------
  int NewPage(bool activate, int parentId, bool spider) override;
  int SheetCount() const override;
  void ShowPageLocked(int pageId) override;
  void ReleasePage(TjuTab& page) override;

  // ---- Settings window ----------------------------------------------------------------
  void SetSearchOnlyTextChecked(bool checked) override;
  void SetPopupsLargeImage(int index) override;  // below 0: the command's own picture
  int PopupsLargeImage() const;                   // -1: the command's own picture
  void SetMenuAnimation(int animation) override;
  void SetMenusShowRecentItemsFirst(bool on) override;
  void SetFavoritesTreeHotTrack(bool hotTrack) override;
  void SetPageTabsAtBottom(bool bottom) override;
  void SetPanelTabsAtBottom(bool bottom) override;
  void SetPageTabStyle(velm::TabStripStyle style) override;
  void SetPanelTabStyle(velm::TabStripStyle style) override;
  int PageCount() const override;
  QString PageTitle(int index) const override;
  void SetPageTitle(int index, const QString& title) override;
  QRect Bounds() const override;
  void SetBounds(const QRect& bounds) override;
  velm::MainWindowState WindowState() const override;
  void SetWindowState(velm::MainWindowState state) override;
  QSize ScreenSize() const override;
  int BarCount() const override;
  bool BarVisible(int index) const override;
  void SetBarVisible(int index, bool visible) override;
  void HideAllBars() override;
  void ResetBar(int index) override;
  void DockBar(int index, velm::BarDock dock, bool dockBottom) override;
  bool AdvancedPanelShown() const override;
  void ShowAdvancedPanel(bool shown) override;
  int AdvancedPanelWidth() const override;
  void SetAdvancedPanelWidth(int width) override;
  void SetStatusBarChecked(bool checked) override;
  void ApplyImageList(velm::PictureList* list) override;
  void SetLargeImages(velm::PictureList* list) override;
  QWidget* DialogOwner() override { return this; }

  // ---- Helpers ---------------------------------------------------------------------------
  TjuTabList* Pages() const { return list_; }
  velm::MainWindowDialogs* Dialogs = nullptr;  // null: the plain ones
  velm::MainWindowDialogs& UseDialogs();
  // The page shown by a sheet (its browser's Tag), 0 when none.
  int SheetPageId(int sheetIndex) const;
  TqenTabSheet* SheetOfPage(int pageId) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateComponents();
  void CreateActions();
  void CreateBars();
  QAction* BarAction(const velm::BarEntry& entry);
  // The action of that name and owner, or a disabled stand-in.
  QAction* MenuAction(const char* name, const char* caption, velm::ActionOwner owner);
  void CreatePageMenus();
  void CreateAdsDrop();
  void AddBarAction(QWidget* container, QAction* action);
  void ShowActionPicture(QAction* action);
  QMenu* SettingsMenu();
  velm::PictureList* smallPictures_ = nullptr;
  velm::PictureList* largePictures_ = nullptr;
  velm::TabImageList* panelPictures_ = nullptr;  // the small pictures for the side panel's tabs
  void ShowPanelPictures();
  velm::shell::RecentMenus* recentMenus_ = nullptr;  // the command menus of the menu bar
  QList<QAction*> pictured_;
  void CreateTabMenu();
  void CreateNavigationComponents();
  void RunPageCommands(velm::web::WebBrowser* sender, const velm::web::Document& document);
  void WatchScheduledPage(velm::web::WebBrowser* sender);
  void FollowPageModel();
  void RebuildNode(int id);
  // Page icons from the icon store: the tab node's first icon and, for the
  // active page, the address box's.
  void ShowPageIcon(int id, int index);
  void ShowAddressIcon(int index);
  QAction* addressIcon_ = nullptr;
  void MoveNode(int id);
  void LogException(int line, const std::exception& e) const;
  // Runs a handler's body; an exception is logged and the handler returns.
  template <typename F>
  void Guard(int line, F&& f) {
    try {
      f();
    } catch (const std::exception& e) {
      LogException(line, e);
    }
  }

  void CreateAddressBox();
  void InstallAppMessage();
  void RemoveAppMessage();
  bool AddressEvent(QObject* watched, QEvent* event);
  bool ShortcutKey(QKeyEvent* key, bool override);

  TjuTabList* list_;
  QList<TEmbeddedWB*> browsers_;
  QString ownCommandLine_;
  bool hasArguments_ = false;
  bool firstShown_ = false;  // shown by the first idle (or its limit) once
  bool panelsFilled_ = false;
  QTimer* completionPause_ = nullptr;
  velm::MemoryLookupSource* historySource_ = nullptr;
  bool addressTyping_ = false;
  QString dropDownText_;  // the box's text when its list opened
  bool listOpen_ = false;  // the box's drop-down list is open (or closing)
  QObject* appMessageHook_ = nullptr;
  // The shortcut a key's override ran, so its key press is not run again.
  struct PendingKey {
    int key = 0;
    int modifiers = 0;
    bool handled = false;
    bool valid = false;
  } pendingKey_;
  bool syncingTabs_ = false;
};

}  // namespace velm::shell
using velm::shell::TfrmMain;

extern TfrmMain* frmMain;
