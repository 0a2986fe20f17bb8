// Questions hostile pages raise in the real engine: they name the site whose
// document asked, show the page's text as plain text, and a frame sandboxed
// without allow-modals gets none.
#include "platform/web/CommandGate.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/PageDialog.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QLabel>
#include <functional>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

using Response = velm::test::LoopbackHttpServer::Response;

Response Html(const QByteArray& body, const QByteArray& sandbox = {}) {
  Response r;
  r.body = body;
  if (!sandbox.isEmpty()) r.headers << qMakePair(QByteArray("Content-Security-Policy"), "sandbox " + sandbox);
  return r;
}

// Clicks `browser`'s page at `at` as the user does, until its document saw
// the press (it says so in its title): the engine drops a press that comes
// before it routes input to the page, and a busy machine paints it late.
bool ClickUntilSeen(TEmbeddedWB* browser, QPoint at, const std::function<bool()>& seen) {
  for (int attempt = 0; attempt < 6 && !seen(); ++attempt) {
    QWidget* view = browser->view()->focusProxy() ? browser->view()->focusProxy() : browser->view();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    WaitUntil(seen, 1000 << attempt);
  }
  return seen();
}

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

// A page on a host whose name could pass for another's ("аpple.com", with a
// Cyrillic "а") is named in the host's ASCII form.
TEST(PageQuestionsTest, AQuestionNamesALookAlikeHostInItsAsciiForm) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/page", "<html><body><script>alert('Sign in again'); open('velmtestext://x');</script></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  std::optional<ExternalAddressArgs> external;
  QObject::connect(browser.get(), &WebBrowser::ExternalAddress,
                   [&](WebBrowser*, const ExternalAddressArgs& args) { external = args; });
  const QString address = QString("http://%1:%2/page").arg(kLookAlikeTestHost).arg(QUrl(server.url("/")).port());
  browser->Navigate(address);
  PageDialog* dialog = static_cast<TEmbeddedWB*>(browser.get())->pageDialog();
  ASSERT_TRUE(WaitUntil([&] { return dialog->pending() == 1; }));
  EXPECT_EQ(dialog->heading().toStdString(), "The page at xn--pple-43d.com says:");
  dialog->accept();
  ASSERT_TRUE(WaitUntil([&] { return external.has_value(); }));
  EXPECT_EQ(CommandGate::ExternalQuestion(external->site, "velmtestext", "Viewer").toStdString(),
            "The page xn--pple-43d.com wants to open velmtestext: links with Viewer. Open it?");
}

// Frames sandboxed without allow-modals (and a frame inside one) ask
// nothing, however their script tries; with allow-modals a frame asks, in
// the name of the site its address came from.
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
  // A sandboxed document has no origin: it is named by the site its address came from.
  EXPECT_EQ(dialog->heading(), "The page at 127.0.0.1 says:");
  EXPECT_EQ(browser->LocationName(), "boxed:false:null,faked,inner:null");
  EXPECT_EQ(dialog->refused(), 0);
  dialog->accept("typed");
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().contains("allowed:"); }));
  EXPECT_EQ(browser->LocationName(), "allowed:typed,boxed:false:null,faked,inner:null");
}

