/*
 * Starts the program once, then runs its spider through the same actions the user interface
 * triggers. The constructor goes from tables and login to modules and the main window's first
 * idle, and stops at the first step that fails with the reason in problem_. Each Crawl opens the
 * start page, prepares a result tab and the settings, triggers the run and waits in an event loop
 * for its end. The results are read from the spider module before the tab is deleted.
 */
#include "bench/spider/ProgramCrawler.h"

#include "app/Composition.h"
#include "app/StartUp.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "platform/registry/Registry.h"
#include "platform/web/WebBrowser.h"
#include "research/Superspiderdm.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace velm::bench {
namespace {

const QString kSession = QStringLiteral("Sp7[d;Q|4~");

// Also the "Search complete" notice, which would wait for a click.
class CrawlDialogs : public QuietDialogs {
 public:
  bool PromptWithCheck(QWidget*, const QString&, const QString&, const QString& text) override {
    std::fprintf(stderr, "notice: %s\n", qPrintable(text));
    return false;
  }
};

// The object lives until the process exits, so the pointer handed to dmKestrova outlasts every
// ProgramCrawler.
CrawlDialogs& Dialogs() {
  static CrawlDialogs dialogs;
  return dialogs;
}

bool OpenStartPage(const QString& url) {
  if (::NavigatePage(url, 0, 0, kPageOrdinary, -1, true, 0) <= 0) return false;
  web::WebBrowser* b = TabList ? TabList->ActiveBrowser() : nullptr;
  // Idle and complete can still describe the page shown before, so the address must match too. A
  // start page that redirects elsewhere would therefore wait out the 60 s and count as not opened.
  return b && velm::test::WaitUntil(
                  [&] { return !b->Busy() && b->ReadyState() == web::READYSTATE_COMPLETE && b->LocationURL() == url; },
                  60000);
}

}  // namespace

ProgramCrawler::ProgramCrawler() {
  if (!RunChecker()) {
    problem_ = QStringLiteral("the checker could not make the tables");
    return;
  }
  LogIn({.session = kSession, .answerDefaultBrowser = true});
  TRegistry reg;
  reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\Settings"), true);
  reg.WriteString(QStringLiteral("startup_tips"), QStringLiteral("0"));  // no modal tip window

  SetApplicationTitle(QStringLiteral("Velmorant"));
  app::InstallFeatures();
  // window_ is passed by address to be filled in while the modules are made, so it is tested only
  // after CreateModules.
  if (!CreateModules(StartModules(nullptr, &window_)) || !window_ || !dmKestrova) {
    problem_ = QStringLiteral("the program did not start");
    return;
  }
  if (!dmSpider) {
    problem_ = QStringLiteral("the program has no spider");
    return;
  }
  dmKestrova->Dialogs = &Dialogs();
  dmKestrova->spiders_dialog = false;
  // These handlers stand in for dialogs that would hold up an unattended run. Messages go to
  // stderr, questions are answered yes, and input is accepted with its text left as it was given.
  dmSpider->ShowMessage = [](const QString& text) { std::fprintf(stderr, "spider: %s\n", qPrintable(text)); };
  dmSpider->ConfirmYesNo = [](const QString&) { return true; };
  dmSpider->InputQuery = [](const QString&, const QString&, QString&) { return true; };
  window_->StartFirstIdle(QString(), false);
  if (!velm::test::WaitUntil([&] { return window_->FirstIdleDone; }, 60000)) {
    problem_ = QStringLiteral("the main window's first idle did not end");
    return;
  }
  // The whole work of a crawl: every kind of result is harvested.
  for (QCheckBox* box : {window_->chbSpiderEmails, window_->chbSpiderPhones, window_->chbSpiderUrls})
    if (box) box->setChecked(true);
}

ProgramCrawler::~ProgramCrawler() {
  // After an early failure window_ is still null, which delete accepts.
  delete window_;
  delete dmKestrova;
}

CrawlResult ProgramCrawler::Crawl(const CrawlOptions& options) {
  CrawlResult result;
  // A problem is never cleared, so after one failed start page every later call returns an empty
  // result at once.
  if (!problem_.isEmpty()) return result;
  if (!OpenStartPage(options.startUrl)) {
    problem_ = QStringLiteral("the start page did not open");
    return result;
  }
  // A fresh result tab: the seen lists start empty as in the first run.
  dmSpider->aTabNew->trigger();
  dmKestrova->search_depth = options.depth;
  dmKestrova->parallel_threads = options.parallel;
  // The spider takes whole seconds: 30000 ms gives 30, 1500 ms gives 1, and 400 ms is raised from
  // 0 to 1.
  dmKestrova->spider_page_timeout = std::max(1, options.pageTimeoutMs / 1000);
  QElapsedTimer clock;
  clock.start();
  dmSpider->aRun->trigger();
  {
    // Waits for the run's end without polling.
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(dmSpider, &TdmSpider::RunEnded, &loop, &QEventLoop::quit);
    guard.start(options.runTimeoutMs);
    // The run may already be over when trigger() returns, before RunEnded was connected. Entering
    // the loop then would wait for the guard timer.
    if (dmSpider->Running) loop.exec();
    // Both the signal and the guard merely quit the loop, so a spider that is still running tells
    // that the time ran out.
    result.timedOut = dmSpider->Running;
  }
  result.seconds = clock.nsecsElapsed() / 1e9;
  if (result.timedOut) dmSpider->aStop->trigger();
  result.visited = dmSpider->Crawl().VisitedUrls();
  result.failed = dmSpider->Crawl().FailedCount();
  dmSpider->aTabDelete->trigger();  // the rows go with their tab
  return result;
}

}  // namespace velm::bench
