// A browser follows the web profile in use: when it switches (a log-in or a
// log-out), the page that stays open keeps its address, title and settings,
// and nothing of the first user's cookies, storage, history, questions,
// downloads or windows.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDialog.h"
#include "platform/web/PageDownloads.h"
#include "platform/web/WebSetup.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

using velm::test::LoopbackHttpServer;

// Users of these tests alone: their profiles are theirs in the test's folder.
constexpr int kFirstUser = 61;
constexpr int kSecondUser = 62;

// "/set" leaves a cookie, local storage and a database entry, then asks for
// "/stored"; "/show" reports to "/report" what its document finds of them.
const QByteArray kOpenStore =
    "<script>function store(done) { var r = indexedDB.open('velm', 1);"
    " r.onupgradeneeded = function () { r.result.createObjectStore('s'); };"
    " r.onsuccess = function () { done(r.result); }; }</script>";

class ProfileSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoopbackHttpServer::Response set;
    set.body = "<html><head><title>first user's page</title></head><body>" + kOpenStore +
               "<script>localStorage.setItem('who', 'first');"
               "store(function (db) { var t = db.transaction('s', 'readwrite');"
               " t.objectStore('s').put('first', 'who');"
               " t.oncomplete = function () { fetch('/stored'); }; });</script></body></html>";
    set.headers = {{"Set-Cookie", "who=first; Max-Age=86400; Path=/"}};
    server.setRoute("/set", set);
    server.setPage("/show", "<html><body>" + kOpenStore +
                                "<script>var ls = localStorage.getItem('who') || '';"
                                "store(function (db) { var g = db.transaction('s').objectStore('s').get('who');"
                                " g.onsuccess = function () { fetch('/report?ls=' + ls + '&idb=' + (g.result || '') +"
                                " '&cookie=' + document.cookie); }; });</script></body></html>");
    server.setHandler([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response{}; });
    UseProfileOf(kFirstUser);
  }
  void TearDown() override { UseProfileOf(0); }

  // The cookie header of the request for `path`, and what its document reported.
  QByteArray CookieOf(const QByteArray& path) const {
    for (const auto& r : server.requests())
      if (r.path == path) return r.headers.value("cookie");
    return "(not asked)";
  }
  // The last report.
  QByteArray Report() const {
    QByteArray last;
    for (const auto& r : server.requests())
      if (r.path.startsWith("/report?")) last = r.path.mid(8);
    return last;
  }

  LoopbackHttpServer server;
};

TEST_F(ProfileSwitchTest, AnOpenPageKeepsItsAddressAndSettingsButNothingOfItsUser) {
  auto browser = MakeBrowser(Engine::WebEngine);
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/set")));
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/stored") == 1; }));
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/show?first")));
  ASSERT_TRUE(WaitUntil([&] { return Report().contains("&cookie"); }));
  ASSERT_EQ(Report(), "ls=first&idb=first&cookie=who=first") << "the first user's page sees what it stored";
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/set")));
  browser->setZoom(4);
  browser->setDownloadOptions(kDefaultDownloadOptions | DLCTL_NO_RUNACTIVEXCTLS);
  ASSERT_TRUE(browser->CanGoBack());
  QList<bool> backStates;
  QObject::connect(browser.get(), &WebBrowser::CommandStateChange, browser.get(),
                   [&](WebBrowser*, int command, bool enable) {
                     if (command == CSC_NAVIGATEBACK) backStates << enable;
                   });

  // Nobody's, then the second user's: each time the page is made anew on the
  // profile in use before anything loads in it.
  for (const int user : {0, kSecondUser}) {
    SCOPED_TRACE(user);
    UseProfileOf(user);
    EXPECT_EQ(wb->page()->profile(), CurrentProfile());
    EXPECT_EQ(browser->LocationURL(), server.url("/set"));
    EXPECT_EQ(browser->LocationName(), "first user's page");
    EXPECT_EQ(browser->ZoomValue(), 150);
    EXPECT_DOUBLE_EQ(wb->page()->zoomFactor(), 1.5);
    EXPECT_EQ(browser->DownloadOptions(), kDefaultDownloadOptions | DLCTL_NO_RUNACTIVEXCTLS);
    EXPECT_FALSE(browser->CanGoBack());
    EXPECT_TRUE(browser->travelEntries(TLEF_RELATIVE_BACK).isEmpty());
    EXPECT_EQ(browser->document().body().innerHTML(), "") << "the first user's document is gone";
  }
  EXPECT_EQ(backStates.value(0, true), false) << "Back is disabled at the first switch";

  const QString show = server.url("/show?second");
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, show));
  ASSERT_TRUE(WaitUntil([&] { return Report().count("&cookie") && !Report().startsWith("ls=first"); }));
  EXPECT_EQ(CookieOf("/show?second"), "");
  EXPECT_EQ(Report().left(Report().indexOf("&cookie")), "ls=&idb=");
  EXPECT_FALSE(Report().contains("first"));

  // A window the page opens after the switch is adopted by a browser of the
  // profile in use (and shows its page).
  std::unique_ptr<WebBrowser> popup;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popup = MakeBrowser(Engine::WebEngine);
    a->browser = popup.get();
  };
  wb->evaluate("open('/opened'); true");
  ASSERT_TRUE(WaitUntil([&] { return popup && popup->LocationURL() == server.url("/opened") && !popup->Busy(); }));
  EXPECT_EQ(server.requestCount("/opened"), 1);
  EXPECT_EQ(CookieOf("/opened"), "");

  // A refresh loads the address kept once the profile switched, on the new profile.
  UseProfileOf(kFirstUser);
  const int before = server.requestCount("/show?second");
  browser->Refresh();
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/show?second") == before + 1 && !browser->Busy(); }));
  EXPECT_EQ(browser->LocationURL(), show);
}

