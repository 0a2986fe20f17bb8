// The action module's actions and their simple commands.
#include "pagetools/Maindm.h"
#include "shell/Tipfrm.h"

#include "shell/Promptwithcheckfrm.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "components/Qenpagecontrol.h"
#include "components/Qentrayicon.h"
#include "components/Tabtree.h"
#include "platform/core/Guard.h"
#include "platform/web/WebBrowser.h"
#include "shell/Aboutfrm.h"
#include "shell/AddressFlash.h"
#include "shell/Mainfrm.h"
#include "shell/MainfrmRules.h"
#include "shell/ShellPorts.h"
#include "shell/Tabu.h"
#include "shell/TabuNode.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <QAction>
#include <QTemporaryDir>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

// Creates the QAction objects behind the main window's commands and holds the simple handlers they
// run. The constructor first fills in replaceable hooks (page list, active browser, dialogs,
// program start) and then calls CreateActions, where Make builds and registers an action and On
// binds its command through velm::Guard. Handlers look up the page list, browser and main window
// when they are triggered, so actions may exist before any page does, and a missing object ends
// the command quietly. Commands that would move a page off its content ask CheckPageLocked first.
TdmMain* dmMain = nullptr;

namespace {

using velm::web::WebBrowser;
constexpr const char* kLogTag = ": TdmMain:: Exception:\n";

// Tells whether its trigger came from its own shortcut (Ctrl+F4 rather than
// a Ctrl-click).
class ShortcutAwareAction : public QAction {
 public:
  using QAction::QAction;
  // True only while a shortcut event is being dispatched, so it has meaning only inside a handler
  // that runs directly from triggered. A queued handler would already read false.
  bool TriggeredByShortcut() const { return byShortcut_; }

 protected:
  bool event(QEvent* e) override {
    // Mouse and menu activation do not arrive as a Shortcut event, so for them the flag stays
    // false.
    if (e->type() != QEvent::Shortcut) return QAction::event(e);
    byShortcut_ = true;
    // QAction emits triggered from inside this call, which is why the flag is set before it and
    // cleared after it. Without the reset, a later click would still count as a shortcut.
    const bool done = QAction::event(e);
    byShortcut_ = false;
    return done;
  }

 private:
  bool byShortcut_ = false;
};

// What the desktop lacks for the commands that drive Windows' own programs.
const QString kNoInternetOptions = QStringLiteral(
    "Not available: this system has no Internet options control panel; use Settings.");
const QString kNoSubscriptions = QStringLiteral(
    "Not available: this system has no subscription manager or \"Offline Web Pages\" folder.");
const QString kNoOrganizer = QStringLiteral(
    "Not available: this system has no favourites organiser of its own; use the Favorites panel.");
const QString kNoNews = QStringLiteral("Not available: this system has no standard newsgroup reader.");
const QString kNoCalendar = QStringLiteral("Not available: this system has no desktop-wide calendar program.");
const QString kNoAddressBook = QStringLiteral("Not available: this system has no desktop-wide address book.");
const QString kNoCustomizing = QStringLiteral("Not available: the bars are not customised by hand.");
}  // namespace

namespace velm {

// An empty result means "not an error page" and makes RefreshPage do an ordinary refresh.
// Otherwise the result is the text after the question mark, cut at 1000 characters and not
// percent-decoded: a location ending in error/x?abc gives abc.
QString ErrorPageRetryUrl(const QString& location) {
  if (!location.startsWith(QLatin1String("http://velmorant/error/"), Qt::CaseInsensitive)) return {};
  // The first question mark is the separator, so an address with a query of its own survives:
  // x?a?b=1 gives a?b=1. With no question mark q is -1 and mid starts at 0, which returns the
  // error page's own location.
  const qsizetype q = location.indexOf(QLatin1Char('?'));
  return location.mid(q + 1, 1000);
}

}  // namespace velm

// Each hook gets a working default here and can be assigned anew later, since the handlers call
// the hooks and not the functions behind them. CreateActions comes last, so no action exists
// before its hooks do.
TdmMain::TdmMain(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("dmMain"));
  // TabList is read at every call, so a page list created after this module is still found.
  Pages = [] { return TabList; };
  // Goes through the Pages hook and not through TabList, so replacing Pages also changes which
  // browser counts as active. Null means there is no list or no active browser; callers must test
  // for it.
  ActiveBrowser = [this] {
    TjuTabList* list = Pages ? Pages() : nullptr;
    return list ? list->ActiveBrowser() : nullptr;
  };
  // The file path goes as one argument to the desktop's opener, never through a shell.
  ShowFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  // Asked when a handler runs, not stored at the click. The stop and close commands use it to tell
  // a plain click from a Ctrl-click.
  Modifiers = [] { return QGuiApplication::keyboardModifiers(); };
  // The started program is detached and outlives this one. Arguments travel as a list, with no
  // shell to split or interpret them.
  StartProgram = [](const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
  };
  ShowNotice = [](const QString& text) { QMessageBox::information(frmMain, QStringLiteral("Velmorant"), text); };
  // Returns false when there is no main window, in which case value is left as the caller passed
  // it.
  InputQuery = [](const QString& caption, const QString& prompt, QString& value) {
    return frmMain && frmMain->UseDialogs().InputQuery(frmMain, caption, prompt, value);
  };
  // Turns the question dialog into a notice: two of its buttons are hidden and bNo is relabelled
  // as Ok. The return value is the state of the check box, and false when there is no main window
  // to show it on.
  ShowNoticeWithCheck = [](const QString& text) {
    if (!frmMain) return false;
    TfrmPromptWithCheck prompt(frmMain);
    prompt.bYes->hide();
    prompt.bAll->hide();
    prompt.bNo->setText(QStringLiteral("&Ok"));
    prompt.setWindowTitle(QStringLiteral("Information"));
    prompt.l->setText(text);
    // The dialog's own result is dropped, so a ticked box counts however the dialog was closed.
    prompt.exec();
    return prompt.chb->isChecked();
  };
  CreateActions();
}

