// GetAllLinks over a page of about 2 MB holding 5,000 links and 20 frames of
// 250 links each (10,000 in all, one in ten a duplicate in other letter case),
// as each engine holds it, against gumbo parsing the 21 documents.
#include "bench/support/BenchPair.h"
#include "pagetools/KestdmLinks.h"
#include "platform/web/Dom.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/InternalHost.h"
#include "platform/web/WebSetup.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <unistd.h>

namespace {

constexpr int kFrames = 20;

QByteArray Links(const QByteArray& prefix, int count) {
  QByteArray html;
  for (int i = 0; i < count; ++i) {
    // Every tenth link repeats an earlier one in capitals.
    const bool repeat = i % 10 == 9;
    const int n = repeat ? i - 1 : i;
    QByteArray path = prefix + QByteArray::number(n) + "?q=" + QByteArray::number(n % 7);
    if (repeat) path = path.toUpper();
    html += "<li><a href='" + path + "'>entry " + QByteArray::number(i) + "</a></li>";
  }
  return html;
}

const QByteArray& TopPage() {
  static const QByteArray page = [] {
    QByteArray html = "<!DOCTYPE html><html><head><title>Links</title></head><body><ul>" + Links("/top/", 5000) + "</ul>";
    for (int i = 0; i < kFrames; ++i) html += "<iframe src='/frame" + QByteArray::number(i) + "'></iframe>";
    const QByteArray filler = "<p>Words of an ordinary page with <b>some</b> markup and text around the links.</p>\n";
    while (html.size() < 2 * 1024 * 1024) html += filler;
    return html + "</body></html>";
  }();
  return page;
}

QByteArray FramePage(int i) {
  return "<html><body><ul>" + Links("/f" + QByteArray::number(i) + "/", 250) + "</ul></body></html>";
}

const GumboOptions& Options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

bool LoadAndWait(velm::web::WebBrowser& browser, const QString& url) {
  QEventLoop loop;
  bool done = false;
  auto c = QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &loop,
                            [&](velm::web::WebBrowser*, const QString&, bool top) {
                              if (top) {
                                done = true;
                                loop.quit();
                              }
                            });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  browser.Navigate(url);
  if (!done) loop.exec();
  QObject::disconnect(c);
  return done;
}

int CountLinks(const velm::web::Document& document) {
  QStringList list;
  velm::GetAllLinks(document, list);
  return static_cast<int>(list.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  options.extraChromiumFlags << "--disable-gpu";
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  velm::web::InternalHost& host = velm::web::InternalHost::instance();
  host.setPageProvider([](const QString& path, bool& complete, QByteArray& content, QString&) {
    content = path.contains(QLatin1String("frame")) ? FramePage(path.section(QLatin1String("frame"), 1).toInt())
                                                    : TopPage();
    complete = true;
  });
  host.activate(true);

  QList<QByteArray> documents{TopPage()};
  for (int i = 0; i < kFrames; ++i) documents << FramePage(i);
  const auto gumboParse = [&] {
    return velm::bench::Seconds([&] {
      for (const QByteArray& html : documents) {
        GumboOutput* out = gumbo_parse_with_options(&Options(), html.constData(), html.size());
        benchmark::DoNotOptimize(out);
        gumbo_destroy_output(&Options(), out);
      }
    });
  };
  // 10,000 links less the 1,000 case duplicates.
  constexpr int kExpected = 9000;

  velm::web::HeadlessBrowser headless;
  if (!LoadAndWait(headless, QStringLiteral("http://velmorant/links"))) return 1;
  const velm::web::Document headlessDocument = headless.document();
  const int found = CountLinks(headlessDocument);
  velm::bench::Pair("get_all_links_2mb_20_frames",
                    [&] {
                      if (found != kExpected)
                        throw velm::bench::Failed("harvested " + std::to_string(found) + " links");
                      QStringList list;
                      const double s = velm::bench::Seconds([&] { velm::GetAllLinks(headlessDocument, list); });
                      benchmark::DoNotOptimize(list);
                      return s;
                    },
                    gumboParse);

  // The rendering engine: a fresh read of the live documents, then the walk.
  TEmbeddedWB browser;
  browser.resize(800, 600);
  browser.show();
  if (!LoadAndWait(browser, QStringLiteral("http://velmorant/links-live"))) return 1;
  velm::bench::PairOptions live;
  live.rounds = 5;
  velm::bench::Pair("get_all_links_webengine",
                    [&] {
                      QStringList list;
                      const double s = velm::bench::Seconds([&] { velm::GetAllLinks(browser.refreshDocument(), list); });
                      if (list.size() != kExpected)
                        throw velm::bench::Failed("harvested " + std::to_string(list.size()) + " links");
                      return s;
                    },
                    gumboParse, live);
  return velm::bench::Main(argc, argv);
}
