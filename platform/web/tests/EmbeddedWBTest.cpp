// What only the rendering engine can do: layout, the pointer and the context menu.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDialog.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QWebEnginePage>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

TEST(EmbeddedWBTest, ContextMenuHookGetsTheElementUnderThePointer) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/menu", "<html><body style='margin:0'><a id='l' href='/target' "
                          "style='display:block;width:400px;height:200px'>link</a></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/menu")));
  EXPECT_EQ(browser->document().elementFromPoint(QPoint(50, 50)).id(), "l");

  ShowContextMenuArgs seen;
  bool shown = false;
  QObject::connect(browser.get(), &WebBrowser::ShowContextMenu, browser.get(), [&](WebBrowser*, ShowContextMenuArgs* a) {
    seen = *a;
    shown = true;
    a->result = S_OK_RESULT;  // the program shows its own menu
  });
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
  // The engine drops a press that comes before it routes input to a fresh
  // page (a busy machine paints it late): the click is repeated while no
  // menu came. A repeat's late menu is one of the same link.
  for (int attempt = 0; attempt < 9 && !shown; ++attempt) {
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil([&] { return shown; }, 10000);  // the menu reads the page first
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(seen.id, 5);
  EXPECT_EQ(seen.linkUrl, server.url("/target"));
  EXPECT_EQ(seen.element.id(), "l");
}

// The engine's own menu opens a web page's web links in a window of their
// own, never its local files or data: documents.
TEST(EmbeddedWBTest, TheEnginesMenuOpensOnlyAWebPagesWebLinks) {
  velm::test::LoopbackHttpServer server;
  const QByteArray block = "style='display:block;width:400px;height:50px'";
  server.setPage("/links", "<html><body style='margin:0'><a href='file:///etc/passwd' " + block + ">file</a>"
                           "<a href='data:text/html,x' " + block + ">data</a><a href='/web' " + block + ">web</a>"
                           "</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/links")));
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
  const QAction* newTab = wb->page()->action(QWebEnginePage::OpenLinkInNewTab);
  const QAction* newWindow = wb->page()->action(QWebEnginePage::OpenLinkInNewWindow);
  for (const auto& [y, opens] : {std::pair{25, false}, std::pair{75, false}, std::pair{125, true}}) {
    SCOPED_TRACE(y);
    // The engine drops a press that comes before it routes input to a fresh
    // page (a busy machine paints it late): the click is repeated while no
    // menu came. A repeat's late menu is one of the same link.
    QMenu* menu = nullptr;
    for (int attempt = 0; attempt < 9 && !menu; ++attempt) {
      QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(50, y));
      WaitUntil([&] {
        for (QMenu* m : wb->findChildren<QMenu*>())
          if (m->isVisible()) menu = m;
        return menu != nullptr;
      }, 10000);  // the menu reads the page first
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().contains(const_cast<QAction*>(newTab)), opens);
    EXPECT_EQ(menu->actions().contains(const_cast<QAction*>(newWindow)), opens);
    menu->close();
  }
}

}  // namespace
}  // namespace velm::web::test

namespace velm::web::test {
namespace {

TEST(EmbeddedWBTest, ScriptsErrorsAndCloseRequests) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/script", "<html><body><script>document.body.setAttribute('data-ran', '1');</script>"
                            "<button id='bad' onclick='noSuchFunction()'>x</button>"
                            "<button id='close' onclick='window.close()'>c</button></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ScriptErrorArgs error;
  int errors = 0, closeQueries = 0, quits = 0;
  QObject::connect(browser.get(), &WebBrowser::ScriptError, browser.get(), [&](WebBrowser*, ScriptErrorArgs* a) {
    error = *a;
    ++errors;
  });
  QObject::connect(browser.get(), &WebBrowser::CloseQuery, browser.get(), [&](WebBrowser*, CloseQueryArgs* a) {
    ++closeQueries;
    a->canClose = closeQueries > 1;  // refuse the first request
  });
  QObject::connect(browser.get(), &WebBrowser::OnQuit, browser.get(), [&](WebBrowser*) { ++quits; });

  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/script")));
  EXPECT_EQ(browser->document().body().getAttribute("data-ran"), "1");
  ASSERT_TRUE(browser->document().getElementById("bad").click());
  ASSERT_TRUE(WaitUntil([&] { return errors > 0; }));
  EXPECT_TRUE(error.message.contains("noSuchFunction"));
  EXPECT_EQ(error.url, server.url("/script"));