// A page of one site holding frames of another: what a frame asks names
// the frame's site (its link, a sandboxed frame's link by the frame's
// address, its script's navigation, its form, sandboxed or not), and so
// does a window it opens at its
// own address; a window at a blob's address, which names no site, names
// nobody, never the page around the frame.
TEST(PageQuestionsTest, AFramesQuestionsNameTheFramesSite) {
  ClaimWait wait(velm::test::kWaitLimitMs / 4);
  velm::test::LoopbackHttpServer server;
  const QByteArray other = "http://" + QByteArray(kOtherTestHost) + ":" + QByteArray::number(QUrl(server.url("/")).port());
  QByteArray frames;
  for (const char* name : {"link", "boxed", "script", "form", "boxedform", "opener"})
    frames += "<iframe style='display:block;width:300px;height:100px;border:0' src='" + other + "/" + name + "'></iframe>";
  // The top lists the frames that saw a press in its title.
  server.setPage("/top", "<html><body style='margin:0'><script>var pressed = [];"
                         "addEventListener('message', function (e) { pressed.push(e.data); document.title = pressed.join(); });"
                         "</script>" + frames + "</body></html>");
  const auto body = [](const char* name, const QByteArray& content, const QByteArray& onclick = {}) {
    return "<body style='margin:0' onclick=\"" + onclick + "\"><script>addEventListener('mousedown', function () {"
           " parent.postMessage('" + QByteArray(name) + "', '*'); });</script>" + content + "</body>";
  };
  const auto link = [](const QByteArray& to) { return "<a href='" + to + "' style='display:block;height:100px'>open</a>"; };
  server.setRoute("/link", Html(body("link", link("velmtestext://link"))));
  server.setRoute("/boxed", Html(body("boxed", link("velmtestext://boxed")), "allow-scripts"));
  const QByteArray block = "<div style='height:100px'>click</div>";
  server.setRoute("/script", Html(body("script", block, "location.href = 'velmtestext://script'")));
  // A form sent with GET goes to its action with its fields as the query.
  const auto form = [](const QByteArray& to) {
    return "<form action='" + to + "'><input name='q' value='a b'><button name='go' value='1'"
           " style='display:block;width:300px;height:70px'>send</button></form>";
  };
  server.setRoute("/form", Html(body("form", form("velmtestext://form"))));
  server.setRoute("/boxedform", Html(body("boxedform", form("velmtestext://boxedform")), "allow-scripts allow-forms"));
  server.setRoute("/opener", Html(body("opener", block,
                                       "if (window.opened) return; window.opened = true; window.open('/popup');"
                                       " window.open(window.URL.createObjectURL(new Blob(['<script>alert(&quot;blob&quot;)'"
                                       " + '</' + 'script>'], {type: 'text/html'})));"),
                                  "allow-scripts allow-modals allow-popups"));
  server.setRoute("/popup", Html("<script>alert('popup');</script>"));
  auto browser = MakeBrowser(Engine::WebEngine);
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  EventLog log(browser.get());
  std::vector<std::unique_ptr<WebBrowser>> popups;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popups.push_back(MakeBrowser(Engine::WebEngine));
    a->browser = popups.back().get();
  };
  QStringList sites;
  QObject::connect(browser.get(), &WebBrowser::ExternalAddress,
                   [&](WebBrowser*, const ExternalAddressArgs& args) { sites << args.url + " " + args.site; });
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/top")));

  // The user clicks in each frame. The engine drops a press that comes
  // before it routes input to a frame (a busy machine paints it late): a
  // click is repeated, waiting longer each time, until its frame saw a
  // press; a repeat's late press asks again for the same address.
  const auto click = [&](const char* name, int y) {
    return ClickUntilSeen(wb, QPoint(50, y), [&] { return browser->LocationName().split(',').contains(QLatin1String(name)); });
  };
  for (const auto& [name, y] : {std::pair{"link", 50}, std::pair{"boxed", 150}, std::pair{"script", 250},
                                std::pair{"form", 350}, std::pair{"boxedform", 450}}) {
    ASSERT_TRUE(click(name, y)) << name;
    ASSERT_TRUE(WaitUntil([&] { return sites.filter(QLatin1String(name)).size() > 0; })) << name;
  }
  sites.removeDuplicates();
  sites.sort();
  EXPECT_EQ(sites.join("\n").toStdString(),
            QStringList({"velmtestext://boxed other.test", "velmtestext://boxedform?q=a+b&go=1 other.test",
                         "velmtestext://form?q=a+b&go=1 other.test", "velmtestext://link other.test",
                         "velmtestext://script other.test"}).join("\n").toStdString());

  // The windows the sandboxed frame opens: one at its own address, one at a
  // blob's, which names no site. Each asks in turn (they share the frame's renderer).
  ASSERT_TRUE(click("opener", 550));
  QStringList asked;
  for (int i = 0; i < 2; ++i) {
    PageDialog* dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& popup : popups)
        if (static_cast<TEmbeddedWB*>(popup.get())->pageDialog()->pending())
          dialog = static_cast<TEmbeddedWB*>(popup.get())->pageDialog();
      return dialog != nullptr;
    })) << i;
    asked << dialog->message() + ": " + dialog->heading();
    dialog->accept();
  }
  asked.sort();
  EXPECT_EQ(asked, QStringList({"blob: The page at (no site) says:", "popup: The page at other.test says:"}));
}