// Central factory: it names the action, tags it with its category, sets its image and records it
// in actions_ by name and in order_ by creation order. The module is the parent, so Qt deletes the
// actions together with it.
QAction* TdmMain::Make(const char* name, const QString& caption, const QString& category, int image,
                       const QString& hint) {
  // aFileCloseTabExecute casts its action to ShortcutAwareAction without a run-time check, so
  // aFileCloseTab has to stay in this test and its name has to match the one given in
  // CreateActions.
  QAction* a = qstrcmp(name, "aFileCloseTab") == 0 || qstrcmp(name, "aWebStop") == 0
                   ? new ShortcutAwareAction(caption, this)
                   : new QAction(caption, this);
  a->setObjectName(QLatin1String(name));
  a->setProperty("Category", category);
  // With no hint nothing is set, and Qt then derives the tooltip from the caption.
  if (!hint.isEmpty()) {
    a->setToolTip(hint);
    a->setStatusTip(hint);
  }
  velm::SetActionImageIndex(a, image);
  // Shortcuts work wherever the focus is in the main window, the page included.
  a->setShortcutContext(Qt::WindowShortcut);
  // The window context set above takes effect only for an action added to a widget. The module is
  // not a widget, so merely creating an action here does not make its key work.
  actions_.insert(a->objectName(), a);
  order_ << a;
  return a;
}

// For commands the desktop cannot carry out. The reason doubles as tooltip and status tip through
// Make and is kept in the "Unavailable" property too. The action is disabled and gets no handler,
// so callers need no On for it.
QAction* TdmMain::Unavailable(const char* name, const QString& caption, const QString& category, const QString& why) {
  QAction* a = Make(name, caption, category, -1, why);
  a->setEnabled(false);
  a->setProperty("Unavailable", why);
  return a;
}

// Connects to triggered, which clicks and shortcuts emit but setChecked does not. Handlers can
// therefore correct check marks without starting themselves again. The checked argument is
// dropped; a handler that needs it reads isChecked.
void TdmMain::On(QAction* action, std::function<void()> run) {
  connect(action, &QAction::triggered, this, [run = std::move(run)] { velm::Guard(__LINE__, kLogTag, run); });
}

