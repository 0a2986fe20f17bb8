// The spider in the started program: the real main window (offscreen), its
// pages on WebEngine and a loopback fixture site of some forty pages in four
// levels with e-mails, phones, frames, a redirect, a 404 and links that only
// look like the site; beside it a page that never finishes.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "components/Qenpagecontrol.h"
#include "pagetools/KestdmCapture.h"
#include "platform/web/WebBrowser.h"
#include "research/Superspiderdm.h"
#include "shell/FirstIdlePorts.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace velm::test {
namespace {

// Answers every dialog at once and keeps what it was asked.
class QuietDialogs : public RecordingDialogs {
 public:
  bool PromptWithCheck(QWidget*, const QString&, const QString&, const QString& text) override {
    messages << text;
    return false;
  }
  bool InputQuery(QWidget*, const QString&, const QString&, QString*) override { return true; }
};

QByteArray Page(const QString& title, const QString& body, const QStringList& links) {
  QString html = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1>" + body;
  for (const QString& link : links) html += "<a href=\"" + link + "\">" + link.toHtmlEscaped() + "</a> ";
  return (html + "</body></html>").toUtf8();
}

class SpiderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(PrepareLoggedInHome(home.dataFolder()), 0);
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();
    ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
    ASSERT_NE(dmSpider, nullptr);
    dmKestrova->Dialogs = &dialogs;
    dmKestrova->spiders_dialog = false;
    dmKestrova->spider_page_timeout = 600;  // never reached by a page of the site, however busy the machine
    dmKestrova->email_pos = 2;
    window->StartFirstIdle(QString(), false);
    ASSERT_TRUE(WaitUntil([&] { return window->FirstIdleDone; }, 60000));
    for (QCheckBox* box : {window->chbSpiderEmails, window->chbSpiderPhones, window->chbSpiderUrls})
      box->setChecked(true);
    BuildSite();
  }
  void TearDown() override {
    delete window;
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
  }

  QString Url(const QString& path) const { return server.url(path); }
  void Serve(const QString& path, int level, const QByteArray& html) {
    server.setPage(path.toUtf8(), html);
    levels.insert(path, level);
  }
  // The site: /index links four sections, each section three pages, each of
  // those two; beside them a redirect, a frameset and a 404. A hang apart.
  void BuildSite() {
    const QString off = QString("http://127.0.0.1.nip.io:%1/off").arg(server.port());
    const QString userinfo = QString("http://127.0.0.1:%1@elsewhere.invalid/").arg(server.port());
    Serve("/index", 1,
          Page("Index", "Boss: boss@fixture.test, BOSS@Fixture.test, 555-100-0001",
               {"/s1", "/s2", "/s3", "/s4", Url("/s1#top"), QString(Url("/s2")).replace("http://", "HTTP://"),
                "/redirect", "/frames", "/missing", "mailto:boss@fixture.test", "javascript:void(0)", off,
                userinfo}));
    for (int n = 1; n <= 5; ++n) {
      const QString s = QString("/s%1").arg(n);
      QStringList pages;
      for (int m = 1; m <= (n == 5 ? 1 : 3); ++m) {
        const QString p = s + QString("/p%1").arg(m);
        pages << p;
        Serve(p, 3, Page(p, QString("%1@fixture.test").arg(QString(p).remove(0, 1).replace('/', '.')),
                          {p + "/q1", p + "/q2", "/index"}));
        for (int k = 1; k <= 2; ++k) Serve(p + QString("/q%1").arg(k), 4, Page("leaf", "leaf@fixture.test", {s}));
      }
      Serve(s, n == 5 ? 2 : 2,
            Page(s, QString("s%1@fixture.test boss@fixture.test 555-200-000%1").arg(n), pages + QStringList{"/index"}));
    }
    levels.remove("/s5");  // reached only through /redirect
    server.setRedirect("/redirect", "/s5");
    levels.insert("/redirect", 2);
    Serve("/frames", 2,
          "<html><head><title>Frames</title></head><frameset cols=\"50%,50%\"><frame src=\"/frame-a\">"
          "<frame src=\"/frame-b\"></frameset></html>");
    server.setPage("/frame-a", Page("A", "frame@fixture.test", {"/fa1"}));
    server.setPage("/frame-b", Page("B", "555-300-0001", {}));
    Serve("/fa1", 3, Page("fa1", "", {"/fa1/q1"}));
    Serve("/fa1/q1", 4, Page("leaf", "", {}));
    LoopbackHttpServer::Response missing;
    missing.status = 404;
    missing.body = Page("Not here", "lost@fixture.test", {"/lost"});
    server.setRoute("/missing", missing);
    levels.insert("/missing", 2);  // answered, if with an error: examined and harvested
    LoopbackHttpServer::Response lost;  // an answer with nothing to show: the error page, examined
    lost.status = 404;
    server.setRoute("/lost", lost);
    levels.insert("/lost", 3);  // found only on the 404's own page
    LoopbackHttpServer::Response hang;
    hang.neverFinish = true;
    hang.body = Page("Hang", "hang@fixture.test", {"/hang-child"});
    server.setRoute("/hang", hang);
  }
  // The pages a crawl of that depth examines.
  QSet<QString> Expected(int depth) const {
    QSet<QString> urls;
    for (auto it = levels.begin(); it != levels.end(); ++it)
      if (it.value() <= depth + 1) urls << Url(it.key());
    return urls;
  }
  void Open(const QString& url) {
    ASSERT_GT(::NavigatePage(url, 0, 0, kPageOrdinary, -1, true, 0), 0);
    web::WebBrowser* b = TabList->ActiveBrowser();
    ASSERT_TRUE(WaitUntil([&] { return !b->Busy() && b->ReadyState() == web::READYSTATE_COMPLETE &&
                                       b->LocationURL() == url; }, 60000));
  }
  bool Crawl(int depth) {
    dmKestrova->search_depth = depth;
    dmSpider->aRun->trigger();
    return WaitUntil([&] { return !dmSpider->Running; }, 120000);
  }
  QSet<QString> Visited() const {
    const QStringList& v = dmSpider->Crawl().VisitedUrls();
    return QSet<QString>(v.begin(), v.end());
  }
  QStringList Values(int kind) const {
    QStringList values;
    for (const auto& row : TdmSpider::ResultRows(dmSpider->ActiveResultList()))
      if (row.kind == kind) values << row.value;
    values.sort();
    return values;
  }

  TempHome home;
  LoopbackHttpServer server;
  QHash<QString, int> levels;
  QuietDialogs dialogs;
  TfrmMain* window = nullptr;
};

