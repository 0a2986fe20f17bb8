/*
 * Runs the spider from the main window: its actions start and stop runs, and the pages examined
 * become rows of a result list. A run goes through BeginRun and ends in EndRun, which keep the run
 * state and the buttons in step. A crawl is led by crawl_, which calls back here to open, examine
 * and close pages, while ListenTo passes it the browsers' events; the run over open pages steps by
 * timer instead. Both read a page with PageText and store it with HarvestPage. A page can be
 * closed while it is being read, so browser pointers are checked again afterwards.
 */
#include "research/Superspiderdm.h"

#include "components/Qenpagecontrol.h"
#include "pagetools/KestdmCapture.h"
#include "pagetools/KestdmEmailExclusions.h"
#include "pagetools/KestdmLaunch.h"
#include "pagetools/KestdmLinks.h"
#include "pagetools/Maindm.h"
#include "platform/core/Guard.h"
#include "platform/web/Dom.h"
#include "platform/web/WebBrowser.h"
#include "research/Popupmemofrm.h"
#include "research/ResearchPorts.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "store/Xmlu.h"

#include <QAction>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

TdmSpider* dmSpider = nullptr;

using namespace velm::research;
using velm::Guard;
using velm::web::Document;
using velm::web::WebBrowser;

namespace {

constexpr const char* kTag = velm::kLogTagDmSpider;

// A result list as the harvesters fill it: once its tab is deleted, the rows
// of the run that was filling it go nowhere.
class ListSink : public ResultSink {
 public:
  ListSink(TdmSpider& spider, QTreeWidget* list) : spider_(spider), list_(list) {}
  void AddResultRow(const ResultRow& row) override {
    if (list_) spider_.AddResultRow(list_, row);
  }

 private:
  TdmSpider& spider_;
  // Turns null by itself when the list widget is destroyed, which the test in AddResultRow relies
  // on.
  QPointer<QTreeWidget> list_;
};

bool Ticked(QCheckBox* box) { return box && box->isChecked(); }

}  // namespace