// An action field must be assigned before On receives it, as On connects at once. The lambdas
// capture this and read the fields later, when the command runs.
void TdmMain::CreateActions() {
  const QString web = QStringLiteral("web"), file = QStringLiteral("File"), edit = QStringLiteral("Edit"),
                view = QStringLiteral("View"), favs = QStringLiteral("Favorites"), service = QStringLiteral("Service"),
                help = QStringLiteral("Help"), tools = QStringLiteral("Tools"), kest = QStringLiteral("Kestrova");

  // ---- web ----
  aWebBack = Make("aWebBack", QStringLiteral("Back"), web, 1);
  aWebForward = Make("aWebForward", QStringLiteral("Forward"), web, 2);
  aWebStop = Make("aWebStop", QStringLiteral("Stop"), web, 5, QStringLiteral("Stop page: CTRL-click to stop ALL"));
  aWebRefresh = Make("aWebRefresh", QStringLiteral("Refresh"), web, 4);
  aWebRefreshAll = Make("aWebRefreshAll", QStringLiteral("Refresh all pages"), web);
  aWebHome = Make("aWebHome", QStringLiteral("Home"), web, 3);
  aWebGo = Make("aWebGo", QStringLiteral("Go"), web, 0);
  aWebGoNew = Make("aWebGoNew", QStringLiteral("Go - new page"), web, 105);
  // A disabled QAction emits no triggered, by click or by key, so these three handlers stay idle
  // until the actions are enabled.
  aWebBack->setEnabled(false);
  aWebForward->setEnabled(false);
  aWebStop->setEnabled(false);
  On(aWebBack, [this] { aWebBackExecute(); });
  On(aWebForward, [this] { aWebForwardExecute(); });
  On(aWebStop, [this] { aWebStopExecute(); });
  On(aWebRefresh, [this] { aWebRefreshExecute(); });
  On(aWebRefreshAll, [this] { aWebRefreshAllExecute(); });
  // Page id 0 stands for the active page; see GoHome.
  On(aWebHome, [this] { GoHome(0); });
  On(aWebGo, [this] { aWebGoExecute(); });
  On(aWebGoNew, [this] { aWebGoNewExecute(); });

  // ---- File ----
  aFileOpen = Make("aFileOpen", QStringLiteral("&Open"), file);
  aFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  On(aFileOpen, [this] { aFileOpenExecute(); });
  aFileSave = Make("aFileSave", QStringLiteral("&Save"), file);
  aFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  aFileSaveAs = Make("aFileSaveAs", QStringLiteral("Save &as ..."), file);
  aFileProperties = Make("aFileProperties", QStringLiteral("&Properties"), file);
  aFileOffline = Make("aFileOffline", QStringLiteral("Work offline"), file);
  // Qt flips the mark before the handler runs, so aFileOfflineExecute has to set it again from the
  // browser's real state.
  aFileOffline->setCheckable(true);
  aFilePrint = Make("aFilePrint", QStringLiteral("Print"), file, 45);
  aFilePrintPreview = Make("aFilePrintPreview", QStringLiteral("Print preview..."), file);
  aFilePageSetup = Make("aFilePageSetup", QStringLiteral("Page Setup"), file);
  aFilePrintAllTabs = Make("aFilePrintAllTabs", QStringLiteral("Print all pages"), file);
  aFilePrintFrame = Make("aFilePrintFrame", QStringLiteral("Print frame"), file);
  aFileNewTab = Make("aFileNewTab", QStringLiteral("New Page"), file, 8);
  aFileNewTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
  aFileCloseTab = Make("aFileCloseTab", QStringLiteral("Close Page"), file, 7,
                       QStringLiteral("Close page: CTRL-click to close all"));
  aFileCloseTab->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
  aFileNewWinfow = Make("aFileNewWinfow", QStringLiteral("&New window"), file);
  aFileNewWinfow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  aFileExit = Make("aFileExit", QStringLiteral("&Exit"), file);
  aFileMinMax = Make("aFileMinMax", QStringLiteral("Minimize/Maximize"), file);
  aTabsSortLabel = Make("aTabsSortLabel", QStringLiteral("Sort pages by label"), file);
  aTabsSortURL = Make("aTabsSortURL", QStringLiteral("Sort pages by URL"), file);
  aTabsSortTime = Make("aTabsSortTime", QStringLiteral("Sort pages by time"), file);
  // Save, print and edit commands share ExecActive and differ only in the command number and in
  // whether the user is prompted.
  On(aFileSave, [this] { ExecActive(velm::web::OLECMDID_SAVE, velm::web::OLECMDEXECOPT_PROMPTUSER); });
  On(aFileSaveAs, [this] { ExecActive(velm::web::OLECMDID_SAVEAS, velm::web::OLECMDEXECOPT_PROMPTUSER); });
  On(aFileProperties, [this] { ExecActive(velm::web::OLECMDID_PROPERTIES, velm::web::OLECMDEXECOPT_PROMPTUSER); });
  On(aFileOffline, [this] { aFileOfflineExecute(); });
  On(aFilePrint, [this] { ExecActive(velm::web::OLECMDID_PRINT, velm::web::OLECMDEXECOPT_PROMPTUSER); });
  On(aFilePrintPreview, [this] { ExecActive(velm::web::OLECMDID_PRINTPREVIEW, velm::web::OLECMDEXECOPT_PROMPTUSER); });
  On(aFilePageSetup, [this] { ExecActive(velm::web::OLECMDID_PAGESETUP, velm::web::OLECMDEXECOPT_DODEFAULT); });
  On(aFilePrintAllTabs, [this] { aFilePrintAllTabsExecute(); });
  On(aFilePrintFrame, [this] { aFilePrintFrameExecute(); });
  On(aFileNewTab, [this] { aFileNewTabExecute(); });
  On(aFileCloseTab, [this] { aFileCloseTabExecute(); });
  On(aFileNewWinfow, [this] { aFileNewWinfowExecute(); });
  On(aFileExit, [] {
    if (frmMain) frmMain->close();
  });
  On(aFileMinMax, [this] {
    // Flips the minimized state of the active page's tree node. A page without a node is left
    // alone.
    TjuTabList* list = Pages ? Pages() : nullptr;
    if (TjuTab* page = list ? list->ActivePage() : nullptr; page && page->Node)
      page->Node->SetMinimized(!page->Node->Minimized());
  });
  On(aTabsSortLabel, [] {
    // The argument picks the sort key: 0 label, 1 URL, 2 time.
    if (frmMain) frmMain->SortTabs(0);
  });
  On(aTabsSortURL, [] {
    if (frmMain) frmMain->SortTabs(1);
  });
  On(aTabsSortTime, [] {
    if (frmMain) frmMain->SortTabs(2);
  });

  // ---- File: closing groups of pages ----
  aFileCloseAllTabs = Make("aFileCloseAllTabs", QStringLiteral("Close all pages"), file, -1,
                           QStringLiteral("Close all pages"));
  aFileCloseAllUnmarkedTabs = Make("aFileCloseAllUnmarkedTabs", QStringLiteral("Close unmarked pages"), file, -1,
                                   QStringLiteral("Close unmarked pages"));
  aFileCloseAllMarkedTabs = Make("aFileCloseAllMarkedTabs", QStringLiteral("Close marked pages"), file, -1,
                                 QStringLiteral("Close marked pages"));
  aFileCloseAllButCurrent = Make("aFileCloseAllButCurrent", QStringLiteral("Close all pages except current"), file,
                                 -1, QStringLiteral("Close all pages except current"));
  aFileCloseAllFromDomain = Make("aFileCloseAllFromDomain", QStringLiteral("Close all from current domain"), file);
  aFileCloseWithChildren = Make("aFileCloseWithChildren", QStringLiteral("Close page and all children"), file, -1,
                                QStringLiteral("Close current page and all child pages"));
  aFileCloseChildren = Make("aFileCloseChildren", QStringLiteral("Close children"), file, -1,
                            QStringLiteral("Close all child pages for current page"));
  On(aFileCloseAllTabs, [this] { aFileCloseAllTabsExecute(); });
  On(aFileCloseAllUnmarkedTabs, [this] { aFileCloseAllUnmarkedTabsExecute(); });
  On(aFileCloseAllMarkedTabs, [this] { aFileCloseAllMarkedTabsExecute(); });
  On(aFileCloseAllButCurrent, [this] { aFileCloseAllButCurrentExecute(); });
  On(aFileCloseAllFromDomain, [this] { aFileCloseAllFromDomainExecute(); });
  On(aFileCloseWithChildren, [this] { aFileCloseWithChildrenExecute(); });
  On(aFileCloseChildren, [this] { aFileCloseChildrenExecute(); });

  // ---- Edit ----
  aEditCut = Make("aEditCut", QStringLiteral("Cut"), edit, 37);
  aEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  aEditCopy = Make("aEditCopy", QStringLiteral("&Copy"), edit, 38);
  aEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  aEditPaste = Make("aEditPaste", QStringLiteral("Paste"), edit, 39);
  aEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  aEditUndo = Make("aEditUndo", QStringLiteral("&Undo"), edit);
  aEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  aEditSelectAll = Make("aEditSelectAll", QStringLiteral("Select all"), edit);
  aEditSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  aEditFind = Make("aEditFind", QStringLiteral("Find"), edit);
  aEditFind->setShortcut(QKeySequence(QKeySequence::Find));
  On(aEditCut, [this] { ExecActive(velm::web::OLECMDID_CUT, velm::web::OLECMDEXECOPT_DONTPROMPTUSER); });
  On(aEditCopy, [this] { ExecActive(velm::web::OLECMDID_COPY, velm::web::OLECMDEXECOPT_DONTPROMPTUSER); });
  On(aEditPaste, [this] { ExecActive(velm::web::OLECMDID_PASTE, velm::web::OLECMDEXECOPT_DONTPROMPTUSER); });
  On(aEditUndo, [this] { ExecActive(velm::web::OLECMDID_UNDO, velm::web::OLECMDEXECOPT_DODEFAULT); });
  On(aEditSelectAll, [this] { ExecActive(velm::web::OLECMDID_SELECTALL, velm::web::OLECMDEXECOPT_DODEFAULT); });
  On(aEditFind, [this] { ExecActive(velm::web::OLECMDID_FIND, velm::web::OLECMDEXECOPT_DONTPROMPTUSER); });
  aSelectCell = Make("aSelectCell", QStringLiteral("Select Cell"), edit);
  aSelectRow = Make("aSelectRow", QStringLiteral("Select Row"), edit);
  aSelectTable = Make("aSelectTable", QStringLiteral("Select table"), edit);
  On(aSelectCell, [this] { aSelectCellExecute(); });
  On(aSelectRow, [this] { aSelectRowExecute(); });
  On(aSelectTable, [this] { aSelectTableExecute(); });

  // ---- View ----
  aViewStatusBar = Make("aViewStatusBar", QStringLiteral("Status bar"), view);
  aViewStatusBar->setCheckable(true);
  // Ticked at the start. The handler passes isChecked on, and Qt has already flipped it by then,
  // so the bar follows the new mark.
  aViewStatusBar->setChecked(true);
  aViewOutlook = Make("aViewOutlook", QStringLiteral("Advanced"), view, 46);
  aViewTray = Make("aViewTray", QStringLiteral("Minimize to tray"), view, 93);
  aFontLargest = Make("aFontLargest", QStringLiteral("Largest"), view);
  aFontLarger = Make("aFontLarger", QStringLiteral("Larger"), view);
  aFontMedium = Make("aFontMedium", QStringLiteral("Medium"), view);
  aFontSmaller = Make("aFontSmaller", QStringLiteral("Smaller"), view);
  aFontSmallest = Make("aFontSmallest", QStringLiteral("Smallest"), view);
  On(aViewStatusBar, [this] {
    if (frmMain) frmMain->SetBarVisible(velm::kBarStatus, aViewStatusBar->isChecked());
  });
  On(aViewOutlook, [] {
    // Toggles from the window's own state. The action has no check mark, so there is nothing to
    // drift when the panel is opened or closed by other means.
    if (frmMain) frmMain->ShowAdvancedPanel(!frmMain->AdvancedPanelShown());
  });
  On(aViewTray, [this] { aViewTrayExecute(); });
  // The position in this list is the zoom level: Smallest is 0, Medium 2, Largest 4.
  // SyncZoomChecks repeats the list and must keep the same order, or the tick lands on the wrong
  // entry.
  const QList<QAction*> fonts = {aFontSmallest, aFontSmaller, aFontMedium, aFontLarger, aFontLargest};
  for (int level = 0; level < fonts.size(); ++level) {
    fonts[level]->setCheckable(true);
    // The level is captured by value, so each action keeps its own number after the loop ends. No
    // action group makes the entries exclusive; SetZoom does that by calling SyncZoomChecks.
    On(fonts[level], [this, level] { SetZoom(level); });
  }
  aViewSource = Make("aViewSource", QStringLiteral("View page &source"), view, -1,
                     QStringLiteral("View page HTML source"));
  aViewSourceFrame = Make("aViewSourceFrame", QStringLiteral("Frame source"), view);
  aViewSourceTable = Make("aViewSourceTable", QStringLiteral("Table source"), view);
  On(aViewSource, [this] { aViewSourceExecute(); });
  On(aViewSourceFrame, [this] { aViewSourceFrameExecute(); });
  On(aViewSourceTable, [this] { aViewSourceTableExecute(); });

  // ---- Favorites and Service: the system's own tools ----
  aFavoritesOrganize = Unavailable("aFavoritesOrganize", QStringLiteral("Organize Favorites"), favs, kNoOrganizer);
  aServiceInetProperties =
      Unavailable("aServiceInetProperties", QStringLiteral("IE sett."), service, kNoInternetOptions);
  // Set separately because Unavailable hands Make -1 as the image.
  velm::SetActionImageIndex(aServiceInetProperties, 82);
  aServiceUpdateSubscriptions =
      Unavailable("aServiceUpdateSubscriptions", QStringLiteral("Update Subscriptions"), service, kNoSubscriptions);
  aServiceManageSubscriptions =
      Unavailable("aServiceManageSubscriptions", QStringLiteral("Manage Subscriptions"), service, kNoSubscriptions);
  aServiceCustomize = Unavailable("aServiceCustomize", QStringLiteral("Customize"), service, kNoCustomizing);

  // ---- Help ----
  aHelpAbout = Make("aHelpAbout", QStringLiteral("&About"), help);
  aHelpHomepage = Make("aHelpHomepage", QStringLiteral("Homepage"), help, 87);
  aHelpForum = Make("aHelpForum", QStringLiteral("Support forum"), help);
  aHelpReportBug = Make("aHelpReportBug", QStringLiteral("Report bug"), help);
  aHelpFeedback = Make("aHelpFeedback", QStringLiteral("Send us feedback"), help);
  aHelpShortcuts = Make("aHelpShortcuts", QStringLiteral("Keyboard shortcuts"), help);
  aHelpTips = Make("aHelpTips", QStringLiteral("Tip of the day"), help);
  aHelpIEVersion = Make("aHelpIEVersion", QStringLiteral("Show IE Version"), help, -1,
                        QStringLiteral("Shows the version of the web engine"));
  aHelpHelp = Make("aHelpHelp", QStringLiteral("Contents && Index"), help);
  aHelpContext = Make("aHelpContext", QStringLiteral("Help Context"), help);
  aHelpContent = Make("aHelpContent", QStringLiteral("Content"), help);
  aHelpIndex = Make("aHelpIndex", QStringLiteral("Help Index"), help);
  aHelpFind = Make("aHelpFind", QStringLiteral("Help - Find"), help);
  On(aHelpAbout, [] {
    velm::shell::TfrmAbout about(frmMain);
    about.exec();
  });
  On(aHelpHomepage, [] {
    NavigatePage(QString::fromLatin1(velm::kMakerSiteUrl), -1, 0, velm::kPageOrdinary, -1, false, 0);
  });
  // Binds a help action to one query on the help endpoint. The lambda keeps the bare pointer, so
  // query must outlive the action; the string literals passed below do.
  const auto makerPage = [this](QAction* a, const char* query) {
    On(a, [query] {
      // The endpoint is read at trigger time, not when the action is created.
      NavigatePage(velm::HelpEndpoint() + QLatin1String(query), -1, 0, velm::kPageOrdinary, -1, true, 0);
    });
  };
  makerPage(aHelpForum, "?m=bbs");
  makerPage(aHelpReportBug, "?m=newbug");
  makerPage(aHelpFeedback, "?m=feedback");
  On(aHelpShortcuts, [] {
    NavigatePage(QStringLiteral("http://velmorant/pages/shortcuts.html"), -1, 0, velm::kPageOrdinary, -1, true, 0);
  });
  On(aHelpIEVersion, [this] { aHelpIEVersionExecute(); });
  On(aHelpTips, [] { velm::ShowTipOfTheDay(); });
  // HELP_CONTEXT (1) and HELP_CONTENTS (3), HELP_FINDER (11), each with 0.
  for (auto [a, command] : {std::pair{aHelpHelp, 1}, {aHelpContext, 1}, {aHelpContent, 3}, {aHelpIndex, 3},
                            {aHelpFind, 11}})
    On(a, [command] { velm::ApplicationHelp(command, 0); });

  // ---- Tools: the desktop's mail and news programs ----
  aToolsMailReadMail = Make("aToolsMailReadMail", QStringLiteral("Read Mail"), tools, -1,
                            QStringLiteral("Opens the desktop's mail program"));
  On(aToolsMailReadMail, [this] {
    WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr;
    // An open page's browser starts the mail program. With no active browser, an empty mailto
    // address lets the desktop choose its own.
    if (b) b->ShowMailClient();
    else QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:")));
  });
  aToolsMailReadNews = Unavailable("aToolsMailReadNews", QStringLiteral("Read News"), tools, kNoNews);
  aToolsMailCalendar = Unavailable("aToolsMailCalendar", QStringLiteral("Calendar"), tools, kNoCalendar);
  aToolMailContacts = Unavailable("aToolMailContacts", QStringLiteral("Address Book"), tools, kNoAddressBook);

  // ---- Kestrova: the program's own panels ----
  aKestrovaFavorites = Make("aKestrovaFavorites", QStringLiteral("Favorites"), kest, 6);
  aKestrovaFavorites->setCheckable(true);
  On(aKestrovaFavorites, [] {
    // Flips whatever the window reports in FavoritesShown, not the action's check mark.
    if (frmMain) frmMain->ShowFavoritesPanel(!frmMain->FavoritesShown);
  });
  aKestrovaSearchPanel = Make("aKestrovaSearchPanel", QStringLiteral("Search"), kest, 9);
  aKestrovaSpider = Make("aKestrovaSpider", QStringLiteral("Search"), kest, 12);
  aKestrovaPages = Make("aKestrovaPages", QStringLiteral("Page manager"), kest, 8);
  aKestrovaKeensight = Make("aKestrovaKeensight", QStringLiteral("Keensight"), kest, 110);
  aKestrovaPhoneDisc = Make("aKestrovaPhoneDisc", QStringLiteral("PhoneDisc"), kest, 24);
  aKestrovaLookup = Make("aKestrovaLookup", QStringLiteral("Lookup"), kest);
  // Ctrl+P reaches the Popup Manager first (the main window's key table runs
  // before any action); Lookup runs on Ctrl+Shift+P, the key its menu shows.
  aKestrovaLookup->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), QKeySequence(Qt::CTRL | Qt::Key_P)});
  // Lookup holds two key sequences; the first in the list is the one Qt shows beside the menu
  // entry.
  On(aKestrovaLookup, [this] { aKestrovaLookupExecute(); });
  // Sheets of the side panel: 0 favourites, 1 PhoneDisc, 2 pages, 3 Keensight, 4 spider.
  On(aKestrovaSearchPanel, [this] { aKestrovaPanelExecute(4); });
  On(aKestrovaSpider, [this] { aKestrovaPanelExecute(4); });
  On(aKestrovaPages, [this] { aKestrovaPanelExecute(2); });
  On(aKestrovaKeensight, [this] { aKestrovaPanelExecute(3); });
  On(aKestrovaPhoneDisc, [this] { aKestrovaPanelExecute(1); });
  // Both show the spider panel, then harvest the active page (the spider's "One page").
  aKestrovaSpiderScan = Make("aKestrovaSpiderScan", QStringLiteral("Scan current page"), kest);
  aKestrovaSpiderRun = Make("aKestrovaSpiderRun", QStringLiteral("Run spider"), kest);
  for (QAction* a : {aKestrovaSpiderScan, aKestrovaSpiderRun})
    On(a, [] {
      // The panel is opened before the run, and only when it is not already showing. The port may
      // be empty, in which case the panel opens and nothing is harvested.
      if (frmMain && !frmMain->SpiderPanelShown) frmMain->ShowSpiderPanel(true);
      if (velm::SpiderPort* spider = velm::spiderPort.Get()) spider->RunCurrent();
    });

  // Actions with no command of their own.
  for (auto [name, caption, category] :
       {std::tuple{"aShowHTMLSource", "Show HTML", ""}, {"aSendPage", "Send current page", "File"},
        {"aSendLinkByEmail", "Link by Email", "File"}, {"aSendAllLinksByEmail", "All Links by Email ", "File"},
        {"aFindFromPhoneDisk", "From PhoneDisk", "Edit"}, {"aEncodingAuto", "Auto-Select", "View"},
        {"aKestrovaHistory", "History", "Kestrova"}, {"aKestrovaFolders", "Folders", "Kestrova"}})
    Make(name, QLatin1String(caption), QLatin1String(category))->setEnabled(false);

  CreateSendActions();
  CreateOptionActions();
  CreateContextActions();

  // The home page's caption names the product.
  const QString product = dmKestrova && !dmKestrova->ProductTitle.isEmpty() ? dmKestrova->ProductTitle
                                                                            : QStringLiteral("Velmorant");
  // The title is read once, here. To show another product name, dmKestrova and its ProductTitle
  // must be set before this module is constructed; otherwise the fallback caption stays.
  aHelpHomepage->setText(product + QStringLiteral(" Homepage"));
}

