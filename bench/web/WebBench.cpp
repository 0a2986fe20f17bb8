// Parse-to-DOM speed of the headless engine against gumbo's own parse of the
// same page, and loads on WebEngine through the program's browser against
// plain views, each pair in alternating rounds.
#include "bench/support/BenchPair.h"
#include "platform/web/DomSnapshot.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/InternalHost.h"
#include "platform/web/WebSetup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <unistd.h>

namespace {

// About 2 MB of ordinary markup: tables, links, forms, paragraphs.
const QByteArray& TwoMegabytePage() {
  static const QByteArray page = [] {
    QByteArray html = "<!DOCTYPE html><html><head><title>Bench</title></head><body>";
    int i = 0;
    while (html.size() < 2 * 1024 * 1024) {
      html += "<div class='item'><h3>Item " + QByteArray::number(i) + "</h3><p>Some <b>text</b> with a <a href='/p/" +
              QByteArray::number(i) + "?q=1&amp;r=2'>link</a> and more words here.</p><table><tr><td>a</td><td>" +
              QByteArray::number(i * 7) + "</td></tr><tr><td>b</td><td>c</td></tr></table>"
              "<form action='/f'><input name='n" + QByteArray::number(i) + "' value='v'><select><option>x</option>"
              "<option selected>y</option></select></form></div>\n";
      ++i;
    }
    return html + "</body></html>";
  }();
  return page;
}

// The options the headless engine parses with (no parse-error records).
const GumboOptions& Options() {
  static const GumboOptions options = [] {
    GumboOptions o = kGumboDefaultOptions;
    o.max_errors = 0;
    return o;
  }();
  return options;
}

// Navigate to document-complete of a small internal page in one browser,
// against a plain view of the same profile loading the same kind of page to
// its load end.
double LoadOnce(TEmbeddedWB& browser, const QString& url) {
  QEventLoop loop;
  bool done = false;
  auto c = QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &loop,
                            [&](velm::web::WebBrowser*, const QString&, bool top) {
                              if (top) {
                                done = true;
                                loop.quit();
                              }
                            });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  const double s = velm::bench::Seconds([&] {
    browser.Navigate(url);
    if (!done) loop.exec();
  });
  QObject::disconnect(c);
  if (!done) throw velm::bench::Failed("the page never completed");
  return s;
}

double PlainLoadOnce(QWebEngineView& view, const QString& url) {
  QEventLoop loop;
  bool done = false;
  auto c = QObject::connect(view.page(), &QWebEnginePage::loadFinished, &loop, [&](bool) {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  const double s = velm::bench::Seconds([&] {
    view.load(QUrl(url));
    if (!done) loop.exec();
  });
  QObject::disconnect(c);
  if (!done) throw velm::bench::Failed("the plain view never finished loading");
  return s;
}

// Many pages at once: N browsers created and each loading a small internal
// (loopback) page, until every one reported its top document-complete,
// against N plain WebEngine views loading the same pages to loadFinished.
// Both run in the same process, so the ratio compares like with like.
template <typename Make, typename Load>
double LoadMany(int n, Make make, Load load) {
  QEventLoop loop;
  int done = 0;
  std::vector<std::unique_ptr<QWidget>> widgets;
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    widgets.emplace_back(make([&] {
      if (++done == n) loop.quit();
    }));
    widgets.back()->resize(400, 300);
    widgets.back()->show();
    load(widgets.back().get(), "http://velmorant/many?" + QString::number(i));
  }
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  if (done < n) loop.exec();
  const double ms = t.nsecsElapsed() / 1e6;
  widgets.clear();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return done == n ? ms : -1;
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
    content = "<html><head><title>" + path.toUtf8() + "</title></head><body><p>small page</p><a href='/x'>x</a></body></html>";
    complete = true;
  });
  host.activate(true);

  // The headless engine's parse of a 2 MB page into its DOM (and its
  // teardown) against gumbo's own parse and teardown of it.
  const QByteArray& page = TwoMegabytePage();
  velm::bench::PairOptions pairs;
  pairs.rounds = 11;
  velm::bench::Pair("parse_to_dom_2mb",
                    [&] {
                      return velm::bench::Seconds([&] {
                        auto doc = velm::web::ParseDocument(page, "http://bench.test/");
                        benchmark::DoNotOptimize(doc);
                        doc.reset();
                      });
                    },
                    [&] {
                      return velm::bench::Seconds([&] {
                        GumboOutput* out = gumbo_parse_with_options(&Options(), page.constData(), page.size());
                        benchmark::DoNotOptimize(out);
                        gumbo_destroy_output(&Options(), out);
                      });
                    },
                    pairs);

  // Warm loads: the pair's warm-up round takes each side's first load.
  TEmbeddedWB browser;
  browser.resize(800, 600);
  browser.show();
  QWebEngineView view;
  view.setPage(new QWebEnginePage(velm::web::CurrentProfile(), &view));
  view.resize(800, 600);
  view.show();
  int n = 0;
  pairs.rounds = 21;
  velm::bench::Pair("navigate_to_complete",
                    [&] { return LoadOnce(browser, "http://velmorant/bench?" + QString::number(++n)); },
                    [&] { return PlainLoadOnce(view, "http://velmorant/plain?" + QString::number(++n)); }, pairs);

  // 30 browsers created and each loading a small internal page until every
  // one reported its top document-complete, against 30 plain views.
  pairs.rounds = 5;
  velm::bench::Pair("many_browsers_30",
                    [] {
                      const double ms = LoadMany(
                          30,
                          [](std::function<void()> finished) {
                            auto* browser = new TEmbeddedWB;
                            QObject::connect(browser, &velm::web::WebBrowser::DocumentComplete, browser,
                                             [finished](velm::web::WebBrowser*, const QString&, bool top) {
                                               if (top) finished();
                                             });
                            return browser;
                          },
                          [](QWidget* w, const QString& url) { static_cast<TEmbeddedWB*>(w)->Navigate(url); });
                      if (ms < 0) throw velm::bench::Failed("not every browser completed");
                      return ms / 1000;
                    },
                    [] {
                      const double ms = LoadMany(
                          30,
                          [](std::function<void()> finished) {
                            auto* view = new QWebEngineView;
                            view->setPage(new QWebEnginePage(velm::web::CurrentProfile(), view));
                            QObject::connect(view->page(), &QWebEnginePage::loadFinished, view,
                                             [finished](bool) { finished(); });
                            return view;
                          },
                          [](QWidget* w, const QString& url) { static_cast<QWebEngineView*>(w)->load(QUrl(url)); });
                      if (ms < 0) throw velm::bench::Failed("not every plain view finished");
                      return ms / 1000;
                    },
                    pairs);
  return velm::bench::Main(argc, argv);
}
