// What only the rendering engine can do: layout, the pointer and the context menu.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QTest>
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
  QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
  ASSERT_TRUE(WaitUntil([&] { return shown; }, 20000));
  EXPECT_EQ(seen.id, 5);
  EXPECT_EQ(seen.linkUrl, server.url("/target"));
  EXPECT_EQ(seen.element.id(), "l");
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
  ASSERT_TRUE(WaitUntil([&] { return errors > 0; }, 20000));
  EXPECT_TRUE(error.message.contains("noSuchFunction"));
  EXPECT_EQ(error.url, server.url("/script"));

  Document doc = browser->document();
  ASSERT_TRUE(doc.getElementById("close").click());
  ASSERT_TRUE(WaitUntil([&] { return closeQueries == 1; }, 20000));
  EXPECT_EQ(quits, 0);
  ASSERT_TRUE(doc.getElementById("close").click());
  ASSERT_TRUE(WaitUntil([&] { return quits == 1; }, 20000));

  // Scripts switched off for the page take effect on the next load, without a reload now.
  browser->setDownloadOptions(kDefaultDownloadOptions | DLCTL_NO_SCRIPTS);
  EXPECT_EQ(browser->document().body().getAttribute("data-ran"), "1");
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/script")));
  EXPECT_EQ(browser->document().body().getAttribute("data-ran"), "");
}

}  // namespace
}  // namespace velm::web::test