// ---- Commands ------------------------------------------------------------------------

bool TdmMain::EnsureLoggedIn() {
  // Without dmKestrova there is nothing to log in to, so callers get false, the same answer as for
  // a failed login.
  if (!dmKestrova) return false;
  // One login attempt per call. LoggedIn is read again afterwards, because the attempt may leave
  // it false.
  if (!dmKestrova->LoggedIn) dmKestrova->aLoginExecute(nullptr);
  return dmKestrova->LoggedIn;
}

// With no dmKestrova no page counts as locked, so navigation goes on working without it.
bool TdmMain::CheckPageLocked(int pageId) { return dmKestrova && dmKestrova->CheckPageLocked(pageId); }

// Sends the given page home, or the active one when pageId is 0.
void TdmMain::GoHome(int pageId) {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list) return;
  // The id is resolved before the lock test, so the page that is tested is the page that moves.
  const int id = pageId ? pageId : list->ActiveId;
  if (CheckPageLocked(id)) return;
  if (WebBrowser* b = list->BrowserById(id)) b->GoHome();
}

// Makes the five font entries behave like radio buttons that follow the active browser.
void TdmMain::SyncZoomChecks() {
  WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr;
  // -1 matches no index, so without an active browser every entry is unticked.
  const int level = b ? b->Zoom() : -1;
  const QList<QAction*> fonts = {aFontSmallest, aFontSmaller, aFontMedium, aFontLarger, aFontLargest};
  for (int i = 0; i < fonts.size(); ++i) fonts[i]->setChecked(i == level);
}