TdmSpider::TdmSpider(TdmKestrova* dm) : QObject(dm), dm_(dm), crawl_(new SpiderCrawl(*this, this)) {
  setObjectName(QStringLiteral("dmSpider"));
  dmSpider = this;
  ShowMessage = [this](const QString& text) { dm_->UseDialogs().ShowMessage(frmMain, text); };
  // Shown without waiting: the box is not modal, the call returns at once, and the box deletes
  // itself when closed.
  ShowNotice = [](const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Velmorant"), text, QMessageBox::Ok, frmMain);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
  };
  InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
    return dm_->UseDialogs().InputQuery(frmMain, caption, prompt, &value);
  };
  ConfirmYesNo = [this](const QString& text) { return dm_->UseDialogs().ConfirmYesNo(frmMain, text); };
  ShowMemo = [](const QString& title, const QString& text) { ShowPopupMemo(frmMain, title, text); };

  // An image below 0 leaves the action without a picture. The work is moved into the connection,
  // which keeps it as long as the action lives.
  auto make = [this](const char* name, const QString& caption, const QString& hint, std::function<void()> run,
                     int image = -1) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Category", QStringLiteral("Spider"));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    if (image >= 0) velm::SetActionImageIndex(a, image);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { Guard(__LINE__, kTag, run); });
    return a;
  };
  aRun = make("aRun", QStringLiteral("Run spider"), QStringLiteral("Run spider"), [this] { aRunExecute(); }, 59);
  aStop = make("aStop", QStringLiteral("Stop"), QStringLiteral("Stop spider"), [this] { aStopExecute(); }, 5);
  aRunLikeSelected = make("aRunLikeSelected", QStringLiteral("Run spider on links *like* selected"),
                          QStringLiteral("Run custom spider on links *like* selected"),
                          [this] { aRunLikeSelectedExecute(); });
  aRunCurrent = make("aRunCurrent", QStringLiteral("One page"), QStringLiteral("Run spider on current page"),
                     [this] { aRunCurrentExecute(); }, 60);
  aRunOpened = make("aRunOpened", QStringLiteral("Open pages"), QStringLiteral("Run email spider for open pages"),
                    [this] { aRunOpenedExecute(); });
  aEmailTargets = make("aEmailTargets", QStringLiteral("Edit targets"), QStringLiteral("Edit targets list"),
                       [this] { aEmailTargetsExecute(); }, 63);
  aEditBoolean = make("aEditBoolean", QStringLiteral("Edit expression"), QStringLiteral("Edit boolean expression"),
                      [this] { aEditBooleanExecute(); }, 63);
  aEditKeensight = make("aEditKeensight", QStringLiteral("Edit"), QStringLiteral("Edit Keensight criterias"),
                        [this] { aEditKeensightExecute(); }, 63);

  aTabNew = make("aTabNew", QStringLiteral("Add new page"), QStringLiteral("Add new page"),
                 [this] { aTabNewExecute(); }, 29);
  aTabDelete = make("aTabDelete", QStringLiteral("Delete current page"), QStringLiteral("Delete current page"),
                    [this] { aTabDeleteExecute(); }, 7);
  aTabRename = make("aTabRename", QStringLiteral("Rename"), QStringLiteral("Rename current tab"),
                    [this] { aTabRenameExecute(); }, 63);
  aTabClear = make("aTabClear", QStringLiteral("Clear text area"), QStringLiteral("Clear current text area"),
                   [this] { aTabClearExecute(); }, 64);
  aPopupMemoAll = make("aPopupMemoAll", QStringLiteral("Get all"), QStringLiteral("Show popup memo with all info"),
                       [this] { aPopupMemoExecute(MemoKind::All); }, 66);
  aPopupMemoEmails = make("aPopupMemoEmails", QStringLiteral("Get emails"),
                          QStringLiteral("Show popup memo with emails"), [this] { aPopupMemoExecute(MemoKind::Emails); });
  aPopupMemoPhones = make("aPopupMemoPhones", QStringLiteral("Get phones"),
                          QStringLiteral("Show popup memo with phones"), [this] { aPopupMemoExecute(MemoKind::Phones); });
  aPopupMemoUrls = make("aPopupMemoUrls", QStringLiteral("Get URLs"), QStringLiteral("Show popup memo with URL list"),
                        [this] { aPopupMemoExecute(MemoKind::Urls); });
  aPopupMemoDomains = make("aPopupMemoDomains", QStringLiteral("Get domains"),
                           QStringLiteral("Show popup memo with domains list"),
                           [this] { aPopupMemoExecute(MemoKind::Domains); });
  aEmailExclusions = make("aEmailExclusions", QStringLiteral("Exclusions"), QStringLiteral("Show exclusions panel"),
                          [this] { aEmailExclusionsExecute(); }, 67);
  aEmailExclusions->setCheckable(true);

  // The drop-downs of the spider bars.
  auto dropDown = [](QAction* owner, std::initializer_list<QAction*> items) {
    // The menu gets no parent and setMenu does not take it over, so the connection below deletes
    // it along with its action.
    auto* menu = new QMenu;
    menu->setObjectName(owner->objectName() + QStringLiteral("Menu"));
    for (QAction* a : items) menu->addAction(a);
    owner->setMenu(menu);
    QObject::connect(owner, &QObject::destroyed, menu, &QObject::deleteLater);
  };
  dropDown(aRun, {aRunLikeSelected});
  dropDown(aRunCurrent, {aRunOpened});
  dropDown(aPopupMemoAll, {aPopupMemoEmails, aPopupMemoPhones, aPopupMemoUrls, aPopupMemoDomains});
}

TdmSpider::~TdmSpider() {
  // Cut here, before the members go: the base class would drop them only after that.
  for (const QMetaObject::Connection& c : startPageLinks_) disconnect(c);
  if (dmSpider == this) dmSpider = nullptr;
}