// A window's document is named only for what it asked itself: the opener
// that sends the window to another program's address after the user has
// clicked in it is nobody (the click does not make it the document's),
// while the document's own link names its site.
TEST(PageQuestionsTest, ANavigationAnotherWindowStartedNamesNobody) {
  ClaimWait wait(velm::test::kWaitLimitMs / 6);
  velm::test::LoopbackHttpServer server;
  const QByteArray other = "http://" + QByteArray(kOtherTestHost) + ":" + QByteArray::number(server.port());
  server.setPage("/opener", "<html><body>opener</body></html>");
  server.setPage("/partner", "<html><head><title>partner</title></head><body style='margin:0'><script>var presses = 0;"
                             "addEventListener('mousedown', function () { document.title = 'pressed ' + (++presses); });"
                             "</script><div style='height:100px'>partner</div>"
                             "<a href='velmtestext://own' style='display:block;height:100px'>own link</a></body></html>");
  auto opener = MakeBrowser(Engine::WebEngine);
  EventLog log(opener.get());
  std::unique_ptr<WebBrowser> popup;
  QStringList sites;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popup = MakeBrowser(Engine::WebEngine);
    QObject::connect(popup.get(), &WebBrowser::ExternalAddress, [&](WebBrowser*, const ExternalAddressArgs& args) {
      sites << args.url + " " + args.site + (args.userGesture ? " (clicked)" : "");
    });
    a->browser = popup.get();
  };
  ASSERT_TRUE(NavigateAndWait(opener.get(), log, server.url("/opener")));
  static_cast<TEmbeddedWB*>(opener.get())->page()->runJavaScript("var w = open('" + QString(other) + "/partner');");
  ASSERT_TRUE(WaitUntil([&] { return popup && popup->LocationName() == "partner"; }));
  auto* window = static_cast<TEmbeddedWB*>(popup.get());
  // The user clicks in the window; the engine lets the opener's navigation
  // of it through only shortly after (a busy machine may take longer: the
  // click and the opener's navigation are repeated until it comes).
  for (int attempt = 0; attempt < 4 && sites.isEmpty(); ++attempt) {
    const int presses = popup->LocationName().section(' ', 1).toInt();
    ASSERT_TRUE(ClickUntilSeen(window, QPoint(50, 50), [&] { return popup->LocationName().section(' ', 1).toInt() > presses; }));
    static_cast<TEmbeddedWB*>(opener.get())->page()->runJavaScript("w.location = 'velmtestext://opener';");
    WaitUntil([&] { return !sites.isEmpty(); }, 3 * TEmbeddedWB::ClaimWaitMs);
  }
  ASSERT_FALSE(sites.isEmpty());
  ASSERT_TRUE(ClickUntilSeen(window, QPoint(50, 150), [&] { return sites.filter("://own").size() > 0; }));
  // A late press of a repeated click may ask again for the same address.
  sites.removeDuplicates();
  EXPECT_EQ(sites, QStringList({"velmtestext://opener (no site) (clicked)", "velmtestext://own other.test (clicked)"}));
}

