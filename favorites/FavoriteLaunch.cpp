/*
 * Opens a stored favourite: a link goes to a browser page with its title, options, colour and
 * refresh interval, while a folder opens the links directly inside it. A link with automatic
 * log-in first loads its log-in page, waits for it, fills the form and then moves on to the page
 * after it. LaunchFavorite and LaunchFavoriteFolder call each other, so links stored under a link
 * open as its child pages. The waits run nested event loops, during which a page can close or the
 * program can begin to quit; browsers are therefore held in QPointer and tested again after each
 * wait.
 */
#include "favorites/FavoriteLaunch.h"

#include "favorites/FavoritesStore.h"
#include "favorites/FormReplay.h"
#include "platform/web/WebBrowser.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <set>

namespace velm::favorites {

namespace {

using web::WebBrowser;

// True for a missing column as well as an empty one; callers then leave the current setting alone,
// which a stored false would switch off.
bool Null(const QVariantMap& row, const char* field) {
  const QVariant v = row.value(QLatin1String(field));
  return !v.isValid() || v.isNull();
}
bool Flag(const QVariantMap& row, const char* field) { return row.value(QLatin1String(field)).toBool(); }
int Int(const QVariantMap& row, const char* field) { return row.value(QLatin1String(field)).toInt(); }

void SetOption(int& options, int flag, bool on) {
  if (on) options |= flag;
  else options &= ~flag;
}

bool ProgramClosing() { return frmMain && frmMain->Closing; }

}  // namespace

// Polls until the page is ready, testing for a vanished browser before touching it. Readiness is
// tested before the budget, so a page that completes at the last tick still counts: with ticks = 3
// and tickMs = 100 there are four checks, at about 0, 100, 200 and 300 ms, and then TimedOut. With
// ticks = 0 it checks once.
WaitResult WaitForPage(WebBrowser* browser, const WaitBudget& budget) {
  QPointer<WebBrowser> b(browser);
  const std::function<bool()> closing = budget.closing ? budget.closing : std::function<bool()>(ProgramClosing);
  for (int tick = 0;; ++tick) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!b) return WaitResult::Gone;
    if (closing()) return WaitResult::Closing;
    if (!b->Busy() && b->ReadyState() >= web::READYSTATE_COMPLETE) return WaitResult::Complete;
    if (tick >= budget.ticks) return WaitResult::TimedOut;
    // A pause that keeps the program running: events are served meanwhile.
    QEventLoop pause;
    QTimer::singleShot(budget.tickMs, &pause, &QEventLoop::quit);
    pause.exec();
  }
}

// Create the watch before starting the navigation, or signals sent meanwhile are missed. The flags
// are never reset here, so each navigation needs a new watch. The lambdas hold this, hence the
// disconnect in the destructor.
NavigationWatch::NavigationWatch(WebBrowser* browser) {
  if (!browser) return;
  connections_ << QObject::connect(browser, &WebBrowser::DownloadBegin, browser, [this](WebBrowser*) { began = true; });
  // Frames inside the page also complete; the top document alone ends the navigation.
  connections_ << QObject::connect(browser, &WebBrowser::DocumentComplete, browser,
                                   [this](WebBrowser*, const QString&, bool top) { finished = finished || top; });
  // A failed load counts as finished, so the wait for a start does not run its full length.
  connections_ << QObject::connect(browser, &WebBrowser::NavigateError, browser,
                                   [this](WebBrowser*, web::NavigateErrorArgs*) { finished = true; });
}

NavigationWatch::~NavigationWatch() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

