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