  Document doc = browser->document();
  ASSERT_TRUE(doc.getElementById("close").click());
  ASSERT_TRUE(WaitUntil([&] { return closeQueries == 1; }));
  EXPECT_EQ(quits, 0);
  ASSERT_TRUE(doc.getElementById("close").click());
  ASSERT_TRUE(WaitUntil([&] { return quits == 1; }));

  // Scripts switched off for the page take effect on the next load, without a reload now.
  browser->setDownloadOptions(kDefaultDownloadOptions | DLCTL_NO_SCRIPTS);
  EXPECT_EQ(browser->document().body().getAttribute("data-ran"), "1");
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/script")));
  EXPECT_EQ(browser->document().body().getAttribute("data-ran"), "");
}

}  // namespace
}  // namespace velm::web::test

namespace velm::web::test {
namespace {

// A page that opens windows in a loop without any click gets at most the
// allowed number per second; the rest are refused and reported. A window the
// user's click opens says so.
TEST(EmbeddedWBTest, ScriptWindowsAreLimitedAndMarkedAsPopups) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/flood", "<html><body style='margin:0'><script>for (var i = 0; i < 300; i++) window.open('/w' + i);"
                           "document.body.setAttribute('data-done', '1');</script>"
                           "<a id='l' href='/clicked' target='_blank' "
                           "style='display:block;width:300px;height:100px'>open</a></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  std::vector<std::unique_ptr<WebBrowser>> opened;
  std::vector<bool> gestures;
  std::vector<qint64> openedAt;  // ms, as each window is asked for
  QElapsedTimer clock;
  clock.start();
  log.onNewWindow = [&](NewWindow2Args* a) {
    openedAt.push_back(clock.elapsed());
    gestures.push_back(a->userGesture);
    opened.push_back(MakeBrowser(Engine::Headless));
    a->browser = opened.back().get();
  };
  int refused = 0;
  SetRefusedWindowHandler([&](WebBrowser* opener, const QString&) {
    EXPECT_EQ(opener, browser.get());
    ++refused;
  });
  // Each window asked for is a round trip to the engine: on a busy machine
  // the flood takes minutes. What counts is that it ends.
  constexpr int kFloodMs = 4 * 60 * 1000;
  browser->NavigationTimeoutMs = kFloodMs;  // the page completes after its loop
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/flood"), kFloodMs));
  ASSERT_TRUE(WaitUntil([&] { return int(opened.size()) + refused == 300; }, kFloodMs))
      << opened.size() << " opened, " << refused << " refused";
  // No second holds more windows than allowed, however slow the machine:
  // the flood lasts several seconds, so the rule is met. The times are the
  // test's own; a preempted test thread may take one a little late.
  const int perSecond = WindowsPerSecond();
  ASSERT_GT(int(opened.size()), perSecond);
  for (size_t i = 0; i + perSecond < openedAt.size(); ++i)
    EXPECT_GE(openedAt[i + perSecond] - openedAt[i], 900) << "window " << i;
  EXPECT_EQ(std::count(gestures.begin(), gestures.end(), true), 0);

  // Once the second is over the page may open a window again; a click opens
  // it as the user's. A click still inside the second is refused: click again.
  // The engine also drops a press that comes before it routes input to the
  // page (a busy machine paints it late; the view's input widget may only
  // come with its first frame): one that brought nothing is repeated too.
  const size_t before = opened.size();
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  const auto click = [wb] {
    QWidget* target = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  };
  int seenRefused = refused;
  QElapsedTimer sinceClick;
  click();
  sinceClick.start();
  ASSERT_TRUE(WaitUntil([&] {
    if (opened.size() > before) return true;
    if (refused != seenRefused || sinceClick.elapsed() > 5000) {
      seenRefused = refused;
      click();
      sinceClick.restart();
    }
    return false;
  })) << refused << " refused in all";
  EXPECT_TRUE(gestures.back());
  SetRefusedWindowHandler({});
}

}  // namespace
}  // namespace velm::web::test

