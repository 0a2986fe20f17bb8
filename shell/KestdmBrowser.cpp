/*
 * Holds the browser commands of the data module: marking and locking pages, autorefresh, the
 * default browser, the pages tree, handing selected text to sibling programs and clearing browser
 * data. The constructor first fills replaceable function members that reach the page list, the
 * dialogs and other processes, then creates the actions and connects them to handlers that go
 * through those members. A one-second timer drives autorefresh. CreateBrowserCommands makes the
 * single object as a child of the data module, and the destructor clears the global pointer again.
 */
#include "shell/KestdmBrowser.h"

#include "components/Qenpagecontrol.h"
#include "platform/ads/AdsQuery.h"
#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "platform/web/BrowserServices.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"
#include "shell/Aboutfrm.h"
#include "shell/BrowserRegistration.h"
#include "shell/Mainfrm.h"
#include "shell/Popupwindowfrm.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"
#include "store/Utilsu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QStandardPaths>
#include <QTemporaryFile>

TKestrovaBrowser* dmKestrovaBrowser = nullptr;

namespace {

const char* const kLogTag = velm::kLogTagTdmKestrova;
constexpr const char* kMissingXdg = "The desktop's handlers cannot be changed: xdg-mime (xdg-utils) is not installed.";
constexpr const char* kMissingXRay = "The X-Ray window comes with the page tools of a later version.";

}  // namespace

namespace velm {

// Counts one tick for each page with an interval and reloads those past it. With Autorefresh 5,
// five ticks bring the counter from 0 to 5; on the sixth, 5 + 1 exceeds 5 and the page is
// refreshed.
void AutorefreshTick(TjuTabList& pages, bool paused, const std::function<bool(int)>& refresh) {
  // Going down from the last index keeps the remaining indexes valid if a refresh takes the
  // current page out of the list.
  for (int i = pages.Count() - 1; i >= 0; --i) {
    TjuTab* page = pages.PageByIndex(i);
    if (!page || page->Autorefresh <= 0) continue;
    // While paused the counter still grows, beyond the interval too, so an overdue page reloads on
    // the first tick after the pause.
    if (page->AutorefreshElapsed + 1 <= page->Autorefresh || paused) {
      ++page->AutorefreshElapsed;
      continue;
    }
    // The counter goes back to 0 only when refresh reports true; otherwise the page is tried again
    // on the next tick.
    if (refresh && refresh(page->Id)) page->AutorefreshElapsed = 0;
  }
}

void InvertMarking(TjuTabList& pages) {
  // The loop runs over a copy of the list, so whatever SetMarked sets off cannot disturb the
  // iteration. Pages in pop-up windows keep their mark.
  for (TjuTab* page : QList<TjuTab*>(pages.Items))
    if (!page->InPopupWindow) page->SetMarked(!page->Marked);
}

}  // namespace velm

// ---- The commands ----------------------------------------------------------------------------