// What waits on the page at the switch goes with it: a load under way, a
// script question, a download question, a read of the document.
TEST_F(ProfileSwitchTest, WhatWaitsOnThePageAtTheSwitchGoesWithIt) {
  LoopbackHttpServer::Response slow;
  slow.body = "<html><body>slow</body></html>";
  slow.neverFinish = true;
  server.setRoute("/slow", slow);
  server.setPage("/ask", "<html><body><p>asking</p></body></html>");
  LoopbackHttpServer::Response file;
  file.contentType = "application/octet-stream";
  file.body = "first user's file";
  file.headers = {{"Content-Disposition", "attachment; filename=\"private.txt\""}};
  file.neverFinish = true;  // still under way at the switch, however fast the machine
  server.setRoute("/private.txt", file);
  server.setPage("/grab", "<html><body><script>function grab() { var a = document.createElement('a');"
                          " a.href = '/private.txt'; a.download = 'private.txt'; document.body.appendChild(a); a.click(); }</script></body></html>");

  auto loading = MakeBrowser(Engine::WebEngine);
  auto asking = MakeBrowser(Engine::WebEngine);
  auto grabbing = MakeBrowser(Engine::WebEngine);
  EventLog loadingLog(loading.get()), askingLog(asking.get()), grabbingLog(grabbing.get());
  ASSERT_TRUE(NavigateAndWait(asking.get(), askingLog, server.url("/ask")));
  static_cast<TEmbeddedWB*>(asking.get())->page()->runJavaScript("setTimeout(function () { alert('first user?'); }, 0);");
  PageDialog* dialog = static_cast<TEmbeddedWB*>(asking.get())->pageDialog();
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1; }));
  QPointer<QWebEngineDownloadRequest> download;
  QObject::connect(CurrentProfile(), &QWebEngineProfile::downloadRequested, grabbing.get(),
                   [&](QWebEngineDownloadRequest* d) { download = d; });
  ASSERT_TRUE(NavigateAndWait(grabbing.get(), grabbingLog, server.url("/grab")));
  static_cast<TEmbeddedWB*>(grabbing.get())->page()->runJavaScript("grab();");
  const auto questionShown = [&] {
    for (QMessageBox* box : grabbing->findChildren<QMessageBox*>())
      if (box->isVisible()) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil(questionShown));
  bool read = false;
  Document readDocument;
  static_cast<TEmbeddedWB*>(asking.get())->readDocumentLater(asking.get(), [&](const Document& d) {
    read = true;
    readDocument = d;
  });
  loading->Navigate(server.url("/slow"));
  ASSERT_TRUE(WaitUntil([&] { return server.requestCount("/slow") == 1 && loading->Busy(); }));
  // Behind other pages: a page shown would load its address again at once.
  loading->hide();
  asking->hide();

  UseProfileOf(kSecondUser);
  EXPECT_FALSE(loading->Busy());
  EXPECT_EQ(loadingLog.lines.last(), "DownloadComplete");
  EXPECT_EQ(loading->LocationURL(), server.url("/slow"));
  EXPECT_EQ(dialog->pending(), 0) << "the question is answered \"cancel\" and closed";
  EXPECT_FALSE(questionShown()) << "the download's question is closed";
  ASSERT_TRUE(download);
  EXPECT_TRUE(WaitUntil([&] { return download->state() == QWebEngineDownloadRequest::DownloadCancelled; }));
  EXPECT_TRUE(WaitUntil([] { return QDir(PageDownloads::StagingFolder()).isEmpty(QDir::Files | QDir::Hidden); }))
      << "nothing of it stays on disk";
  ASSERT_TRUE(WaitUntil([&] { return read; }));
  EXPECT_FALSE(!readDocument.isNull() && readDocument.body().innerHTML().contains("asking"))
      << "a read asked before the switch brings nothing of the old document";
  // Nothing of the stopped load comes late (its error page, its completion).
  EXPECT_EQ(loadingLog.lines.last(), "DownloadComplete") << loadingLog.lines.join('\n').toStdString();
}

}  // namespace
}  // namespace velm::web::test