// Waits first for the navigation to start, then for the page to be ready. Without the first step,
// a browser still showing the old, complete page would pass at once. The start gets about five
// seconds at most: tickMs = 100 gives 5000 / 100 = 50 ticks, fewer if the budget is smaller. A
// start that never comes is no failure; WaitForPage then decides with the full budget.
WaitResult WaitForNavigation(WebBrowser* browser, const NavigationWatch& watch, const WaitBudget& budget) {
  QPointer<WebBrowser> b(browser);
  const std::function<bool()> closing = budget.closing ? budget.closing : std::function<bool()>(ProgramClosing);
  const int ticks = std::min(budget.ticks, std::max(1, 5000 / std::max(1, budget.tickMs)));
  for (int tick = 0; tick <= ticks && b && !watch.began && !watch.finished && !b->Busy(); ++tick) {
    if (closing()) return WaitResult::Closing;
    QEventLoop pause;
    QTimer::singleShot(budget.tickMs, &pause, &QEventLoop::quit);
    pause.exec();
  }
  if (!b) return WaitResult::Gone;
  return WaitForPage(b, budget);
}

// Works on the browser's present options, so fields left empty keep what is already set.
// LaunchFavorite calls it before navigating, so the load begins with these options.
void ApplyPageOptions(const QVariantMap& row, TjuTab* page, WebBrowser* browser) {
  if (browser) {
    int options = browser->DownloadOptions();
    if (!Null(row, "GRAPHICS")) SetOption(options, web::DLCTL_DLIMAGES, Flag(row, "GRAPHICS"));
    // 0 leaves both options alone. Otherwise value minus 1 is a pair of bits, sounds then videos:
    // 1 turns both off, 2 gives sounds only, 3 videos only, 4 both.
    if (const int media = Int(row, "MULTIMEDIA"); media != 0) {
      SetOption(options, web::DLCTL_BGSOUNDS, ((media - 1) & 1) != 0);
      SetOption(options, web::DLCTL_VIDEOS, ((media - 1) & 2) != 0);
    }
    const std::pair<const char*, int> flags[] = {{"NO_RUNACTIVEXCTLS", web::DLCTL_NO_RUNACTIVEXCTLS},
                                                 {"NO_DLACTIVEXCTLS", web::DLCTL_NO_DLACTIVEXCTLS},
                                                 {"NO_SCRIPTS", web::DLCTL_NO_SCRIPTS},
                                                 {"NO_JAVA", web::DLCTL_NO_JAVA},
                                                 {"SILENT", web::DLCTL_SILENT},
                                                 {"NO_CACHE", web::DLCTL_PRAGMA_NO_CACHE}};
    for (const auto& [field, flag] : flags)
      if (!Null(row, field)) SetOption(options, flag, Flag(row, field));
    browser->setDownloadOptions(options);
  }
  if (page) {
    if (!Null(row, "SCRIPT_ERROR_DIALOG")) page->ScriptErrorDialog = Flag(row, "SCRIPT_ERROR_DIALOG");
    if (Int(row, "POPUPS") > 0) page->PopupMode = Int(row, "POPUPS");
  }
}

FavoriteLauncher::FavoriteLauncher(TdmKestrova* dm, FavoritesStore* store)
    : dm_(dm), store_(store), data_(dm->AdsConnection1) {}

FavoriteLauncher::~FavoriteLauncher() = default;

void FavoriteLauncher::Log(int line, const std::exception& e) {
  if (dm_) dm_->WriteLog(HandlerLogMessage(line, kLogTagTdmKestrova, e));
}

void FavoriteLauncher::Say(const QString& text) {
  if (Message) Message(text);
  else if (frmMain) frmMain->UseDialogs().ShowMessage(frmMain, text);
}

int FavoriteLauncher::LinkIconIndex(int dbid) {
  if (dbid < 1) return -1;
  return FavoriteIcon ? FavoriteIcon(dbid) : -1;
}

// A parent page forces a new child page. NEWPAGE counts only when the caller passes a negative
// page, that is, has not chosen one. Whatever is still 0 or below becomes the active page, so page
// = -1 without NEWPAGE reuses the active one.
int FavoriteLauncher::OpenPage(int page, int parentPage, const QVariantMap& row) {
  if (parentPage > 0 || (page < 0 && Flag(row, "NEWPAGE")))
    page = frmMain ? frmMain->NewPage(false, true, 0, std::max(parentPage, 0), false) : 0;
  if (page <= 0 && TabList) page = TabList->ActiveId;
  return page;
}