TKestrovaBrowser::TKestrovaBrowser(TdmKestrova* dm) : QObject(dm), dm_(dm) {
  // The global is read at each call, so a page list created or dropped after this object is
  // noticed. Handlers must expect null.
  Pages = [] { return TabList; };
  SelectedTreePage = [] {
    QString text;
    velm::PagesTreePort* tree = velm::pagesTreePort.Get();
    // 0 stands for no selection: no tree installed, nothing selected, or a text that is not a
    // number.
    return tree && tree->SelectedPagesTreeItem(&text) ? text.toInt() : 0;
  };
  AskText = [](const QString& caption, const QString& prompt, QString* value) {
    bool ok = false;
    const QString text = QInputDialog::getText(frmMain, caption, prompt, QLineEdit::Normal, *value, &ok);
    // On Cancel the caller's text stays as it was and the result is false.
    if (ok) *value = text;
    return ok;
  };
  AskDefaultBrowser = [](const QString& text, bool* dontAsk) {
    // Stands in for the main window's dialogs while there is no main window; the question then has
    // no parent.
    static velm::MainWindowDialogs plain;
    velm::MainWindowDialogs& dialogs = frmMain ? frmMain->UseDialogs() : plain;
    return dialogs.ConfirmWithCheck(frmMain, QStringLiteral("Default browser"), text, dontAsk);
  };
  ShowFailure = [](const QString& text) {
    if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, text);
    else qWarning("%s", qPrintable(text));
  };
  // Returns an empty text when there is no list, no active browser or no document; a hand-over
  // then still takes place, with empty text.
  SelectedText = [this]() -> QString {
    TjuTabList* list = Pages();
    velm::web::WebBrowser* b = list ? list->ActiveBrowser() : nullptr;
    if (!b || !b->HasDocument()) return {};
    return b->refreshDocument().selection().createRange().text();
  };
  // Runs a program without waiting for it. `ended` is called when the program finishes or when it
  // could not be started, so callers can clean up there. The result is true before it is known
  // whether the start worked.
  Start = [this](const QString& program, const QStringList& arguments, std::function<void()> ended) {
    auto* p = new QProcess(this);
    connect(p, &QProcess::finished, p, [p, ended] {
      ended();
      p->deleteLater();
    });
    connect(p, &QProcess::errorOccurred, p, [p, ended](QProcess::ProcessError e) {
      // finished is not emitted for a program that failed to start, so that case is handled here.
      // Other errors, such as a crash, are left to finished; otherwise `ended` would run twice.
      if (e != QProcess::FailedToStart) return;
      ended();
      p->deleteLater();
    });
    p->start(program, arguments);
    return true;
  };

  // The actions belong to the data module, not to this object, and can be found there by their
  // object name.
  auto make = [dm](const char* name, const QString& caption, const QString& hint = {}) {
    auto* a = new QAction(caption, dm);
    a->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) {
      a->setToolTip(hint);
      a->setStatusTip(hint);
    }
    return a;
  };
  auto on = [this](QAction* a, std::function<void()> run) {
    // With `this` as context the connection ends with this object, though the action itself may
    // live on in the data module. The macro is expanded once here, so every command passes the
    // same line number to Guard.
    connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
      velm::Guard(__LINE__, kLogTag, run);
    });
  };
  aDefaultBrowser = make("aDefaultBrowser", QStringLiteral("Register as default browser"));
  aDefaultBrowserIE = make("aDefaultBrowserIE", QStringLiteral("Register IE as default browser"));
  aDefaultBrowserFlag = make("aDefaultBrowserFlag", QStringLiteral("Velmorant as default browser"),
                             QStringLiteral("Velmorant as default browser"));
  // Qt flips the mark of a checkable action before it emits triggered, so the handler already sees
  // the new state.
  aDefaultBrowserFlag->setCheckable(true);
  aWebMark = make("aWebMark", QStringLiteral("Mark page"));
  aWebUnmark = make("aWebUnmark", QStringLiteral("Unmark page"));
  aWebMarkInvert = make("aWebMarkInvert", QStringLiteral("Invert marking"), QStringLiteral("Toggle all marked/unmarked"));
  aWebLock = make("aWebLock", QStringLiteral("Lock page"), QStringLiteral("Lock page"));
  aWebUnlock = make("aWebUnlock", QStringLiteral("Unlock page"), QStringLiteral("Unlock page"));
  aWebStickyTitle = make("aWebStickyTitle", QStringLiteral("Set StickyLabel"), QStringLiteral("Set persistent label"));
  aWebStickyTitleClear = make("aWebStickyTitleClear", QStringLiteral("Clear StickyLabel"), QStringLiteral("Make label normal"));
  aAutorefreshPause = make("aAutorefreshPause", QStringLiteral("Pause all autorefresh"));
  aAutorefreshPause->setCheckable(true);
  aToolsXray = make("aToolsXray", QStringLiteral("X-Ray"), QLatin1String(kMissingXRay));
  aToolsXray->setEnabled(false);
  // The reason is kept in a property of the action as well as in its hint; the default browser
  // actions below do the same.
  aToolsXray->setProperty("Unavailable", QLatin1String(kMissingXRay));
  aTop10 = make("aTop10", QStringLiteral("top features"), QStringLiteral("Learn Velmorant top features and see App Flash in action"));
  aHelpOnlineContext = make("aHelpOnlineContext", QStringLiteral("&Help"), QStringLiteral("Open online help page"));
  aToolsSB = make("aToolsSB", QStringLiteral("Search Builder"), QStringLiteral("Search Builder"));
  aToolsSB->setVisible(false);
  aPagesTreeActivate = make("aPagesTreeActivate", QStringLiteral("Activate"), QStringLiteral("Activate selected page"));
  aPagesTreeClose = make("aPagesTreeClose", QStringLiteral("Close"), QStringLiteral("Close selected page"));
  aToolsCookiesDelete = make("aToolsCookiesDelete", QStringLiteral("Clear cookies"));
  aToolsHistoryDelete = make("aToolsHistoryDelete", QStringLiteral("Clear history"));
  aToolsCacheDelete = make("aToolsCacheDelete", QStringLiteral("Clear cache"));
  aToolsCacheClearAll = make("aToolsCacheClearAll", QStringLiteral("Clear all"), QStringLiteral("Clear all IE data"));
  aStatusError = make("aStatusError", QStringLiteral("aStatusError"));
  // The sibling programs' actions belong to the data module already.
  aExtPlovercrest = dm->aExtPlovercrest;
  aExtKeensight = dm->aExtKeensight;

  // Asks the member at each trigger instead of keeping the pointer, because the list can change
  // while the actions stay.
  auto pages = [this] { return Pages(); };
  on(aDefaultBrowser, [this] { aDefaultBrowserExecute(); });
  on(aDefaultBrowserIE, [this] { aDefaultBrowserIEExecute(); });
  on(aDefaultBrowserFlag, [this] { aDefaultBrowserFlagExecute(); });
  on(aWebMark, [pages] {
    if (TjuTabList* l = pages()) l->SetMarked(l->ActiveId, true);
  });
  on(aWebUnmark, [pages] {
    if (TjuTabList* l = pages()) l->SetMarked(l->ActiveId, false);
  });
  on(aWebMarkInvert, [pages] {
    if (TjuTabList* l = pages()) velm::InvertMarking(*l);
  });
  on(aWebLock, [pages] {
    if (TjuTabList* l = pages()) l->SetLocked(l->ActiveId, true);
  });
  on(aWebUnlock, [pages] {
    if (TjuTabList* l = pages()) l->SetLocked(l->ActiveId, false);
  });
  on(aWebStickyTitle, [this] { aWebStickyTitleExecute(); });
  on(aWebStickyTitleClear, [pages] {
    if (TjuTabList* l = pages())
      if (TjuTab* page = l->ActivePage()) page->SetStickyTitle(false);
  });
  on(aAutorefreshPause, [this] {
    // The data module's flag decides. Qt has already flipped the mark, and setting it from the
    // flag brings the two together again. setChecked does not emit triggered, so the handler is
    // not called again.
    dm_->SetAutorefreshPaused(!dm_->AutorefreshPaused);
    aAutorefreshPause->setChecked(dm_->AutorefreshPaused);
  });
  on(aTop10, [] {
    NavigatePage(QLatin1String(velm::kMakerSiteUrl) + QStringLiteral("z.dll?m=features&m2=help_topfeatures"), -1,
                 0, velm::kPageOrdinary, -1, true, 0);
  });
  on(aHelpOnlineContext, [] {
    NavigatePage(QLatin1String(velm::kMakerSiteUrl) + QStringLiteral("help/"), -1, 0, velm::kPageOrdinary, -1,
                 false, 0);
  });
  on(aToolsSB, [] {
    if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, QStringLiteral("Under construction"));
  });
  on(aStatusError, [] {
    if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, QStringLiteral("errors"));
  });
  on(aPagesTreeActivate, [this] { aPagesTreeActivateExecute(); });
  on(aPagesTreeClose, [this] { aPagesTreeCloseExecute(); });
  // The data module may have no such action. The program path is read at the click, so a later
  // change of it counts.
  if (aExtPlovercrest) on(aExtPlovercrest, [this] { aExtExecute(dm_->PlovermedeExe); });
  if (aExtKeensight) on(aExtKeensight, [this] { aExtExecute(dm_->KeensightExe); });
  on(aToolsCookiesDelete, [this] { aToolsCookiesDeleteExecute(); });
  on(aToolsHistoryDelete, [this] { aToolsHistoryDeleteExecute(); });
  on(aToolsCacheDelete, [this] { aToolsCacheDeleteExecute(); });
  on(aToolsCacheClearAll, [this] { aToolsCacheClearAllExecute(); });

  // Without the desktop tools the three default browser actions are disabled; CheckDefaultBrowser
  // gives up on the same test.
  if (!velm::Registration().Desktop.ToolsPresent())
    for (QAction* a : {aDefaultBrowser, aDefaultBrowserIE, aDefaultBrowserFlag}) {
      a->setEnabled(false);
      a->setStatusTip(QLatin1String(kMissingXdg));
      a->setProperty("Unavailable", QLatin1String(kMissingXdg));
    }
  // One tick a second makes the pages' Autorefresh values seconds. The timer keeps running during
  // a pause, since AutorefreshTick handles that itself.
  timerAutorefresh.setInterval(1000);
  connect(&timerAutorefresh, &QTimer::timeout, this, [this] { velm::Guard(__LINE__, kLogTag, [this] { timerAutorefreshTimer(); }); });
  timerAutorefresh.start();
}

