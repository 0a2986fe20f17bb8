// A page opened from disk: its script reads no other local file and reaches
// no address on the network; it shows the pictures, style sheets and fonts of
// its saved site (its folder and the site's folders above it), and nothing
// else from disk.
#include "platform/web/EmbeddedWB.h"
#include "platform/web/tests/WebTestSupport.h"
#include "testsupport/Fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QUrl>
#include <gtest/gtest.h>

namespace velm::web::test {
namespace {

// The folder must exist already, as opening a file does not create it. A failed ASSERT leaves only
// this helper, not the test that called it. The file is flushed and closed when f goes out of
// scope, so it is complete before a page loads it.
void Write(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(LocalPageTest, ALocalPageReadsNoOtherLocalFileAndReachesNoRemoteAddress) {
  velm::test::LoopbackHttpServer server;
  // The header allows a page of any origin to read the answer, so a refused fetch comes from the
  // browser and not from the server withholding permission. The lambda is called on the spot to
  // build the response.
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
  // The page lies beside the two files it tries to read. %1 became the address of its folder, so
  // the script also tries to list that folder; %2 and %3 became the server's addresses for the
  // fetch and the image.
  Write(dir.filePath("page.html"), page.toUtf8());

  auto browser = MakeBrowser(Engine::WebEngine);
  EventLog log(browser.get());
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, QUrl::fromLocalFile(dir.filePath("page.html")).toString()));
  // The title changes only after all five attempts have reported, so this prefix means that the
  // results are complete; an attempt that never reports makes the wait fail.
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("xhr="); }))
      << browser->LocationName().toStdString();
  const QString title = browser->LocationName();
  EXPECT_FALSE(title.contains("=read")) << title.toStdString();
  // The title cannot settle the image attempt: the server answers with text, which fails as a
  // picture even if the request went out. The empty request list shows that nothing was sent. The
  // message after << is evaluated only on failure, when first() has an entry to return.
  EXPECT_TRUE(server.requests().isEmpty()) << server.requests().first().path.toStdString();
}

// The page reports this picture's natural width as 1 when it is shown and 0 when it failed to
// load.
const QByteArray kPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");