// Called with the id NavigatePage returned, which can differ from the page asked for. A stored
// colour of 0 is applied; only an empty field is skipped.
void FavoriteLauncher::ApplyColorAndRefresh(int page, const QVariantMap& row) {
  if (!TabList) return;
  if (!Null(row, "COLOR")) TabList->SetColor(page, Int(row, "COLOR"));
  if (Int(row, "AUTO_REFRESH") > 0) TabList->SetAutorefresh(page, Int(row, "AUTO_REFRESH"));
}

void FavoriteLauncher::LaunchFavorite(int item, int page, int parentPage, int flags) {
  // A tree node's data is the favourite's DBID; callers without a node pass it negated.
  const int dbid = item < 0 ? -item : item;
  if (dbid == 0) return;
  QVariantMap row = store_->ItemInfo(dbid);
  if (row.isEmpty()) return;  // no such item, or one the user may not see
  if (Flag(row, "IS_FOLDER")) {
    LaunchFavoriteFolder(dbid, parentPage);
    return;
  }
  const QString url = row.value(QStringLiteral("URL")).toString().trimmed();
  page = OpenPage(page, parentPage, row);
  if (!TabList) return;
  WebBrowser* browser = TabList->BrowserById(page);
  if (TjuTab* tab = browser ? TabList->PageById(browser->Tag) : TabList->PageById(page)) {
    // Cleared before the new title is set, so a reused page does not stay sticky from the
    // favourite it showed before.
    tab->SetStickyTitle(false);
    tab->SetPageTitle(row.value(QStringLiteral("TITLE")).toString());
    if (Flag(row, "STICKY_TITLE")) tab->SetStickyTitle(true);
  }
  try {
    ApplyPageOptions(row, TabList->PageById(page), browser);
    if (!Flag(row, "LOGIN")) {
      page = NavigatePage(url, page, 0, velm::kPageFavorite, LinkIconIndex(dbid), false, dbid);
      ApplyColorAndRefresh(page, row);
    } else if (!LogIn(dbid, page, url, row)) {
      // A log-in that was stopped records no visit and opens no children; an exception, by
      // contrast, is logged and both still happen.
      return;
    }
  } catch (const std::exception& e) {
    Log(4513, e);
  }
  RecordVisit(dbid);
  if (flags) LaunchFavoriteFolder(dbid, page);
}