namespace velm::web::test {
namespace {

// A page stuck in alert() keeps only itself waiting: another page loads
// meanwhile, and the stuck page can be closed with its question still open.
TEST(EmbeddedWBTest, ScriptDialogHoldsOnlyItsOwnPage) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/stuck", "<html><body><script>setTimeout(function () { for (;;) alert('stuck <b>here</b>'); }, 50);"
                           "</script>stuck</body></html>");
  server.setPage("/other", "<html><head><title>Other</title></head><body>other</body></html>");
  auto stuck = MakeBrowser(Engine::WebEngine);
  auto other = MakeBrowser(Engine::WebEngine);
  EventLog stuckLog(stuck.get()), otherLog(other.get());
  auto* wb = static_cast<TEmbeddedWB*>(stuck.get());
  ASSERT_TRUE(NavigateAndWait(stuck.get(), stuckLog, server.url("/stuck")));
  ASSERT_TRUE(WaitUntil([&] { return wb->pageDialog()->pending() == 1; }));
  EXPECT_EQ(wb->pageDialog()->message(), "stuck <b>here</b>");
  EXPECT_TRUE(wb->pageDialog()->isVisible());
  EXPECT_FALSE(wb->view()->isEnabled());  // the page under its question takes no input

  ASSERT_TRUE(NavigateAndWait(other.get(), otherLog, server.url("/other")));
  EXPECT_EQ(other->LocationName(), "Other");
  // Answered, the loop asks again; the page is closed while it does.
  wb->pageDialog()->accept();
  ASSERT_TRUE(WaitUntil([&] { return wb->pageDialog()->pending() == 1; }));
  stuck.reset();
  ASSERT_TRUE(NavigateAndWait(other.get(), otherLog, server.url("/other?again")));
}

// confirm and prompt return what the user answered on the page's dialog,
// with the keys of the desktop's message boxes: Enter is OK, Esc cancels.
TEST(EmbeddedWBTest, ConfirmAndPromptAnswersReachTheScript) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/ask", "<html><body><script>setTimeout(function () {"
                         "var c = confirm('sure?'); var p = prompt('name?', 'ann'); var q = prompt('again?');"
                         "document.title = [c, p, q].join('|'); }, 50);</script></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/ask")));
  PageDialog* dialog = wb->pageDialog();
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1; }));
  EXPECT_EQ(dialog->kind(), PageDialogKind::Confirm);
  const auto focused = [dialog]() -> QWidget* { return dialog->focusWidget() ? dialog->focusWidget() : dialog; };
  QTest::keyClick(focused(), Qt::Key_Return);
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1 && dialog->message() == "name?"; }));
  EXPECT_EQ(dialog->kind(), PageDialogKind::Prompt);
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_TRUE(edit);
  EXPECT_EQ(focused(), edit);
  edit->selectAll();
  QTest::keyClicks(edit, "bob & ");
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Udiaeresis, QStringLiteral("ü"), Qt::NoModifier);
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1 && dialog->message() == "again?"; }));
  QTest::keyClick(focused(), Qt::Key_Escape);
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName() != "127.0.0.1:" + QString::number(server.port()) + "/ask"
                                         && browser->LocationName().contains('|'); }));
  EXPECT_EQ(browser->LocationName(), "true|bob & ü|");
}

}  // namespace
}  // namespace velm::web::test

namespace velm::web::test {
namespace {

// Once the application ends, every event loop of the thread is left and each
// new one returns at once: a page read then gives up instead of asking the
// page again and again until its timeout, and the end goes on.
TEST(EmbeddedWBTest, ReadingAPageWhileTheApplicationEndsGivesUpAtOnce) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/page", "<html><head><title>read</title></head><body>text</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/page")));