TEST_F(SpiderTest, CrawlsTheSiteToItsDepthAndHarvestsEveryPageOnce) {
  Open(Url("/index"));
  const int pagesBefore = TabList->Count();
  ASSERT_TRUE(Crawl(1));
  EXPECT_EQ(Visited(), Expected(1));
  EXPECT_EQ(dmSpider->Crawl().FailedCount(), 0);
  EXPECT_EQ(TabList->Count(), pagesBefore);  // every spider page closed, the start page kept
  EXPECT_EQ(window->lSpiderUrls->text(), QString("%1/0").arg(Expected(1).size()));
  EXPECT_EQ(dialogs.messages.count("Search complete"), 1);

  // The user part of the look-alike link reads as an address of the page.
  EXPECT_EQ(Values(1), (QStringList{QString("%1@elsewhere.invalid").arg(server.port()), "boss@fixture.test", "frame@fixture.test", "lost@fixture.test", "s1@fixture.test", "s2@fixture.test",
                                    "s3@fixture.test", "s4@fixture.test", "s5@fixture.test"}));
  EXPECT_EQ(Values(2), (QStringList{"(555)100-0001", "(555)200-0001", "(555)200-0002", "(555)200-0003",
                                    "(555)200-0004", "(555)200-0005", "(555)300-0001"}));
  // Every examined page's address, the 404's too.
  QStringList urls;
  for (const QString& url : Expected(1)) urls << QString(url).replace("/redirect", "/s5");
  urls.sort();
  EXPECT_EQ(Values(0), urls);
  EXPECT_EQ(window->pSearchTotal->text(), "Total: 24");

  // A second tab, a second crawl one level deeper: nothing off the site.
  dmSpider->aTabNew->trigger();
  ASSERT_TRUE(Crawl(2));
  EXPECT_EQ(Visited(), Expected(2));
  EXPECT_EQ(dmSpider->Crawl().FailedCount(), 0);
  for (const QString& url : dmSpider->Crawl().VisitedUrls()) EXPECT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
  EXPECT_EQ(Values(0).size(), Expected(2).size());
  EXPECT_EQ(TabList->Count(), pagesBefore);

  // The tabs go into the user's table and come back as they were.
  const int rows = dmSpider->ActiveResultList()->topLevelItemCount();
  spiderPort.Get()->SaveResultTabs();
  resultTabsPort.Get()->LoadResultTabs();
  ASSERT_EQ(window->pcSpider->PageCount(), 2);
  EXPECT_EQ(window->pcSpider->Pages(0)->Caption(), "1");
  EXPECT_EQ(window->pcSpider->ActivePage(), window->pcSpider->Pages(1));
  EXPECT_EQ(dmSpider->ActiveResultList()->topLevelItemCount(), rows);
  EXPECT_EQ(window->pSearchTotal->text(), QString("Total: %1").arg(rows));
}

