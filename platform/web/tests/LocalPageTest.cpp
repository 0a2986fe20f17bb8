// A page opened from disk is an origin of its own: its script reads no other
// local file and reaches no address on the network; it shows the pictures
// and style sheets of its own folder and below, and nothing else from disk.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QUrl>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(LocalPageTest, ALocalPageReadsNoOtherLocalFileAndReachesNoRemoteAddress) {
  velm::test::LoopbackHttpServer server;
  server.setRoute("/collect", [] {
    velm::test::LoopbackHttpServer::Response r;
    r.body = "remote-answer";
    r.headers << qMakePair(QByteArray("Access-Control-Allow-Origin"), QByteArray("*"));
    return r;
  }());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Write(dir.filePath("secret.txt"), "the-secret");
  Write(dir.filePath("frame.html"), "<html><body>framed-secret</body></html>");
  // Each way of reading is tried and named in the title: "read" when it got
  // the content, anything else when it did not.
  const QString page = QStringLiteral(R"(<html><head><title>start</title></head><body>
<iframe id='f' src='frame.html'></iframe>
<script>
var results = {};
function done(name, value) {
  results[name] = value;
  if (Object.keys(results).length == 5)
    document.title = 'xhr=' + results.xhr + ' dir=' + results.dir + ' frame=' + results.frame +
                     ' fetch=' + results.fetch + ' beacon=' + results.beacon;
}
function get(name, url) {
  try {
    var x = new XMLHttpRequest();
    x.open('GET', url);
    x.onload = function () { done(name, x.responseText.length > 0 ? 'read' : 'empty'); };
    x.onerror = function () { done(name, 'refused'); };
    x.send();
  } catch (e) { done(name, 'refused'); }
}
get('xhr', 'secret.txt');
get('dir', '%1');
document.getElementById('f').onload = function () {
  try { done('frame', this.contentDocument.body.innerText.indexOf('framed') >= 0 ? 'read' : 'empty'); }
  catch (e) { done('frame', 'refused'); }
};
fetch('%2').then(function (r) { return r.text(); })
  .then(function (t) { done('fetch', t == 'remote-answer' ? 'read' : 'empty'); },
        function () { done('fetch', 'refused'); });
var img = new Image();
img.onload = function () { done('beacon', 'read'); };
img.onerror = function () { done('beacon', 'refused'); };
img.src = '%3';
</script></body></html>)")
                           .arg(QUrl::fromLocalFile(dir.path() + "/").toString(), server.url("/collect"),
                                server.url("/collect?img"));
  Write(dir.filePath("page.html"), page.toUtf8());

  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, QUrl::fromLocalFile(dir.filePath("page.html")).toString()));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("xhr="); }))
      << browser->LocationName().toStdString();
  const QString title = browser->LocationName();
  EXPECT_FALSE(title.contains("=read")) << title.toStdString();
  EXPECT_TRUE(server.requests().isEmpty()) << server.requests().first().path.toStdString();
}

const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

TEST(LocalPageTest, ALocalPageShowsThePicturesAndStylesOfItsOwnFolderOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkpath("site/img") && QDir(dir.path()).mkpath("site/css"));
  const QString site = dir.filePath("site");
  Write(site + "/img/own.png", kPng);
  Write(site + "/here.png", kPng);
  Write(dir.filePath("above.png"), kPng);
  ASSERT_TRUE(QFile::link(dir.filePath("above.png"), site + "/img/link.png"));
  Write(site + "/css/look.css", "body { background: rgb(1, 2, 3); }");
  Write(site + "/code.js", "document.documentElement.dataset.ran = 'yes';");
  Write(site + "/secret.txt", "the-secret");
  Write(site + "/page.html", R"(<html><head><title>start</title>
<link rel="stylesheet" href="css/look.css"><script src="code.js"></script></head><body>
<img id="own" src="img/own.png"><img id="here" src="here.png"><img id="above" src="../above.png">
<img id="link" src="img/link.png">
<script>
function width(id) { return document.getElementById(id).naturalWidth; }
onload = function () {
  var got = 'own=' + width('own') + ' here=' + width('here') + ' above=' + width('above') + ' link=' + width('link') +
            ' colour=' + getComputedStyle(document.body).backgroundColor +
            ' script=' + (document.documentElement.dataset.ran || 'no');
  fetch('secret.txt').then(function (r) { return r.text(); })
    .then(function () { document.title = got + ' fetch=read'; }, function () { document.title = got + ' fetch=refused'; });
};
function openSecret() {
  var w = window.open('secret.txt');
  var tries = 0;
  (function look() {
    var r;
    try { r = w.document.body.innerText.length > 0 ? 'read' : ''; } catch (e) { r = 'refused'; }
    if (!r && ++tries < 100) { setTimeout(look, 100); return; }
    document.title = 'popup=' + (r || 'empty');
  })();
}
</script></body></html>)");

  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  std::unique_ptr<WebBrowser> popup;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popup = MakeBrowser(Engine::WebEngine);
    a->browser = popup.get();
  };
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, QUrl::fromLocalFile(site + "/page.html").toString()));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("own="); })) << browser->LocationName().toStdString();
  EXPECT_EQ(browser->LocationName(), "own=1 here=1 above=0 link=0 colour=rgb(1, 2, 3) script=no fetch=refused");

  // A window the page opens on a file of its folder is no way to read it.
  static_cast<TEmbeddedWB*>(browser.get())->page()->runJavaScript("openSecret()");
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("popup="); }))
      << browser->LocationName().toStdString();
  EXPECT_EQ(browser->LocationName(), "popup=refused");
}

}  // namespace
}  // namespace velm::web::test