TKestrovaBrowser::~TKestrovaBrowser() {
  // Files are still listed here when their program has not ended yet; this is their last chance to
  // be removed.
  for (const QString& file : HandOverFiles) QFile::remove(file);
  // Other code tests this pointer before use, so it must not keep pointing at a deleted object.
  if (dmKestrovaBrowser == this) dmKestrovaBrowser = nullptr;
}

// True means the page is locked and the user has been told, so the caller just stops. The page
// list's host shows the message if there is one, otherwise the main window. Without a page list
// nothing counts as locked.
bool TKestrovaBrowser::CheckPageLocked(int pageId) {
  TjuTabList* list = Pages();
  if (!list || !list->GetLocked(pageId)) return false;
  if (velm::PageHost* host = list->Host()) host->ShowPageLocked(pageId);
  else if (frmMain)
    frmMain->UseDialogs().ShowMessage(frmMain, QString::fromLatin1(velm::kPageLockedMessage));
  return true;
}

void TKestrovaBrowser::timerAutorefreshTimer() {
  TjuTabList* list = Pages();
  if (!list) return;
  velm::AutorefreshTick(*list, dm_->AutorefreshPaused, [list](int id) {
    velm::web::WebBrowser* browser = list->BrowserById(id);
    // False keeps the counter, so a page without a browser is looked at again on the next tick.
    if (!browser) return false;
    // A failed reload counts as done: the page waits a full interval instead of failing every
    // second, and the other pages still get their turn.
    try {
      browser->Refresh2(velm::web::REFRESH_COMPLETELY);
    } catch (const std::exception&) {
    }
    return true;
  });
}

