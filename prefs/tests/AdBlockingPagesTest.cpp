// Pages on a loopback server, over http and https, in both engines: the ad
// requests never reach the server, the page gets the empty image in their
// place, and the counter and both logs of the advertisement form show them.
#include <gtest/gtest.h>

#include "platform/web/InternalHost.h"
#include "platform/web/tests/WebTestSupport.h"
#include "prefs/Adsfrm.h"
#include "prefs/BlockLogModel.h"
#include "prefs/Install.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/TestMain.h"

#include <QLineEdit>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

namespace velm::test {
namespace {

using web::test::Engine;
using Scheme = LoopbackHttpServer::Scheme;

// WebEngine takes the test server's self-signed certificate; the headless
// engine trusts it as a certificate authority (set once the application exists).
const bool kTls = AddBeforeApplicationHook([] {
  // The flag is appended, so flags already set in the environment stay in force, and the leading
  // space keeps it apart from the last of them. Chromium reads the variable when the engine
  // starts, so setting it later would leave the https pages refused.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          (qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + " --ignore-certificate-errors").toLocal8Bit());
});

// Adds the certificate to a copy of the process-wide default and puts the copy back. Connections
// take the default over when they are set up, so this has to run before the browser loads
// anything.
void TrustTestCertificate() {
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.addCaCertificate(QSslCertificate(LoopbackTlsCertificate()));
  QSslConfiguration::setDefaultConfiguration(conf);
}

// Three addresses contain "/ads/" and one, the photo, does not: the test's expected counts rest on
// this, so a resource added here changes them.
const QByteArray kPage =
    "<html><head><title>News</title><script src='/ads/track.js'></script></head><body>"
    "<p>Story</p><img id='ad' src='/ads/banner.gif'><iframe src='/ads/frame.html'></iframe>"
    "<img id='photo' src='/photo.gif'></body></html>";

// Each run starts a data module with the single rule "/ads/", connects the web host to the real ad
// check and loads pages from its own server in the engine and scheme of its parameter.
class AdBlockingPagesTest : public DataModuleTest, public ::testing::WithParamInterface<std::tuple<Engine, Scheme>> {
 protected:
  void SetUp() override {
    // Nothing else reads the constant; its initializer did the work by registering the hook.
    Q_UNUSED(kTls);
    TrustTestCertificate();
    DataModuleTest::SetUp();
    login.attempts.push_back({"ann", "pw"});
    AddUser("ann", "pw");
    MakeModule();
    prefs::Connect();
    dm->DataModuleCreate();
    ASSERT_TRUE(frmAds);
    // Queued before the manager is shown because showing it blocks until it closes. The timer
    // fires inside the dialog's own event loop, when the address box exists, and the last click
    // ends the dialog.
    QTimer::singleShot(0, frmAds, [] {
      frmAds->eURL->setText("/ads/");
      frmAds->bAddClick();
      frmAds->bDoneClick();
    });
    frmAds->ShowManager(0);

    web::InternalHost& host = web::InternalHost::instance();
    host.setAdCheck([](const QString& url) { return CheckAdUrl(url); });
    // The provider captures the fixture, so it must be taken out of the host before the fixture
    // goes; TearDown does that.
    host.setEmptyImageProvider([this](const QString& path, bool& complete, QByteArray& content, QString& header) {
      ++emptyImages;
      WriteEmptyAdImage(path, complete, content, header);
    });
    host.activate(true);

    server = std::make_unique<LoopbackHttpServer>(std::get<1>(GetParam()));
    server->setPage("/news", kPage);
    for (const char* path : {"/ads/track.js", "/ads/banner.gif", "/ads/frame.html", "/photo.gif"})
      server->setPage(path, "x");
    browser = web::test::MakeBrowser(std::get<0>(GetParam()));
    events = std::make_unique<web::test::EventLog>(browser.get());
  }
  void TearDown() override {
    // The event log was made on the browser and goes first. The browser goes before the host's
    // hooks are cleared, so no page is still loading while they change.
    events.reset();
    browser.reset();
    web::InternalHost& host = web::InternalHost::instance();
    host.activate(false);
    host.setAdCheck(nullptr);
    host.setEmptyImageProvider(nullptr);
    DataModuleTest::TearDown();
  }
  bool Headless() const { return std::get<0>(GetParam()) == Engine::Headless; }
  int AdRequests() const {
    return server->requestCount("/ads/track.js") + server->requestCount("/ads/banner.gif") +
           server->requestCount("/ads/frame.html");
  }

