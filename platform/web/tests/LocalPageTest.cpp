// A page opened from disk is an origin of its own: its script reads no other
// local file and reaches no address on the network.
#include "platform/web/tests/WebTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

}  // namespace
}  // namespace velm::web::test