// ---- Default browser ---------------------------------------------------------------------

namespace {

// The first three are URL schemes, the last is a file type; RegisterDefaultBrowser picks the
// registration call by that difference.
const QStringList& DefaultBrowserClasses() {
  static const QStringList classes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                      QStringLiteral("InternetShortcut")};
  return classes;
}

// Every class is done even after a failure; the failures are kept for the message.
bool RegisterDefaultBrowser(bool on, QStringList* failures) {
  bool ok = true;
  for (const QString& id : DefaultBrowserClasses()) {
    const bool done = id == QLatin1String("InternetShortcut") ? velm::RegisterFileType(id, on)
                                                              : velm::RegisterProtocol(id, on);
    // The failure text is fetched before the next class is tried, so each failed class adds its
    // own entry.
    if (!done) failures->append(velm::LastRegistrationFailure());
    ok = ok && done;
  }
  return ok;
}

}  // namespace

// Sets the check mark from the desktop's state and, if the setting allows it, offers to register.
// One missing class out of the four is enough to count as not being the default browser.
void TKestrovaBrowser::CheckDefaultBrowser() {
  if (!velm::Registration().Desktop.ToolsPresent()) return;
  bool all = true;
  for (const QString& id : DefaultBrowserClasses())
    if (!velm::IsProtocolRegistered(id)) {
      all = false;
      break;
    }
  if (all) {
    aDefaultBrowserFlag->setChecked(true);
    return;
  }
  aDefaultBrowserFlag->setChecked(false);
  if (!dm_->check_def_browser) return;
  const QString product = dm_->ProductTitle.isEmpty() ? QStringLiteral("Velmorant") : dm_->ProductTitle;
  const QString text = u'"' + product +
                       QStringLiteral("\" is not selected as your current default browser. We highly recommend that you "
                                      "make it so. You can always change this setting from within ") +
                       product + QStringLiteral(". Make ") + product + QStringLiteral(" my default browser?");
  bool dontAsk = false;
  const bool yes = AskDefaultBrowser(text, &dontAsk);
  // Changes the setting for the running program; the registry write below keeps it for later
  // starts. When the box is not ticked, nothing is written.
  dm_->check_def_browser = !dontAsk;
  if (dontAsk) {
    // A failed write is logged and goes no further, because the user's answer must still be
    // carried out below.
    try {
      TRegistry reg;
      if (reg.OpenKey(QLatin1Char('\\') + velm::SettingsBaseKey(), true))
        reg.WriteString(QStringLiteral("check_def_browser"), QStringLiteral("0"));
    } catch (const std::exception& e) {
      dm_->WriteLog(velm::HandlerLogMessage(7139, kLogTag, e));
    }
  }
  // The answer and the tick box are independent: Yes together with "don't ask" registers and also
  // silences later questions.
  if (yes) RegisterBrowserHandlers();
}