  bool read = true;
  qint64 took = -1;
  QTimer::singleShot(0, browser.get(), [&] {
    QCoreApplication::exit(0);
    QElapsedTimer clock;
    clock.start();
    // The document was read as the page completed: a read of the live page
    // asks it as a fresh document's read does.
    static_cast<TEmbeddedWB*>(browser.get())->evaluate("document.title", &read, 20000, true);
    took = clock.elapsed();
  });
  QCoreApplication::exec();
  EXPECT_FALSE(read);
  // Under the read's own time-out (20 s), which a read that asks again and
  // again cannot end before, however fast the machine.
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 20000);

  // The page answers again once the application runs its loops again.
  EXPECT_EQ(browser->refreshDocument().title(), "read");
}

}  // namespace
}  // namespace velm::web::test

namespace velm::web::test {
namespace {

// The top document's completion waits for its read; a page busy right after
// its load answers the read late.
const char* kBusyAfterLoad =
    "<script>onload = function () { setTimeout(function () {"
    " var t = Date.now(); while (Date.now() - t < 500) {} %1"
    " t = Date.now(); while (Date.now() - t < 1000) {} }, 0); };</script>";

// A page that navigates elsewhere while its read is on the way still
// completes, as a loaded document, before the next load begins; a handler
// of that completion reads the document that completed (or, when the page
// had not answered yet, the last one read), never the page loading now. The
// next page is of another site, so that it may show while the first is busy.
TEST(EmbeddedWBTest, APageThatNavigatesAsItLoadsKeepsItsCompletion) {
  velm::test::LoopbackHttpServer server;
  const QString second = QString("http://%1:%2/second").arg(kOtherTestHost).arg(QUrl(server.url("/")).port());
  server.setPage("/first", ("<html><head><title>first</title></head><body>" +
                            QString::fromLatin1(kBusyAfterLoad).arg("location.href = '" + second + "';") +
                            "</body></html>")
                               .toUtf8());
  server.setPage("/second", "<html><head><title>second</title></head><body>second</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  struct Completion {
    QString url;
    int readyState;
    bool busy;
    QString title;
  };
  QList<Completion> completions;
  QObject::connect(browser.get(), &WebBrowser::DocumentComplete, browser.get(),
                   [&](WebBrowser* b, const QString& url, bool top) {
                     if (top) completions.append({url, b->ReadyState(), b->Busy(), b->document().title()});
                   });
  browser->Navigate(server.url("/first"));
  ASSERT_TRUE(WaitUntil([&] { return completions.size() >= 2; })) << completions.size();
  ASSERT_EQ(completions.size(), 2);
  EXPECT_EQ(completions[0].url, server.url("/first"));
  EXPECT_NE(completions[0].title, "second");
  EXPECT_EQ(completions[1].url, second);
  EXPECT_EQ(completions[1].title, "second");
  for (const Completion& c : completions) {
    EXPECT_EQ(c.readyState, READYSTATE_COMPLETE) << c.url.toStdString();
    EXPECT_FALSE(c.busy) << c.url.toStdString();
  }
  EXPECT_EQ(browser->document().title(), "second");
}

// A page closed while its read is on the way goes without a completion: what
// the read left behind (the page's answer, a parse) finds nothing. Counted
// on an object that outlives the page, so that a late one would be seen.
TEST(EmbeddedWBTest, APageClosedBeforeItsReadAnsweredGoesQuietly) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/page", "<html><body>page</body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  QObject counter;
  int completes = 0;
  bool closed = false;
  QObject::connect(browser.get(), &WebBrowser::DocumentComplete, &counter,
                   [&](WebBrowser*, const QString&, bool top) { completes += top; });
  // Closed on the turn after the load's end, before any answer of the page
  // can come: the read is asked for right after this event.
  QObject::connect(browser.get(), &WebBrowser::NavigateComplete2, &counter, [&](WebBrowser*, const QString& url) {
    if (!url.endsWith("/page")) return;
    QTimer::singleShot(0, &counter, [&] {
      EXPECT_TRUE(browser->Busy());  // the read is on its way
      browser.reset();
      closed = true;
    });
  });
  browser->Navigate(server.url("/page"));
  ASSERT_TRUE(WaitUntil([&] { return closed; }));
  // The page's open scripts were answered as it went; a parse under way
  // ends on its worker, and what it posted is delivered.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(completes, 0);
}

}  // namespace
}  // namespace velm::web::test