// ---- Runs ----------------------------------------------------------------------------------

void TdmSpider::BeginRun(RunKind kind, QTreeWidget* list) {
  // The run's kind and list must be set before a crawl starts, because ExaminePage takes its
  // filters and its target from them. The two buttons switched off below stay off until EndRun.
  run_ = kind;
  Running = true;
  StopRequested = false;
  aRun->setEnabled(false);
  aRunOpened->setEnabled(false);
  aStop->setEnabled(true);
  quietEnd_ = false;
  resultList_ = list;
  LoadSeenLists(list);
}

void TdmSpider::EndRun(bool notice) {
  // The start page outlives the run, so its connections are cut here; otherwise the next run from
  // it would get its events twice.
  for (const QMetaObject::Connection& c : startPageLinks_) disconnect(c);
  startPageLinks_.clear();
  Running = false;
  StopRequested = true;
  run_ = RunKind::None;
  aRunOpened->setEnabled(true);
  aRun->setEnabled(true);
  // Sent after the state is reset, so a listener finds no run in progress.
  emit RunEnded();
  // StopSpider sets quietEnd_ before it stops the run, which holds back the notice even though
  // Finished asks for it.
  if (notice && !quietEnd_) Guard(__LINE__, kTag, [&] { dm_->ShowSearchComplete(); });
}

// Gives the list to fill, or null when no run may start: one is going, the settings were not
// confirmed, or there is no active list. The settings come up only if no run is going.
QTreeWidget* TdmSpider::ConfirmRunStart(const QString& busyMessage) {
  if (Running) {
    ShowMessage(busyMessage);
    return nullptr;
  }
  if (!dm_->ConfirmSpiderSettings()) return nullptr;
  return ActiveResultList();
}

void TdmSpider::aRunExecute() {
  QTreeWidget* list = ConfirmRunStart(QStringLiteral("Spider already running!"));
  TjuTabList* pages = TabList;
  WebBrowser* start = pages ? pages->ActiveBrowser() : nullptr;
  if (!list || !start) return;
  BeginRun(RunKind::Crawl, list);
  CrawlOptions options;
  options.startUrl = start->LocationURL();
  options.startPageId = pages->ActiveId;
  // The start page is level 1, so a search depth of 3 gives level 4, and a depth of 0 still gives
  // 2, the links of the start page.
  options.maxLevel = qMax(2, dm_->search_depth + 1);
  // Kept within 1 to 50: a setting of 0 becomes 1, and 200 becomes 50.
  options.parallelPages = qBound(1, dm_->parallel_threads, 50);
  // A setting of 0 or less becomes 1 second, that is 1000 ms.
  options.pageTimeoutMs = qMax(1, dm_->spider_page_timeout) * 1000;
  // The start page was not opened through OpenPage, so its events are hooked up here, before the
  // crawl may wait for them.
  ListenTo(options.startPageId);
  crawl_->Start(options);
}

void TdmSpider::aStopExecute() {
  // The flag serves the work that no crawl leads: OpenedStep and the start of a run on selected
  // links look at it. A crawl is told directly and ends through Finished.
  StopRequested = true;
  if (crawl_->Running()) crawl_->Stop();
}

void TdmSpider::StopSpider() {
  // The window closes or the user logs out: no notice over that.
  quietEnd_ = true;
  aStopExecute();
}