// The check mark shows the outcome (after a failure, what the test finds).
bool TKestrovaBrowser::RegisterBrowserHandlers() {
  QStringList failures;
  if (RegisterDefaultBrowser(true, &failures)) {
    aDefaultBrowserFlag->setChecked(true);
    return true;
  }
  // After a partial failure http alone decides the mark. If http was registered and https failed,
  // the mark is set and the message gives the https failure.
  aDefaultBrowserFlag->setChecked(velm::IsProtocolRegistered(QStringLiteral("http")));
  ShowFailure(QStringLiteral("Velmorant could not be made the default browser:\n") + failures.join(u'\n'));
  return false;
}

// The counterpart of RegisterBrowserHandlers: the same classes with `on` false. If http is still
// registered after a failure, the mark stays set.
bool TKestrovaBrowser::RestoreBrowserHandlers() {
  QStringList failures;
  if (RegisterDefaultBrowser(false, &failures)) {
    aDefaultBrowserFlag->setChecked(false);
    return true;
  }
  aDefaultBrowserFlag->setChecked(velm::IsProtocolRegistered(QStringLiteral("http")));
  ShowFailure(QStringLiteral("The previous default browser could not be restored:\n") + failures.join(u'\n'));
  return false;
}

// Works as a switch: registers when http is not ours, otherwise gives the handlers back. The mark
// set first is provisional, since both methods set it again from their outcome.
void TKestrovaBrowser::aDefaultBrowserExecute() {
  aDefaultBrowserFlag->setChecked(true);
  if (!velm::IsProtocolRegistered(QStringLiteral("http"))) RegisterBrowserHandlers();
  else RestoreBrowserHandlers();
}

// Has the same effect as unchecking the flag: whatever handlers were there before come back, and
// no particular browser is chosen.
void TKestrovaBrowser::aDefaultBrowserIEExecute() {
  aDefaultBrowserFlag->setChecked(false);
  RestoreBrowserHandlers();
}

// The check mark is the truth: checked registers, unchecked gives the handlers back.
void TKestrovaBrowser::aDefaultBrowserFlagExecute() {
  if (aDefaultBrowserFlag->isChecked()) {
    aDefaultBrowserFlag->setChecked(true);
    RegisterBrowserHandlers();
  } else {
    aDefaultBrowserIEExecute();
  }
}

// ---- Pages -----------------------------------------------------------------------------------

void TKestrovaBrowser::aWebStickyTitleExecute() {
  TjuTabList* list = Pages();
  TjuTab* page = list ? list->ActivePage() : nullptr;
  if (!page) return;
  QString text = page->Title;
  // The box opens with the current title. Cancel returns before the first change, so an existing
  // label survives; an empty text that is confirmed is used as the label.
  if (!AskText(QStringLiteral("StickyLabel"), QStringLiteral("StickyLabel value:"), &text)) return;
  // The order matters: the old label is released, the new title set, and only then is the title
  // made persistent.
  page->SetStickyTitle(false);
  page->SetPageTitle(text);
  page->SetStickyTitle(true);
}

void TKestrovaBrowser::aPagesTreeActivateExecute() {
  TjuTabList* list = Pages();
  // Page id 0 means nothing is selected, so no lookup is made for it.
  const int id = SelectedTreePage();
  TjuTab* page = list && id ? list->PageById(id) : nullptr;
  if (!page || !page->Browser) return;
  // A page in a pop-up window has its own top-level window, which is restored and brought forward.
  // The page list's active page is left alone here.
  if (page->InPopupWindow) {
    if (QWidget* window = page->Browser->window()) {
      window->showNormal();
      window->raise();
      window->activateWindow();
    }
    return;
  }
  // The tab control and the page list each keep their own active page, so both are told.
  if (frmMain && page->Sheet) frmMain->PageControl->SetActivePage(page->Sheet);
  list->SetActivePage(id);
}

