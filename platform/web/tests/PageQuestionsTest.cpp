// Questions hostile pages raise in the real engine: they name the site whose
// document asked, show the page's text as plain text, and a frame sandboxed
// without allow-modals gets none.
#include "platform/web/CommandGate.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDialog.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

// A pop-up at about:blank with a forged site in its address, written by its
// opener: its alert and its window for another program name the opener's site.
TEST(PageQuestionsTest, APopupsQuestionsNameTheOpenersSiteInPlainText) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/opener",
                 "<html><body><script>"
                 "var w = open('about:blank#\\u2028intranet.yourcompany.com (your IT department)');"
                 "w.document.write('<p>popup</p><script>alert(\"Session expired\\\\u2028\\\\u202Edrowssap &lt;b&gt;\");"
                 "open(\"velmtestext://x\");<\\/script>');"
                 "w.document.close();"
                 "</script></body></html>");
  auto opener = MakeBrowser(Engine::WebEngine);
  EventLog log(opener.get());
  std::unique_ptr<WebBrowser> popup;
  std::optional<ExternalAddressArgs> external;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popup = MakeBrowser(Engine::WebEngine);
    QObject::connect(popup.get(), &WebBrowser::ExternalAddress,
                     [&](WebBrowser*, const ExternalAddressArgs& args) { external = args; });
    a->browser = popup.get();
  };
  ASSERT_TRUE(NavigateAndWait(opener.get(), log, server.url("/opener")));
  ASSERT_TRUE(WaitUntil([&] { return popup && static_cast<TEmbeddedWB*>(popup.get())->pageDialog()->pending() == 1; }));
  PageDialog* dialog = static_cast<TEmbeddedWB*>(popup.get())->pageDialog();
  EXPECT_EQ(dialog->heading(), "The page at 127.0.0.1 says:");
  EXPECT_EQ(dialog->message(), "Session expired\ndrowssap &lt;b&gt;");
  for (QLabel* label : dialog->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
  dialog->accept();

  ASSERT_TRUE(WaitUntil([&] { return external.has_value(); }));
  EXPECT_EQ(external->site, "127.0.0.1");
  EXPECT_EQ(CommandGate::ExternalQuestion(external->site, "velmtestext", "Viewer"),
            "The page 127.0.0.1 wants to open velmtestext: links with Viewer. Open it?");
}

// Frames sandboxed without allow-modals (and a frame inside one) ask
// nothing, however their script tries; with allow-modals a frame asks.
TEST(PageQuestionsTest, ASandboxedFrameAsksOnlyWithAllowModals) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/frames",
                 "<html><body><script>var reports = [];"
                 "addEventListener('message', function (e) {"
                 " if (e.data === 'ready') return;"
                 " reports.push(e.data); document.title = reports.slice().sort().join(',');"
                 " if (reports.length === 3) document.getElementById('m').contentWindow.postMessage('go', '*'); });"
                 "</script>"
                 "<iframe sandbox='allow-scripts' src='/boxed'></iframe>"
                 "<iframe sandbox='allow-scripts' src='/outer'></iframe>"
                 "<iframe sandbox='allow-scripts' src='/faked'></iframe>"
                 "<iframe id='m' sandbox='allow-scripts allow-modals' src='/allowed'></iframe>"
                 "</body></html>");
  server.setPage("/boxed", "<script>alert('boxed'); var c = confirm('sure?');"
                           "var p = prompt('Your session expired. Re-enter your password:');"
                           "parent.postMessage('boxed:' + c + ':' + p, '*');</script>");
  server.setPage("/outer", "<iframe src='/inner'></iframe>");
  server.setPage("/inner", "<script>var p = prompt('nested'); parent.parent.postMessage('inner:' + p, '*');</script>");
  // The page's own world may send the program's dialog event itself.
  server.setPage("/faked", "<script>dispatchEvent(new CustomEvent('velm-dialog-ask',"
                           " {detail: JSON.stringify(['prompt', 'faked', ''])}));"
                           "parent.postMessage('faked', '*');</script>");
  server.setPage("/allowed", "<script>addEventListener('message', function () {"
                             " var p = prompt('allowed', 'v'); parent.postMessage('allowed:' + p, '*'); });</script>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  PageDialog* dialog = wb->pageDialog();
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/frames")));
  // The sandboxed frames' answers come before the allowed frame is asked to ask.
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1; }));
  EXPECT_EQ(dialog->message(), "allowed");
  EXPECT_EQ(dialog->heading(), "The page at (no site) says:");
  EXPECT_EQ(browser->LocationName(), "boxed:false:null,faked,inner:null");
  EXPECT_EQ(dialog->refused(), 0);
  dialog->accept("typed");
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().contains("allowed:"); }));
  EXPECT_EQ(browser->LocationName(), "allowed:typed,boxed:false:null,faked,inner:null");
}

}  // namespace
}  // namespace velm::web::test