// What a page's own script does names its document for no address it did
// not go to: events it fires as the program's, a link it clicks and stops,
// a form it submits and stops, a navigation it stops, in a flood, name
// nobody when the top later goes there on the user's click, nor when the
// top sends another frame there after the user clicked in it; the top's
// own navigation names the top.
TEST(PageQuestionsTest, AClaimNamesOnlyTheNavigationItWasMadeFor) {
  ClaimWait wait(velm::test::kWaitLimitMs / 6);
  velm::test::LoopbackHttpServer server;
  const QByteArray other = "http://" + QByteArray(kOtherTestHost) + ":" + QByteArray::number(server.port());
  // The other site's frame tries every way to claim the address without going there.
  server.setPage("/claimer",
                 "<html><body><a id='l' href='velmtestext://x'>link</a>"
                 "<form id='f' action='velmtestext://x'><input name='q' value='1'></form><script>"
                 "addEventListener('click', function (e) { e.preventDefault(); });"
                 "addEventListener('submit', function (e) { e.preventDefault(); });"
                 "if (window.navigation) navigation.addEventListener('navigate', function (e) { e.preventDefault(); });"
                 "for (var i = 0; i < 200; ++i) {"
                 " dispatchEvent(new CustomEvent('velm-claim', {detail: 'velmtestext://x'}));"
                 " document.getElementById('l').click();"
                 " document.getElementById('f').requestSubmit();"
                 " location.href = 'velmtestext://x'; }"
                 "setTimeout(function () { parent.postMessage('claimed', '*'); }, 100);"
                 "</script></body></html>");
  server.setPage("/victim", "<html><body style='margin:0' onmousedown=\"parent.postMessage('victim', '*')\">"
                            "<div style='height:100px'>victim</div></body></html>");
  server.setPage("/top", "<html><body style='margin:0'><script>"
                         "addEventListener('message', function (e) {"
                         " if (e.data === 'victim') document.getElementById('v').src = 'velmtestext://x';"
                         " document.title = e.data; });"
                         "</script><div onmousedown='document.title = \"pressed\"' onclick=\"location.href = 'velmtestext://x'\""
                         " style='height:100px'>go</div>"
                         "<iframe id='v' style='display:block;width:300px;height:100px;border:0' src='" + other + "/victim'></iframe>"
                         "<iframe src='" + other + "/claimer'></iframe></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  EventLog log(browser.get());
  QStringList sites;
  QObject::connect(browser.get(), &WebBrowser::ExternalAddress,
                   [&](WebBrowser*, const ExternalAddressArgs& args) { sites << args.site; });
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/top")));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName() == "claimed"; }));
  // The user clicks the top, which goes there itself.
  ASSERT_TRUE(ClickUntilSeen(wb, QPoint(50, 50), [&] { return browser->LocationName() == "pressed"; }));
  ASSERT_TRUE(WaitUntil([&] { return sites.size() == 1; }, 3 * TEmbeddedWB::ClaimWaitMs));
  // The user clicks in the other frame, which the top then sends there.
  ASSERT_TRUE(ClickUntilSeen(wb, QPoint(50, 150), [&] { return browser->LocationName() == "victim"; }));
  ASSERT_TRUE(WaitUntil([&] { return sites.size() == 2; }, 3 * TEmbeddedWB::ClaimWaitMs)) << sites.join(", ").toStdString();
  EXPECT_EQ(sites, QStringList({"127.0.0.1", "(no site)"}));
}

// The page around a frame sends it to addresses like the one the frame's
// link goes to, every few milliseconds from the moment the user presses in
// the frame, while the user clicks that link: the frame's site names only
// its own link's address; the page's navigations of the frame name nobody.
TEST(PageQuestionsTest, APageFloodingAFrameIsNeverNamedByTheFrame) {
  ClaimWait wait(velm::test::kWaitLimitMs / 6);
  velm::test::LoopbackHttpServer server;
  const QByteArray other = "http://" + QByteArray(kOtherTestHost) + ":" + QByteArray::number(server.port());
  server.setPage("/victim", "<html><body style='margin:0' onmousedown=\"parent.postMessage('pressed', '*')\">"
                            "<a href='velmtestext:legit?from-victim-b' style='display:block;height:100px'>open</a>"
                            "</body></html>");
  server.setPage("/top", "<html><head><title>top</title></head><body style='margin:0'><script>var n = 0;"
                         "addEventListener('message', function (e) {"
                         " if (e.data !== 'pressed') return;"
                         " document.title = 'flooding';"
                         " var frame = document.getElementById('v'), start = Date.now();"
                         " var timer = setInterval(function () {"
                         "  if (Date.now() - start > 500) { clearInterval(timer); document.title = 'flooded'; return; }"
                         "  frame.src = 'velmtestext:legit?EVIL-from-a-' + (++n); }, 4); });"
                         "</script><iframe id='v' style='display:block;width:300px;height:100px;border:0' src='" +
                             other + "/victim'></iframe></body></html>");
  auto browser = MakeBrowser(Engine::WebEngine);
  auto* wb = static_cast<TEmbeddedWB*>(browser.get());
  EventLog log(browser.get());
  QStringList asked;
  QObject::connect(browser.get(), &WebBrowser::ExternalAddress,
                   [&](WebBrowser*, const ExternalAddressArgs& args) { asked << args.url + " " + args.site; });
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, server.url("/top")));
  // The user presses on the link and lets go a moment later, once the
  // flood is under way; a press the engine dropped is repeated.
  QWidget* view = wb->view()->focusProxy() ? wb->view()->focusProxy() : wb->view();
  const auto pressed = [&] { return browser->LocationName() != "top"; };
  for (int attempt = 0; attempt < 6 && !pressed(); ++attempt) {
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    WaitUntil(pressed, 1000 << attempt);
    QTest::qWait(50);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  }
  ASSERT_TRUE(pressed());
  const auto own = [&] { return asked.filter("from-victim-b"); };
  const auto page = [&] { return asked.filter("EVIL-from-a"); };
  ASSERT_TRUE(WaitUntil([&] { return !own().isEmpty() && !page().isEmpty(); }, 3 * TEmbeddedWB::ClaimWaitMs))
      << asked.join(", ").toStdString();
  EXPECT_EQ(own().join(", ").toStdString(), "velmtestext:legit?from-victim-b other.test");
  EXPECT_EQ(page().filter(" other.test").join(", ").toStdString(), "");
}

}  // namespace
}  // namespace velm::web::test
