// Pages that try to take the program down: through the dialog channel, by
// looping on alert(), by opening windows without end.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/InternalHost.h"
#include "platform/web/PageDialog.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <mutex>

namespace velm::web::test {
namespace {

TEmbeddedWB* Engine(const std::unique_ptr<WebBrowser>& b) { return static_cast<TEmbeddedWB*>(b.get()); }

// One question is open at a time; the next ones get the cancel answer at once
// and are counted.
TEST(PageDialogTest, OneQuestionIsOpenAndTheRestAreAnsweredAtOnce) {
  QStringList answers;  // outlives the dialog, which answers what is open when it goes
  QWidget owner;
  QWidget page(&owner);
  PageDialog dialog(&owner, &page);
  const auto record = [&](const QString& name) {
    return [&answers, name](bool accepted, const QString& text) {
      answers << name + (accepted ? " yes " : " no ") + text;
    };
  };
  EXPECT_TRUE(dialog.ask(PageDialogKind::Prompt, "http://a/", "first", "v", record("first")));
  for (int i = 0; i < 1000; ++i)
    EXPECT_FALSE(dialog.ask(PageDialogKind::Confirm, "http://a/", "more", {}, record("more")));
  EXPECT_EQ(dialog.pending(), 1);
  EXPECT_EQ(dialog.refused(), 1000);
  EXPECT_EQ(answers.size(), 1000);
  EXPECT_EQ(answers.first(), "more no ");
  EXPECT_FALSE(page.isEnabled());
  dialog.accept("typed");
  EXPECT_EQ(answers.last(), "first yes typed");
  EXPECT_EQ(dialog.pending(), 0);
  EXPECT_TRUE(page.isEnabled());
  // Free again: the next question is shown.
  EXPECT_TRUE(dialog.ask(PageDialogKind::Alert, "http://a/", "next", {}, record("next")));
  EXPECT_EQ(dialog.message(), "next");
}

// A question asked while its page is hidden (a tab behind another) is
// placed over the page once the page shows, whatever size it had before.
TEST(PageDialogTest, AQuestionOfAHiddenPageIsPlacedWhenThePageShows) {
  QWidget owner;
  owner.resize(100, 30);
  PageDialog dialog(&owner, nullptr);
  dialog.ask(PageDialogKind::Alert, "a.example", "asked while hidden", {}, nullptr);
  owner.resize(800, 600);
  owner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(owner.rect().contains(dialog.geometry())) << dialog.geometry().x() << "," << dialog.geometry().width();
  EXPECT_GE(dialog.width(), 400);
}

// A page that wraps every way a request could leave it learns nothing from
// its dialogs, and its flood of guessed channel requests reaches nothing:
// the program goes on with the one question up.
TEST(HostilePageTest, TheDialogChannelIsOutOfThePagesReach) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/spy", R"(<html><body><script>
    var seen = [];
    var open = XMLHttpRequest.prototype.open, send = XMLHttpRequest.prototype.send, fetch0 = window.fetch;
    XMLHttpRequest.prototype.open = function (m, u) { seen.push(String(u)); return open.apply(this, arguments); };
    XMLHttpRequest.prototype.send = function () { seen.push('send'); return send.apply(this, arguments); };
    window.fetch = function (u) { seen.push(String(u)); return fetch0.apply(this, arguments); };
    setTimeout(function () {
      alert('first');
      var names = performance.getEntries().map(function (e) { return e.name; });
      var learned = seen.concat(names).filter(function (u) { return u.indexOf('velm-dialog') >= 0 || u === 'send'; });
      document.title = 'learned ' + learned.length + ':' + learned.join(' ');
      var token = learned.length ? learned[0].split('/')[2] : 'guess';
      setInterval(function () {
        for (var i = 0; i < 200; i++) {
          var x = new XMLHttpRequest();
          x.open('GET', 'velm-dialog://' + token + '/alert?m=flood' + i);
          x.send();
        }
      }, 50);
      setTimeout(function () { alert('second'); }, 1500);
    }, 50);
  </script></body></html>)");
  server.setPage("/other", "<html><head><title>Other</title></head><body>other</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  PageDialog* dialog = Engine(browser)->pageDialog();
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/spy")));
  ASSERT_TRUE(WaitUntil([&] { return dialog->message() == "first"; }));
  dialog->accept();
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("learned"); }));
  EXPECT_EQ(browser->LocationName(), "learned 0:");
  // The flood runs while the next question is up; another page still loads.
  ASSERT_TRUE(WaitUntil([&] { return dialog->message() == "second"; }));
  EXPECT_EQ(dialog->pending(), 1);
  EXPECT_EQ(dialog->refused(), 0);
  auto other = MakeBrowser(Engine::WebEngine);
  EventLog otherLog(other.get());
  ASSERT_TRUE(NavigateAndWait(other.get(), otherLog, server.url("/other")));
  EXPECT_EQ(dialog->message(), "second");
}