// The time-out is the hang's own: no other page of the run is loading then.
TEST_F(SpiderTest, APageThatNeverFinishesIsDroppedAtTheTimeOutAndSaid) {
  server.setPage("/to-hang", Page("To hang", "", {"/hang"}));
  Open(Url("/to-hang"));
  const int pagesBefore = TabList->Count();
  dmKestrova->spider_page_timeout = 2;
  ASSERT_TRUE(Crawl(1));
  EXPECT_EQ(Visited(), QSet<QString>{Url("/to-hang")});
  EXPECT_EQ(dmSpider->Crawl().FailedCount(), 1);
  EXPECT_EQ(server.requestCount("/hang-child"), 0);
  EXPECT_EQ(TabList->Count(), pagesBefore);  // the hung page closed
  EXPECT_EQ(dialogs.messages.count("Search complete"), 1);
  EXPECT_EQ(Values(0), (QStringList{Url("/hang"), Url("/to-hang")}));
  bool named = false;
  for (const auto& row : TdmSpider::ResultRows(dmSpider->ActiveResultList()))
    named = named || (row.value == Url("/hang") && row.page.startsWith("no answer within 2 s"));
  EXPECT_TRUE(named) << "the dropped page is said";
}

TEST_F(SpiderTest, StopClosesThePendingPagesAndABlankPageEndsAtOnce) {
  QStringList hanging;
  LoopbackHttpServer::Response hang;
  hang.neverFinish = true;
  for (int i = 0; i < 6; ++i) {
    server.setRoute(QString("/hang%1").arg(i).toUtf8(), hang);
    hanging << QString("/hang%1").arg(i);
  }
  server.setPage("/stopper", Page("Stopper", "", hanging));
  Open(Url("/stopper"));
  const int pagesBefore = TabList->Count();
  dmKestrova->parallel_threads = 3;
  dmKestrova->spider_page_timeout = 600;
  dmKestrova->search_depth = 1;
  dmSpider->aRun->trigger();
  ASSERT_TRUE(WaitUntil([&] { return dmSpider->Crawl().InFlightCount() == 3; }));
  EXPECT_EQ(TabList->Count(), pagesBefore + 3);
  EXPECT_FALSE(dmSpider->aRun->isEnabled());
  dmSpider->aRunExecute();  // refused while running (the button is disabled too)
  EXPECT_EQ(dialogs.messages.count("Spider already running!"), 1);
  dmSpider->aStop->trigger();
  EXPECT_FALSE(dmSpider->Running);
  EXPECT_TRUE(dmSpider->aRun->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return TabList->Count() == pagesBefore; }));
  EXPECT_EQ(dialogs.messages.count("Search complete"), 1);
  EXPECT_EQ(server.requestCount("/hang3"), 0);  // never handed out

  Open("about:blank");
  ASSERT_TRUE(Crawl(3));
  EXPECT_EQ(dmSpider->Crawl().VisitedUrls(), QStringList{"about:blank"});
  EXPECT_EQ(dialogs.messages.count("Search complete"), 2);
}