void TdmSpider::aRunLikeSelectedExecute() {
  QTreeWidget* list = ConfirmRunStart(QStringLiteral("Spider already running!"));
  TjuTabList* pages = TabList;
  WebBrowser* start = pages ? pages->ActiveBrowser() : nullptr;
  if (!list || !start) return;
  const int startId = pages->ActiveId;
  // Marked as running before the links are gathered, so a second start is refused while the prefix
  // question is open, and a Stop pressed then is seen at the test before the crawl.
  BeginRun(RunKind::LikeSelected, list);
  Progress(QStringLiteral("0/0"));
  QPointer<WebBrowser> guard(start);
  QStringList seeds;
  Guard(__LINE__, kTag, [&] {
    const Document document = start->HasDocument() ? start->document() : Document();
    velm::web::Selection selection;
    // Asked after the document was read, since the page may have been closed during the wait.
    if (!guard || document.isNull() || !velm::FindSelection(document, selection) ||
        selection.type() == QLatin1String("None"))
      return;
    QStringList hrefs;
    const QStringList chosen = velm::GetSelectedLinks(document, selection, &hrefs);
    if (chosen.isEmpty() || !dmKestrovaLinks) return;
    const QString prefix = dmKestrovaLinks->AskLikeUrlPrefix(chosen.first(), hrefs);
    if (prefix.isEmpty()) return;
    // Every link once, the prefix in any letter case, up to the launch limit.
    SeenList queued;
    const int limit = dm_->max_links_autolaunch;
    for (const QString& href : hrefs) {
      if (limit > 0 && seeds.size() >= limit) break;
      if (!href.startsWith(prefix, Qt::CaseInsensitive) || queued.Contains(href)) continue;
      queued.Append(href);
      seeds << href;
    }
  });
  if (frmMain) frmMain->UpdateActions();
  // The crawl has not started, so no Finished will come: the run is ended here.
  if (seeds.isEmpty() || StopRequested) {
    EndRun(true);
    return;
  }
  CrawlOptions options;
  options.startUrl = guard ? start->LocationURL() : QString();
  options.startPageId = startId;
  // Seeds enter at level 2, so a lower limit would shut them out. Their own links are not
  // followed, and the start page, already used for its links, is not examined.
  options.maxLevel = 2;
  options.parallelPages = qBound(1, dm_->parallel_threads, 50);
  options.pageTimeoutMs = qMax(1, dm_->spider_page_timeout) * 1000;
  options.examineStartPage = false;
  options.followLinks = false;
  options.seeds = seeds;
  crawl_->Start(options);
}

void TdmSpider::aRunCurrentExecute() {
  // One page is read within this call, outside the run machinery: no run state changes, and the
  // filters are not asked.
  QTreeWidget* list = ActiveResultList();
  WebBrowser* browser = TabList ? TabList->ActiveBrowser() : nullptr;
  if (!list || !browser) return;
  Guard(__LINE__, kTag, [&] {
    QString text;
    if (PageText(browser, &text, nullptr)) HarvestPage(list, browser, text);
  });
}

void TdmSpider::aRunOpenedExecute() {
  QTreeWidget* list = ConfirmRunStart(QStringLiteral("Spider already running."));
  if (!list || !frmMain) return;
  BeginRun(RunKind::Opened, list);
  // One sheet per turn of the event loop, so Stop and the window stay live.
  QTimer::singleShot(0, this, [this] { OpenedStep(0); });
}

void TdmSpider::OpenedStep(int sheetIndex) {
  // A step still waiting in the event loop when the run has ended does nothing.
  if (run_ != RunKind::Opened) return;
  // The page count is read anew at each step, as sheets can be opened or closed between turns.
  if (StopRequested || !frmMain || sheetIndex >= frmMain->PageControl->PageCount()) {
    EndRun(false);
    return;
  }
  Guard(__LINE__, kTag, [&] {
    WebBrowser* browser = TabList ? TabList->BrowserById(frmMain->SheetPageId(sheetIndex)) : nullptr;
    QString text;
    if (browser && PageText(browser, &text, nullptr)) HarvestPage(resultList_, browser, text);
  });
  QTimer::singleShot(0, this, [this, sheetIndex] { OpenedStep(sheetIndex + 1); });
}

void TdmSpider::aEmailTargetsExecute() {
  if (velm::EmailTargetsPort* targets = velm::emailTargetsPort.Get()) targets->ShowEmailTargets(frmMain);
}

void TdmSpider::aEditBooleanExecute() {
  if (velm::SearchExpressionPort* expression = velm::searchExpressionPort.Get())
    expression->ShowSearchExpressionDialog();
}