// Reads the level back from the browser instead of trusting the click. Clicking the entry already
// ticked makes Qt untick it, and the sync ticks it again; with no browser the sync removes the
// tick Qt just set.
void TdmMain::SetZoom(int level) {
  if (WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr) b->setZoom(level);
  SyncZoomChecks();
}

// Acts on the active page alone and drops the command when there is none.
void TdmMain::ExecActive(int command, int option) {
  if (WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr) b->ExecWB(command, option);
}

void TdmMain::aWebBackExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  // The lock is tested before the browser is touched, so a locked page keeps its place in the
  // history. Forward follows the same rule.
  if (!list || CheckPageLocked(list->ActiveId)) return;
  if (WebBrowser* b = list->ActiveBrowser()) b->GoBack();
}

void TdmMain::aWebForwardExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list || CheckPageLocked(list->ActiveId)) return;
  if (WebBrowser* b = list->ActiveBrowser()) b->GoForward();
}

// A plain click stops the active page, a Ctrl-click all pages. The page lock is not asked, since
// stopping does not navigate.
void TdmMain::aWebStopExecute() {
  if (!(Modifiers() & Qt::ControlModifier)) {
    if (WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr) b->Stop();
    return;
  }
  // Ctrl: every page of the page control stops, busy or not.
  if (!frmMain) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  // Runs over the sheets of the page control and maps each position to a page id. Sheets for which
  // the list has no browser are skipped.
  for (int i = 0; list && i < frmMain->PageControl->PageCount(); ++i)
    if (WebBrowser* b = list->BrowserById(frmMain->SheetPageId(i))) b->Stop();
}