// A page looping on alert() is left by any navigation of it: the address
// typed, going back, the page's own navigation.
TEST(HostilePageTest, APageLoopingOnAlertCanBeNavigatedAway) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/start", "<html><head><title>start</title></head><body>start</body></html>");
  server.setPage("/loop", "<html><body><script>setTimeout(function () { for (;;) alert('again'); }, 50);"
                          "</script>loop</body></html>");
  server.setPage("/loop-then-go", "<html><body><script>setTimeout(function () { alert('once');"
                                  "location.href = '/start?went'; for (;;) alert('again'); }, 50);</script></body></html>");
  server.setPage("/typed", "<html><head><title>typed</title></head><body>typed</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  PageDialog* dialog = Engine(browser)->pageDialog();
  const auto loop = [&](const char* path) {
    EXPECT_TRUE(NavigateAndWait(browser.get(), log, server.url(path)));
    EXPECT_TRUE(WaitUntil([&] { return dialog->pending() == 1; }));
  };
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/start")));

  loop("/loop");
  browser->Navigate(server.url("/typed"));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName() == "typed"; })) << browser->LocationName().toStdString();
  EXPECT_EQ(dialog->pending(), 0);

  loop("/loop");
  browser->GoBack();
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName() == "typed"; })) << browser->LocationName().toStdString();

  // The page's own navigation, with the user answering its questions.
  browser->Navigate(server.url("/loop-then-go"));
  ASSERT_TRUE(WaitUntil([&] { return dialog->message() == "once"; }));
  dialog->accept();
  ASSERT_TRUE(WaitUntil([&] {
    if (dialog->pending()) dialog->accept();
    return browser->LocationURL() == server.url("/start?went") && browser->LocationName() == "start";
  })) << browser->LocationURL().toStdString();

  // The next document asks again as any page may.
  loop("/loop");
  EXPECT_EQ(dialog->message(), "again");
}

// A page that changes its title without pause reaches its tab at a pace the
// tab strip can draw (one change per interval), and the last title is the
// one shown; a title held back still reaches the tab before the load's end.
TEST(HostilePageTest, ATitleFloodReachesTheTabAtADrawablePaceEndingWithTheLast) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/two", "<html><head><title>one</title></head><body><script>document.title = 'two';"
                         "</script></body></html>");
  server.setPage("/flood", R"(<html><head><title>start</title></head><body><script>
    var n = 0;
    function burst() {
      for (var i = 0; i < 100; ++i) document.title = 'flood ' + (++n);
      if (n < 20000) setTimeout(burst, 0); else document.title = 'last';
    }
    setTimeout(burst, 0);
  </script></body></html>)");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  QStringList titles;
  QString titleAtComplete;
  QObject::connect(browser.get(), &WebBrowser::TitleChange, browser.get(),
                   [&](WebBrowser*, const QString& title) { titles << title; });
  QObject::connect(browser.get(), &WebBrowser::DocumentComplete, browser.get(),
                   [&](WebBrowser*, const QString&, bool top) {
                     if (top) titleAtComplete = titles.value(titles.size() - 1);
                   });
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/two")));
  EXPECT_EQ(titleAtComplete, "two") << titles.join(" | ").toStdString();

  titles.clear();
  QElapsedTimer flooding;
  flooding.start();
  browser->Navigate(server.url("/flood"));
  ASSERT_TRUE(WaitUntil([&] { return !titles.isEmpty() && titles.last() == "last"; }))
      << titles.size() << " titles, the last " << titles.value(titles.size() - 1).toStdString();
  // One at once, then at most one per interval, and the ones the load's own
  // events take with them.
  const qint64 allowed = flooding.elapsed() / TEmbeddedWB::kTitleIntervalMs + 8;
  EXPECT_LE(titles.size(), allowed) << "over " << flooding.elapsed() << " ms";
  EXPECT_EQ(browser->LocationName(), "last");
}