void TdmSpider::aEditKeensightExecute() {
  if (frmMain) {
    frmMain->ShowAdvancedPanel(true);
    frmMain->ShowPanelSheet(3);  // tshKeensight, node "keensight"
  }
  if (velm::KeensightCriteriaPort* criteria = velm::keensightCriteriaPort.Get()) criteria->ShowCriteriaPage();
}

bool TdmSpider::LoadingForSpider(int pageId) const { return crawl_->HoldsPage(pageId); }

// For pages closed by other hands; without it the crawl would go on counting the page as loading.
void TdmSpider::ForgetSpiderPage(int pageId) { crawl_->PageGone(pageId); }

// ---- The pages of a crawl -----------------------------------------------------------------

void TdmSpider::ListenTo(int pageId) {
  WebBrowser* browser = TabList ? TabList->BrowserById(pageId) : nullptr;
  if (!browser) return;
  // Handled on the next turn: the page's events come from inside the
  // engine's own work, where its document cannot be read.
  QList<QMetaObject::Connection> links;
  // The handlers take the page's id, not the browser, because the browser may be gone by the time
  // the delayed call runs.
  links << connect(browser, &WebBrowser::DocumentComplete, this,
                   [this, pageId](WebBrowser*, const QString&, bool topLevel) {
                     if (topLevel)
                       QTimer::singleShot(0, this, [this, pageId] { crawl_->PageLoaded(pageId); });
                   });
  links << connect(browser, &WebBrowser::NavigateError, this, [this, pageId](WebBrowser* sender, velm::web::NavigateErrorArgs* args) {
    // A page that got an answer (an error status, a refused connection, an
    // unknown host) completes with its page and is examined; only one that
    // never came fails.
    if (args->kind != velm::web::NavigateErrorKind::TimedOut) return;
    // The waiting time is copied now, while the sender is sure to exist.
    QTimer::singleShot(0, this, [this, pageId, waited = sender->NavigationTimeoutMs] {
      crawl_->PageFailed(pageId, waited);
    });
  });
  // A background page takes its connections with it when its browser is destroyed; those of the
  // start page are kept for EndRun to cut.
  if (TabList && pageId == TabList->ActiveId) startPageLinks_ << links;
}

int TdmSpider::OpenPage(const QString& url, int parentId) {
  const int id = ::NavigatePage(url, -1, parentId, velm::kPageSpider, -1, false, 0);
  if (id > 0) ListenTo(id);
  return id;
}

bool TdmSpider::PageComplete(int pageId) {
  WebBrowser* browser = TabList ? TabList->BrowserById(pageId) : nullptr;
  // A state past loaded is enough once the browser is no longer busy; it need not have reached
  // complete.
  return browser && !browser->Busy() && browser->ReadyState() > velm::web::READYSTATE_LOADED;
}

QString TdmSpider::PageLocation(int pageId) {
  WebBrowser* browser = TabList ? TabList->BrowserById(pageId) : nullptr;
  return browser ? browser->LocationURL() : QString();
}

QStringList TdmSpider::ExaminePage(int pageId, bool wantLinks) {
  QStringList links;
  WebBrowser* browser = TabList ? TabList->BrowserById(pageId) : nullptr;
  if (!browser) return links;
  QPointer<WebBrowser> guard(browser);
  Guard(__LINE__, kTag, [&] {
    QString text;
    // The links are filled in here, ahead of the filters, so a page that fails them still leads
    // the crawl onward.
    if (!PageText(browser, &text, wantLinks ? &links : nullptr) || !guard) return;
    Guard(__LINE__, kTag, [&] {
      // Keensight criteria apply to a full crawl; pages of a run on selected links face the
      // boolean expression alone.
      if (PassesFilters(text, run_ == RunKind::Crawl)) HarvestPage(resultList_, browser, text);
    });
  });
  return links;
}