// Shared by the single and the all-pages refresh. It makes no lock test itself; both callers do
// that first.
void TdmMain::RefreshPage(WebBrowser* browser) {
  if (!browser) return;
  // Refreshing an error page would only show the error again, so the address carried in its
  // location is opened instead.
  const QString retry = velm::ErrorPageRetryUrl(browser->LocationURL());
  if (!retry.isEmpty()) {
    // The retry asks for no history entry and no cached copy, so the address is really fetched
    // again.
    browser->Navigate(retry, velm::web::navNoHistory | velm::web::navNoReadFromCache);
    return;
  }
  // A browser that has no document yet has nothing to reload.
  if (browser->HasDocument()) browser->Refresh();
}

void TdmMain::aWebRefreshExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  WebBrowser* b = list ? list->ActiveBrowser() : nullptr;
  // A null list leaves b null as well, so the first test also protects the use of list on the
  // right.
  if (!b || CheckPageLocked(list->ActiveId)) return;
  RefreshPage(b);
}

void TdmMain::aWebRefreshAllExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list) return;
  // Works on a copy, because the calls in the loop may change list->Items and that would upset an
  // iteration over it.
  const QList<TjuTab*> pages = list->Items;
  for (TjuTab* page : pages) {
    // The membership test must come first: a page removed since the copy was taken may be deleted,
    // and its pointer must not be followed. Pages without a browser and popup windows are passed
    // over.
    if (!list->Items.contains(page) || !page->Browser || page->Kind == velm::kPagePopupWindow) continue;
    if (CheckPageLocked(page->Id)) continue;
    RefreshPage(page->Browser);
  }
}