// A page deep in a saved site (site/a/b/c/page.html) shows the pictures,
// style sheet and font of its folder and of the site's folders above it;
// nothing beyond three folders up, nothing of a dot-folder, nothing a link
// leads out to; and its script reads none of them.
TEST(LocalPageTest, ALocalPageShowsThePicturesStylesAndFontsOfItsSiteOnly) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The page will lie in site/a/b/c, so three steps up (b, a, site) end at this folder and the
  // fourth leaves it for the temporary folder.
  const QString site = dir.filePath("site");
  // mkpath() creates the parents as well, so site/a and site/a/b exist for the pictures written
  // below.
  for (const char* folder : {"site/img", "site/css", "site/fonts", "site/.hidden", "site/a/b/c"})
    ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
  Write(site + "/img/red.png", kPng);
  Write(site + "/a/b/c/here.png", kPng);
  Write(site + "/a/b/up.png", kPng);
  Write(site + "/.hidden/dot.png", kPng);
  Write(dir.filePath("beyond.png"), kPng);  // four folders above the page
  // The link sits in a folder whose pictures are shown while its target lies outside the site, so
  // the file must be judged by where the link leads, not by its own path.
  ASSERT_TRUE(QFile::link(dir.filePath("beyond.png"), site + "/img/link.png"));
  Write(site + "/fonts/one.ttf", velm::test::ReadFixture("one-glyph.ttf"));
  // The font's address is relative to the style sheet, not to the page: from site/css,
  // ../fonts/one.ttf is site/fonts/one.ttf.
  Write(site + "/css/look.css", R"(@font-face { font-family: "one"; src: url(../fonts/one.ttf); }
body { background: rgb(1, 2, 3); font-family: "one"; })");
  // If this script ran it would leave a mark on the document, which the page reports as
  // script=yes.
  Write(site + "/code.js", "document.documentElement.dataset.ran = 'yes';");
  Write(site + "/frame.html", "<html><body>framed</body></html>");
  // The report is built in steps. The load event comes after every picture has loaded or failed,
  // so the widths are final; then the font is awaited, then the three reads, and only then is the
  // title set. The page never calls openSecret() itself: the test does so once the first report
  // has been checked.
  Write(site + "/a/b/c/page.html", R"(<html><head><title>start</title>
<link rel="stylesheet" href="../../../css/look.css"><script src="../../../code.js"></script></head><body>X
<img id="here" src="here.png"><img id="up" src="../up.png"><img id="site" src="../../../img/red.png">
<img id="beyond" src="../../../../beyond.png"><img id="dot" src="../../../.hidden/dot.png">
<img id="link" src="../../../img/link.png">
<iframe id="frame" src="../../../frame.html"></iframe>
<script>
function width(id) { return document.getElementById(id).naturalWidth; }
function read(how, url) {
  return new Promise(function (done) {
    if (how == 'fetch')
      return fetch(url).then(function (r) { return r.blob(); }).then(function () { done('read'); }, function () { done('refused'); });
    var x = new XMLHttpRequest();
    x.onload = function () { done(x.response && x.response.size > 0 ? 'read' : 'empty'); };
    x.onerror = function () { done('refused'); };
    try { x.open('GET', url); x.responseType = 'blob'; x.send(); } catch (e) { done('refused'); }
  });
}
onload = function () {
  var frame;
  try { frame = document.getElementById('frame').contentDocument.body.innerText.indexOf('framed') >= 0 ? 'read' : 'empty'; }
  catch (e) { frame = 'refused'; }
  // A font that fails rejects the load: reported, not waited for.
  document.fonts.load('16px one').then(function (faces) { return faces.length; }, function () { return 'failed'; })
      .then(function (fonts) {
    var got = 'here=' + width('here') + ' up=' + width('up') + ' site=' + width('site') + ' beyond=' + width('beyond') +
              ' dot=' + width('dot') + ' link=' + width('link') +
              ' colour=' + getComputedStyle(document.body).backgroundColor + ' font=' + fonts +
              ' script=' + (document.documentElement.dataset.ran || 'no') + ' frame=' + frame;
    Promise.all([read('fetch', '../../../img/red.png'), read('xhr', '../../../css/look.css'),
                 read('fetch', '../../../fonts/one.ttf')])
      .then(function (r) { document.title = got + ' fetch=' + r[0] + ' xhr=' + r[1] + ' font-fetch=' + r[2]; });
  });
};
function openSecret() {
  var w = window.open('../../../frame.html');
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
  // The event gets only a raw pointer, so this variable owns the opened window and keeps it alive
  // until the test ends.
  std::unique_ptr<WebBrowser> popup;
  log.onNewWindow = [&](NewWindow2Args* a) {
    popup = MakeBrowser(Engine::WebEngine);
    a->browser = popup.get();
  };
  ASSERT_TRUE(NavigateAndWait(browser.get(), log, QUrl::fromLocalFile(site + "/a/b/c/page.html").toString()));
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("here="); }))
      << browser->LocationName().toStdString();
  // One comparison covers both sides of the rule. The colour and the font count show that the
  // style sheet and its font were applied, while the script is refused the same red.png, look.css
  // and one.ttf that the page displays.
  EXPECT_EQ(browser->LocationName().toStdString(),
            "here=1 up=1 site=1 beyond=0 dot=0 link=0 colour=rgb(1, 2, 3) font=1 script=no frame=refused "
            "fetch=refused xhr=refused font-fetch=refused");

  // A window the page opens on a file of its site is no way to read it.
  static_cast<TEmbeddedWB*>(browser.get())->page()->runJavaScript("openSecret()");
  // The script runs asynchronously, so the outcome is awaited in the title. A new window may still
  // be blank, so openSecret() looks again every 100 ms, up to 100 times, until it finds text or
  // touching the document throws; the throw is what gives "refused".
  ASSERT_TRUE(WaitUntil([&] { return browser->LocationName().startsWith("popup="); }))
      << browser->LocationName().toStdString();
  EXPECT_EQ(browser->LocationName(), "popup=refused");
}

}  // namespace
}  // namespace velm::web::test