// False means the launch must stop. `page` is updated to wherever the navigation ended up, and the
// caller opens child links under it.
bool FavoriteLauncher::LogIn(int dbid, int& page, const QString& url, const QVariantMap& row) {
  LoginRow login = data_.Login(dbid);
  if (!login.exists || !login.formIndex.isValid()) {
    // No log-in data: the page after log-in opens as a plain page.
    if (!url.isEmpty()) page = NavigatePage(url, page, 0, velm::kPageOrdinary, -1, false, 0);
    return true;
  }
  std::optional<LearnedForm> form;
  if (login.method == kMethodLearnedForm) form = data_.LearnedFormOf(dbid);
  SmartLogin smart(&data_);
  smart.Ask = [this, dbid](QList<SmartQuestion>& questions) { return AskSmart && AskSmart(dbid, questions); };
  smart.Message = [this](const QString& text) { Say(text); };
  smart.Log = [this](const QString& line) {
    if (dm_) dm_->WriteLog(line);
  };
  // Runs before any navigation, so a refusal here leaves the page's content as it was.
  if (!smart.FillSmartLogin(dm_ ? dm_->UserId : 0, dbid, login, form)) return false;

  QPointer<WebBrowser> browser = TabList ? TabList->BrowserById(page) : nullptr;
  std::optional<NavigationWatch> loading;
  loading.emplace(browser);
  page = NavigatePage(login.startUrl, page, 0, velm::kPageFavorite, LinkIconIndex(dbid), false, dbid);
  ApplyColorAndRefresh(page, row);
  // The log-in page opened in another browser than the one being watched, so no form is filled,
  // yet the launch counts as done.
  if (!browser || browser != TabList->BrowserById(page)) return true;
  // A time-out does not stop the log-in: the form is tried on whatever has loaded by then.
  if (WaitForNavigation(browser, *loading, Budget) == WaitResult::Closing || !browser) return false;

  // A click hands the navigation to the engine, which may start it a moment
  // later: the second wait begins once it has started.
  loading.emplace(browser);
  FillOutcome outcome;
  // Must exist before the form is filled and live through the second wait, since its refused
  // address is read only after that.
  SubmitGuard guard(browser, login.startUrl);
  try {
    const web::Document document = browser->refreshDocument();
    outcome = login.method == kMethodLearnedForm
                  ? (form ? ReplayLearnedForm(*form, document, login.startUrl) : FillOutcome{})
                  : FillFormByNames(login, document, login.startUrl);
  } catch (const std::exception& e) {
    Log(login.method == kMethodLearnedForm ? 5047 : 4490, e);
  }
  if (outcome.kind == FillOutcome::FormIndexOutOfRange) {
    Say(QString::fromLatin1(kMsgIncorrectFormIndex));
    return false;
  }
  if (outcome.kind == FillOutcome::ForeignSite) {
    Say(ForeignSiteMessage(outcome.documentUrl, login.startUrl));
    return false;
  }
  if (outcome.kind == FillOutcome::ForeignTarget) {
    Say(ForeignTargetMessage(outcome.targetUrl, login.startUrl));
    return false;
  }
  if (!browser) return false;
  // Without a click no navigation is expected, so waiting for one to start would only cost time.
  const WaitResult second = outcome.clicked ? WaitForNavigation(browser, *loading, Budget) : WaitForPage(browser, Budget);
  if (!guard.refusedUrl().isEmpty()) {
    Say(ForeignTargetMessage(guard.refusedUrl(), login.startUrl, true));
    return false;
  }
  // A time-out still goes on to the page after log-in.
  if (second == WaitResult::Closing || second == WaitResult::Gone) return false;
  if (!url.isEmpty()) page = NavigatePage(url, page, 0, velm::kPageOrdinary, -1, false, 0);
  return true;
}

void FavoriteLauncher::RecordVisit(int dbid) {
  store_->RecordVisit(dbid, dm_ ? dm_->UserId : 0, dm_ ? dm_->Now() : QDateTime::currentDateTime());
}

void FavoriteLauncher::LaunchFavoriteFolder(int folder, int parentPage) {
  if (!store_->Exists(folder)) return;
  // Links stored under links open their own children: a damaged chain of
  // parents must not open pages without end.
  if (depth_ >= kMaxChildDepth) return;
  ++depth_;
  // Lowers the depth on every way out, exceptions included.
  struct Leave {
    int& d;
    ~Leave() { --d; }
  } leave{depth_};
  std::vector<int> links;
  std::set<int> seen;
  for (const FavoriteLevelRow& r : store_->SubItems(folder, false)) {
    // Subfolders are not opened; a row whose folder field is empty counts as a link.
    if (r.isFolder.isValid() && r.isFolder.toBool()) continue;
    if (r.dbid > 0 && seen.insert(r.dbid).second) links.push_back(r.dbid);
  }
  bool first = true;
  for (int dbid : links) {
    int page = 0;
    // With tab_use_current on and no parent, three links open as one in the active page and two in
    // new pages. Under a parent, page stays 0 and OpenPage creates the child page.
    if (first && dm_ && dm_->tab_use_current) page = 0;
    else if (parentPage == 0) page = frmMain ? frmMain->OpenInNewPage(0) : 0;
    first = false;
    LaunchFavorite(-dbid, page, parentPage, 1);
  }
}

}  // namespace velm::favorites