void TdmMain::aWebGoExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list || !frmMain || CheckPageLocked(list->ActiveId)) return;
  // Feeds a Return key to the address box handler, so the Go button and the Enter key take the
  // same path.
  frmMain->cbAddressKeyDown(Qt::Key_Return, {});
}

void TdmMain::aWebGoNewExecute() {
  // A locked active page stays as it is: the address opens in a new page.
  if (!frmMain) return;
  // The typed text may be a quick key. It is expanded when a port for that is present and
  // otherwise used as typed.
  QString text = frmMain->cbAddress->currentText();
  if (velm::QuickKeyPort* keys = velm::quickKeyPort.Get()) text = keys->ExpandQuickKey(text);
  // The box shows the expanded text even if it turns out blank and no page is opened.
  frmMain->cbAddress->setEditText(text);
  if (text.trimmed().isEmpty()) return;
  NavigatePage(text, -1, 0, velm::kPageOrdinary, -1, false, 0);
}

void TdmMain::aFileNewTabExecute() {
  if (!frmMain) return;
  frmMain->NewPage(false, true, 0, 0, false);
  // Lets events pending from the new page run before the focus moves, so they are not handled
  // after it. They can run other code too, which is why the address box is fetched only
  // afterwards.
  QCoreApplication::processEvents();
  QComboBox* box = frmMain->cbAddress;
  // The page has been made by now; only focusing, selecting and flashing the address are skipped
  // when the box is hidden.
  if (!dmKestrova || !box || !box->isVisible()) return;
  box->setFocus(Qt::ShortcutFocusReason);
  if (QLineEdit* edit = box->lineEdit()) edit->selectAll();
  velm::TAddressFlash::Start(box);
}