void TdmSpider::ClosePage(int pageId) {
  if (!frmMain || !TabList || !TabList->PageById(pageId)) return;
  Guard(__LINE__, kTag, [&] { frmMain->ClosePage(pageId); });
}

void TdmSpider::PageDropped(const QString& url, int waitedMs) {
  // Rounded up to whole seconds and at least 1: 30000 ms gives 30, 1500 gives 2, 0 gives 1.
  const QString note = QStringLiteral("no answer within %1 s: not examined").arg(qMax(1, (waitedMs + 999) / 1000));
  // Written past the seen lists, so the address can still be harvested later in the run.
  Guard(__LINE__, kTag, [&] { AddResultRow(resultList_, ResultRow{url, url, note, velm::research::kResultUrl}); });
}

void TdmSpider::Progress(const QString& text) {
  if (frmMain && frmMain->lSpiderUrls) frmMain->lSpiderUrls->setText(text);
}

void TdmSpider::Finished() { EndRun(true); }

// ---- Examining a page ---------------------------------------------------------------------

bool TdmSpider::PageText(WebBrowser* browser, QString* text, QStringList* links) {
  // The result tells whether the document could be read, not whether it has text.
  if (!browser->HasDocument()) return false;
  QPointer<WebBrowser> guard(browser);
  const Document document = browser->document();  // waits for the engine's snapshot
  if (!guard || document.isNull()) return false;
  Guard(__LINE__, kTag, [&] { TdmMain::CollectFramesHtml(document, *text); });
  // Replaces the HTML for the later steps: filters, target name and harvest then see plain text.
  // The links below come from the document and are not affected.
  if (dm_->search_only_text) Guard(__LINE__, kTag, [&] { *text = HtmlToText(*text); });
  if (links) Guard(__LINE__, kTag, [&] { velm::GetAllLinks(document, *links); });
  return true;
}

bool TdmSpider::PassesFilters(const QString& text, bool criteria) {
  // With the first entry or none chosen no expression is asked; without a registered port the page
  // passes this test.
  if (frmMain && frmMain->cbSpiderBoolean && frmMain->cbSpiderBoolean->currentIndex() > 0) {
    velm::SearchExpressionPort* expression = velm::searchExpressionPort.Get();
    if (expression && !expression->MatchSearchExpression(text)) return false;
  }
  if (criteria && frmMain && frmMain->cbSpiderKeensight) {
    const QVariant chosen = frmMain->cbSpiderKeensight->currentData();
    // Until the keyword criteria are part of the program every page passes.
    if (chosen.isValid() && !chosen.toString().isEmpty())
      if (velm::KeensightCriteriaPort* keensight = velm::keensightCriteriaPort.Get())
        return keensight->MatchCriteria(text);
  }
  return true;
}

void TdmSpider::HarvestPage(QTreeWidget* list, WebBrowser* browser, const QString& text) {
  ListSink sink(*this, list);
  const PageHarvest page{text, browser->LocationURL(), browser->LocationName()};
  if (frmMain && Ticked(frmMain->chbSpiderEmails))
    Guard(__LINE__, kTag, [&] {
      const int target = frmMain->chbEmailsTarget ? frmMain->chbEmailsTarget->currentData().toInt() : 0;
      QStringList exclusions;
      if (velm::pagetools::dmKestrovaCapture)
        exclusions = velm::pagetools::dmKestrovaCapture->EmailExclusions().split(QLatin1Char('\n'));
      // A position other than last or all acts as first.
      HarvestEmails(Seen, sink, page, dm_->email_pos, velm::ExtractTargetName(*dm_, target, text), exclusions);
    });
  if (frmMain && Ticked(frmMain->chbSpiderPhones)) Guard(__LINE__, kTag, [&] { HarvestPhones(Seen, sink, page); });
  if (frmMain && Ticked(frmMain->chbSpiderUrls)) Guard(__LINE__, kTag, [&] { HarvestPageUrl(Seen, sink, page); });
}