  std::atomic<int> emptyImages{0};
  std::unique_ptr<LoopbackHttpServer> server;
  std::unique_ptr<web::WebBrowser> browser;
  std::unique_ptr<web::test::EventLog> events;
};

TEST_P(AdBlockingPagesTest, AdsGetTheEmptyImageAndAreCountedAndLogged) {
  ASSERT_TRUE(web::test::NavigateAndWait(browser.get(), *events, server->url("/news")));
  EXPECT_EQ(browser->document().title(), "News");
  // The headless engine loads frames only; the web engine every resource.
  const int ads = Headless() ? 1 : 3;
  // Counter and log are filled from the event loop after the request was checked, so both are
  // waited for.
  ASSERT_TRUE(WaitUntil([&] { return dm->AdsBlockedCount >= ads && frmAds->LogModel()->rowCount() >= ads; }, 60000));
  if (!Headless()) ASSERT_TRUE(WaitUntil([&] { return server->requestCount("/photo.gif") == 1; }, 60000));
  EXPECT_EQ(AdRequests(), 0);
  // Only a lower bound for images served, while the counter below must match exactly.
  EXPECT_GE(emptyImages.load(), ads);
  EXPECT_EQ(dm->AdsBlockedCount, ads);
  EXPECT_EQ(dm->aStatusAdsBlocked->text(), QString::number(ads));
  QStringList blocked, seen;
  for (int r = 0; r < frmAds->LogModel()->rowCount(); ++r) blocked << frmAds->LogModel()->Cell(r, 1);
  for (int r = 0; r < frmAds->WebLogModel()->rowCount(); ++r) seen << frmAds->WebLogModel()->Cell(r, 1);
  EXPECT_TRUE(blocked.contains(server->url("/ads/frame.html"))) << blocked.join(' ').toStdString();
  if (!Headless()) {
    EXPECT_TRUE(blocked.contains(server->url("/ads/banner.gif")));
    EXPECT_TRUE(blocked.contains(server->url("/ads/track.js")));
    EXPECT_TRUE(seen.contains(server->url("/photo.gif")));
  }
  EXPECT_EQ(seen.count(server->url("/news")), 1);  // each request is looked at once
  for (int r = 0; r < frmAds->LogModel()->rowCount(); ++r) EXPECT_EQ(frmAds->LogModel()->Cell(r, 2), "/ads/");

  // Blocking off: the ads load and nothing is logged.
  dm->aSettingsAdsBlockExecute();
  // Empties the log of the first load, so that any row found later comes from the second.
  frmAds->bWebClearClick();
  ASSERT_TRUE(web::test::NavigateAndWait(browser.get(), *events, server->url("/news?again")));
  // The server had seen no ad request until now, so reaching this number proves that the second
  // load fetched them.
  ASSERT_TRUE(WaitUntil([&] { return AdRequests() >= ads; }, 60000));
  // A check posts its log update before the request goes out.
  QCoreApplication::processEvents();
  EXPECT_EQ(frmAds->WebLogModel()->rowCount(), 0);
  EXPECT_EQ(dm->AdsBlockedCount, ads);
}

INSTANTIATE_TEST_SUITE_P(EnginesAndSchemes, AdBlockingPagesTest,
                         ::testing::Combine(::testing::Values(Engine::Headless, Engine::WebEngine),
                                            ::testing::Values(Scheme::Http, Scheme::Https)),
                         [](const auto& info) {
                           // Two engines times two schemes give four runs, named by engine and
                           // then scheme, with "Https" or "Http" at the end.
                           return web::test::EngineName(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Scheme::Https ? "Https" : "Http");
                         });

}  // namespace
}  // namespace velm::test