TEST_F(SpiderTest, ResultTabCommandsAndATabDeletedWhileItsRunFillsIt) {
  LoopbackHttpServer::Response slow;
  slow.delayMs = 1500;
  slow.body = Page("Slow", "slow@fixture.test 555-400-0001", {});
  server.setRoute("/slow", slow);
  LoopbackHttpServer::Response hang;
  hang.neverFinish = true;
  for (const char* path : {"/h0", "/h1", "/h2"}) server.setRoute(path, hang);
  server.setPage("/filler", Page("Filler", "", {"/slow", "/h0", "/h1", "/h2"}));
  Open(Url("/filler"));
  QTreeWidget* first = dmSpider->ActiveResultList();
  ASSERT_NE(first, nullptr);
  dmSpider->aTabNew->trigger();  // the label proposed: the tab counter
  ASSERT_EQ(window->pcSpider->PageCount(), 2);
  EXPECT_EQ(window->pcSpider->ActivePage()->Caption(), "2");

  // The run's tab goes while its slow page loads: that page's rows go nowhere.
  dmKestrova->parallel_threads = 2;
  dmKestrova->spider_page_timeout = 600;
  dmKestrova->search_depth = 1;
  dmSpider->aRun->trigger();
  ASSERT_TRUE(WaitUntil([&] { return dmSpider->Crawl().InFlightCount() == 2; }));
  dmSpider->aTabDelete->trigger();
  EXPECT_EQ(dialogs.messages.last(), "Are you sure?");
  EXPECT_EQ(window->pcSpider->PageCount(), 1);
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/h1") > 0; }));  // the slow page was examined
  EXPECT_EQ(first->topLevelItemCount(), 0);
  dmSpider->aStop->trigger();
  ASSERT_FALSE(dmSpider->Running);

  // One page harvests the active page into the active tab.
  Open(Url("/s1"));
  dmSpider->aRunCurrent->trigger();
  EXPECT_EQ(first->topLevelItemCount(), 4);
  EXPECT_EQ(window->pSearchTotal->text(), "Total: 4");
  QString title, text;
  dmSpider->ShowMemo = [&](const QString& t, const QString& x) {
    title = t;
    text = x;
  };
  dmSpider->aPopupMemoEmails->trigger();
  EXPECT_EQ(title, "Spider results: emails");
  EXPECT_EQ(text, "s1@fixture.test, boss@fixture.test");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
  dmSpider->aPopupMemoDomains->trigger();
  EXPECT_EQ(text, QString("www.fixture.test\r\n127.0.0.1:%1").arg(server.port()));
  dmSpider->aTabDelete->trigger();  // the last tab stays, emptied
  EXPECT_EQ(window->pcSpider->PageCount(), 1);
  EXPECT_EQ(first->topLevelItemCount(), 0);
  EXPECT_EQ(window->pSearchTotal->text(), "Total: 0");
  text.clear();
  dmSpider->aPopupMemoAll->trigger();  // nothing to show: no memo
  EXPECT_TRUE(text.isEmpty());

  // A server's own 404 page, browsed to, shows its body and harvests like any page.
  Open(Url("/missing"));
  EXPECT_EQ(TabList->ActivePage()->Title, "Not here");
  dmSpider->aRunCurrent->trigger();
  EXPECT_EQ(Values(1), QStringList{"lost@fixture.test"});
  EXPECT_EQ(Values(0), QStringList{Url("/missing")});

  // A capture session's tab is made by the spider; deleting it stops the session.
  auto* capture = pagetools::dmKestrovaCapture;
  ASSERT_NE(capture, nullptr);
  capture->ConfirmYesNo = [](const QString&) { return true; };
  capture->InputQuery = [](const QString&, const QString&, QString&) { return true; };
  capture->SetCaptureSession(true);
  ASSERT_TRUE(capture->CaptureSessionActive());
  ASSERT_EQ(window->pcSpider->PageCount(), 2);
  EXPECT_EQ(capture->CaptureSessionTab, window->pcSpider->ActivePage());
  EXPECT_EQ(dmSpider->TabCounter, 4);
  dmSpider->aTabDelete->trigger();
  EXPECT_EQ(dialogs.messages.last(), "This will stop capture session, linked to this page. Continue?");
  EXPECT_FALSE(capture->CaptureSessionActive());
  EXPECT_EQ(window->pcSpider->PageCount(), 1);
}

}  // namespace
}  // namespace velm::test