// Ctrl is down both for Ctrl+F4 and for a Ctrl-click, so the modifier alone cannot tell them
// apart. With Ctrl+F4 TriggeredByShortcut is true and one page closes; with a Ctrl-click it is
// false and all pages close.
void TdmMain::aFileCloseTabExecute() {
  const bool ctrl = Modifiers() & Qt::ControlModifier;
  // This cast relies on Make having built aFileCloseTab as a ShortcutAwareAction.
  const auto* keyed = static_cast<ShortcutAwareAction*>(aFileCloseTab);
  // Ctrl-click (Ctrl held, not the Ctrl+F4 shortcut): close all.
  if (ctrl && !keyed->TriggeredByShortcut()) {
    aFileCloseAllTabsExecute();
    return;
  }
  TjuTabList* list = Pages ? Pages() : nullptr;
  if (!list) return;
  list->RemovePage(list->ActiveId);  // a locked page refuses with its message
  // Runs after the removal, so the actions are updated against the page that is active now.
  if (frmMain) frmMain->UpdateActions();
}

// Opens the new window as a second process of the same executable, started on the active page's
// address.
void TdmMain::aFileNewWinfowExecute() {
  TjuTabList* list = Pages ? Pages() : nullptr;
  const QString url = list ? list->GetActiveURL() : QString();
  // The address is one argument: page text never becomes options of the program.
  QStringList arguments;
  // An empty address is left out entirely; passing it would hand the new process an empty
  // argument.
  if (!url.isEmpty()) arguments << url;
  StartProgram(QCoreApplication::applicationFilePath(), arguments);
}

void TdmMain::aFilePrintAllTabsExecute() {
  if (!frmMain) return;
  TjuTabList* list = Pages ? Pages() : nullptr;
  // Prints from the last sheet to the first, without the prompt that the single-page command asks
  // for, so that the user is not questioned once per page.
  for (int i = frmMain->PageControl->PageCount() - 1; list && i >= 0; --i)
    if (WebBrowser* b = list->BrowserById(frmMain->SheetPageId(i)))
      b->ExecWB(velm::web::OLECMDID_PRINT, velm::web::OLECMDEXECOPT_DONTPROMPTUSER);
}

void TdmMain::aFilePrintFrameExecute() {
  WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!b || !b->HasDocument()) return;
  // The engine prints a page as a whole: the frame holding the focus prints with it.
  b->printFrame(0);
}

// Toggles the browser's offline state and then copies the result to the check mark. Qt has already
// flipped the mark by itself, so with no browser it is put back to unchecked.
void TdmMain::aFileOfflineExecute() {
  WebBrowser* b = ActiveBrowser ? ActiveBrowser() : nullptr;
  if (!b) {
    aFileOffline->setChecked(false);
    return;
  }
  b->setOffline(!b->Offline());
  aFileOffline->setChecked(b->Offline());
}

// The tray icon's image list and animation are set between SetActive(false) and SetActive(true),
// and the icon is activated last, after the window is hidden.
void TdmMain::aViewTrayExecute() {
  if (!frmMain) return;
  frmMain->showMinimized();
  frmMain->tray->SetActive(false);
  frmMain->tray->SetAnimatedList(0);
  frmMain->tray->SetAnimated(true);
  frmMain->hide();
  frmMain->tray->SetActive(true);
}

// Sheets 0, 1 and 4 have show methods of their own. The others, such as 2 for pages and 3 for
// Keensight, open the advanced panel first and then select the sheet in it.
void TdmMain::aKestrovaPanelExecute(int sheet) {
  if (!frmMain) return;
  switch (sheet) {
    case 0: frmMain->ShowFavoritesPanel(true); break;
    case 1: frmMain->ShowPhoneDiscPanel(); break;
    case 4: frmMain->ShowSpiderPanel(true); break;
    default:
      frmMain->ShowAdvancedPanel(true);
      frmMain->ShowPanelSheet(sheet);
  }
}

// The two-argument form of arg fills both places in one pass, so a percent sign in the first
// version text could not be taken for a placeholder.
void TdmMain::aHelpIEVersionExecute() {
  // The web engine stands where the system's browser control stood: its version is shown.
  ShowNotice(QStringLiteral("Web engine %1 (Chromium %2)")
                 .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion())));
}