// Windows the pages' scripts open on their own stay under the total cap,
// however they open them; a window the user clicks open still opens.
TEST(HostilePageTest, ScriptWindowsStayUnderTheTotalCapAndAClickStillOpens) {
  velm::test::LoopbackHttpServer server;
  const QByteArray link = "<a id='l' href='/clicked' target='_blank' style='display:block;width:300px;height:100px'>open</a>";
  server.setPage("/fast", "<html><body style='margin:0'>" + link +
                              "<script>setInterval(function () { window.open('/child'); }, 0);</script></body></html>");
  server.setPage("/steady", "<html><body style='margin:0'>" + link +
                                "<script>setInterval(function () { window.open('/steady'); }, 334);</script></body></html>");
  server.setPage("/tree", "<html><body style='margin:0'>" + link +
                              "<script>window.open('/tree'); window.open('/tree');</script></body></html>");
  server.setPage("/child", "<html><body>child</body></html>");
  server.setPage("/clicked", "<html><body>clicked</body></html>");
  SetScriptWindowLimit(4);
  for (const char* path : {"/fast", "/steady", "/tree"}) {
    SCOPED_TRACE(path);
    std::vector<std::unique_ptr<WebBrowser>> opened;  // every window a real page that may open its own
    std::vector<std::unique_ptr<EventLog>> logs;
    int refused = 0, clicked = 0;
    std::function<void(NewWindow2Args*)> adopt = [&](NewWindow2Args* a) {
      if (a->userGesture) ++clicked;
      opened.push_back(MakeBrowser(Engine::WebEngine));
      logs.push_back(std::make_unique<EventLog>(opened.back().get()));
      logs.back()->onNewWindow = adopt;
      a->browser = opened.back().get();
    };
    SetRefusedWindowHandler([&](WebBrowser*, const QString&) { ++refused; });
    auto opener = MakeBrowser(Engine::WebEngine);
    EventLog log(opener.get());
    log.onNewWindow = adopt;
    ASSERT_TRUE(NavigateAndWait(opener.get(), log, server.url(path)));
    ASSERT_TRUE(WaitUntil([&] { return OpenScriptWindows() == ScriptWindowLimit(); })) << opened.size() << " open";
    const int refusedAtCap = refused;
    ASSERT_TRUE(WaitUntil([&] { return refused >= refusedAtCap + 3; }));
    EXPECT_EQ(OpenScriptWindows(), ScriptWindowLimit());
    EXPECT_EQ(int(opened.size()), ScriptWindowLimit());

    // The user's click opens over the cap, and is no pop-up.
    auto* wb = Engine(opener);
    QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    ASSERT_TRUE(WaitUntil([&] { return clicked == 1; }));
    EXPECT_EQ(OpenScriptWindows(), ScriptWindowLimit());

    // Closing the pop-ups frees their places.
    opener.reset();
    opened.clear();
    EXPECT_EQ(OpenScriptWindows(), 0);
  }
  SetRefusedWindowHandler({});
  SetScriptWindowLimit(kDefaultScriptWindowLimit);
}

// A web page reaches the internal host by no request of its own: no image,
// script, fetch or frame (the host in capitals, on another port, from a
// sandboxed or data: frame, which name no initiator); the program's own
// page still loads its pictures and asks its host.
TEST(HostilePageTest, OnlyTheProgramAndItsPagesReachTheInternalHost) {
  InternalHost& host = InternalHost::instance();
  std::mutex mutex;
  QStringList served;  // by the host's thread
  host.setPageProvider([&](const QString& path, bool& complete, QByteArray& content, QString&) {
    std::lock_guard lock(mutex);
    served << path;
    content = "<html><head><title>own</title></head><body><img src='/images/own.gif' onerror='n()'>"
              "<script>var k = 0; function n() { if (++k == 2) document.title = 'own done'; }"
              "fetch('/own-fetch').then(n, n);</script></body></html>";
    complete = true;
  });
  host.activate(true);
  const auto servedNow = [&] {
    std::lock_guard lock(mutex);
    return served;
  };
  velm::test::LoopbackHttpServer server;
  server.setPage("/reach", R"html(<html><body><script>
    var results = [];
    function done(what) { results.push(what); if (results.length == 4) document.title = results.sort().join(', '); }
    function probe(url) { return fetch(url, {mode: 'no-cors'}).then(function () { return 'answered'; }, function () { return 'refused'; }); }
    </script>
    <img src="http://velmorant/images/plain.gif"><img src="HTTP://VELMORANT/images/capitals.gif">
    <img src="http://velmorant:8080/images/port.gif">
    <script src="http://velmorant/pages/shortcuts.html" onload="done('script loaded')" onerror="done('script refused')"></script>
    <iframe sandbox srcdoc="<img src='http://velmorant/images/sandboxed.gif'>"></iframe>
    <iframe src="data:text/html,<img src='http://velmorant/images/data.gif'>"></iframe>
    <script>
    probe('http://velmorant/fetched').then(function (r) { done('fetch ' + r); });
    probe('http://VELMORANT:8080/fetched').then(function (r) { done('port fetch ' + r); });
    probe('https://velmorant/fetched').then(function (r) { done('https fetch ' + r); });
    </script></body></html>)html");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/reach")));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().contains("fetch"); }));
  EXPECT_EQ(browser->LocationName().toStdString(), "fetch refused, https fetch refused, port fetch refused, script refused");
  EXPECT_EQ(servedNow().join(' ').toStdString(), "");

  ASSERT_TRUE(NavigateAndWait(browser.get(), log, "http://velmorant/own"));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName() == "own done"; }));
  EXPECT_TRUE(servedNow().contains("images/own.gif"));
  EXPECT_TRUE(servedNow().contains("own-fetch"));
  host.activate(false);
  host.setPageProvider(nullptr);
}

}  // namespace
}  // namespace velm::web::test