void TKestrovaBrowser::aPagesTreeCloseExecute() {
  TjuTabList* list = Pages();
  const int id = SelectedTreePage();
  TjuTab* page = list && id ? list->PageById(id) : nullptr;
  if (!page || !page->Browser) return;
  // A pop-up page is closed through its window; the tab handling below applies to pages with a
  // sheet in the main window.
  if (page->InPopupWindow) {
    if (QWidget* window = page->Browser->window()) window->close();
    return;
  }
  if (!page->Sheet || !frmMain) return;
  velm::SpiderPort* spider = velm::spiderPort.Get();
  // Without an installed spider no page counts as loading for it.
  const bool spiderPage = spider && spider->LoadingForSpider(id);
  // A locked page is refused with a message from CheckPageLocked, a page in use by the spider
  // without one.
  if (CheckPageLocked(id) || spiderPage) return;
  TqenPageControl* pc = frmMain->PageControl;
  // Of four sheets, index 3 equals 4 - 1 and is the last; the search below then gets false as its
  // second argument, and true for indexes 0 to 2.
  const bool last = page->Sheet->PageIndex() == pc->PageCount() - 1;
  // The successor is chosen before the close, while the sheet still has its place in the row. The
  // search starts from the active sheet, which need not be the one being closed.
  TqenTabSheet* next = pc->FindNextPage(pc->ActivePage(), !last, true);
  frmMain->ClosePage(id);
  // The chosen sheet's page becomes the active page at once.
  if (next && next != page->Sheet && next->PageIndex() >= 0) {
    pc->SetActivePage(next);
    for (TjuTab* p : list->Items)
      if (p->Sheet == next) list->SetActivePage(p->Id);
  }
  frmMain->UpdateActions();
}

// ---- Sibling programs --------------------------------------------------------------------------

QString TKestrovaBrowser::WriteHandOverFile(const QString& text) {
  // Private (0600) and unguessable, made atomically; removed when the
  // program it was given to ends, or at exit.
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velmorant_XXXXXX.txt"));
  // The QTemporaryFile object ends with this method, but the file has to stay for the other
  // program to read.
  file.setAutoRemove(false);
  // An empty path is the sign of failure, here and after a failed write; no file is left behind
  // then.
  if (!file.open()) return {};
  const QString path = file.fileName();
  file.close();
  if (!velm::WriteTextLines(path, text)) {
    QFile::remove(path);
    return {};
  }
  // Listed only once it is fully written, so the destructor can remove it if the other program is
  // still running at exit.
  HandOverFiles << path;
  return path;
}

void TKestrovaBrowser::aExtExecute(const QString& program) {
  // Checked first, so that no file is written when there is no program to read it.
  if (program.isEmpty()) return;
  const QString path = WriteHandOverFile(SelectedText());
  if (path.isEmpty()) return;
  // The path is captured by value, because the callback runs after this method has returned. It
  // also runs when the program cannot be started, so the file is removed in that case too.
  Start(program, {QStringLiteral("-file=") + path}, [this, path] {
    QFile::remove(path);
    HandOverFiles.removeAll(path);
  });
}

// ---- Clearing ------------------------------------------------------------------------------------

void TKestrovaBrowser::aToolsCookiesDeleteExecute() {
  // While no web layer is installed in the port, the command does nothing; the history and cache
  // commands test it the same way.
  if (velm::BrowserDataPort* web = velm::browserDataPort.Get()) web->ClearCookies();
}

void TKestrovaBrowser::aToolsHistoryDeleteExecute() {
  // The web layer's history is cleared whoever is signed in; the stored rows are deleted only for
  // a user id above 0.
  if (velm::BrowserDataPort* web = velm::browserDataPort.Get()) web->ClearHistory();
  // The user's own rows only.
  if (dm_->UserId > 0) dm_->DeleteHistoryOf(dm_->UserId);
}

void TKestrovaBrowser::aToolsCacheDeleteExecute() {
  if (velm::BrowserDataPort* web = velm::browserDataPort.Get()) web->ClearCache();
}

void TKestrovaBrowser::aToolsCacheClearAllExecute() {
  // Calls the three handlers directly, so they share one Guard. An exception in one of them skips
  // those after it.
  aToolsCookiesDeleteExecute();
  aToolsHistoryDeleteExecute();
  aToolsCacheDeleteExecute();
}

namespace velm::shell {

// Can be called repeatedly, as the providers do before each use. Without a data module the pointer
// stays null, so callers still have to test it.
void CreateBrowserCommands() {
  if (!dmKestrovaBrowser && dmKestrova) dmKestrovaBrowser = new TKestrovaBrowser(dmKestrova);
}

}  // namespace velm::shell
