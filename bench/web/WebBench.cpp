// Parse-to-DOM speed of the headless engine against gumbo's own parse of the
// same page, and the time from navigate to document-complete on WebEngine.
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

void BM_GumboParse(benchmark::State& state) {
  const QByteArray& page = TwoMegabytePage();
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&Options(), page.constData(), page.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&Options(), out);
  }
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HeadlessParseToDom(benchmark::State& state) {
  const QByteArray& page = TwoMegabytePage();
  for (auto _ : state) {
    auto doc = velm::web::ParseDocument(page, "http://bench.test/");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_HeadlessParseToDom)->Unit(benchmark::kMillisecond)->Iterations(10);

// Both in one loop, so the ratio compares runs under the same load.
void BM_ParseToDomOverGumbo(benchmark::State& state) {
  const QByteArray& page = TwoMegabytePage();
  double gumboMs = 0, domMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    GumboOutput* out = gumbo_parse_with_options(&Options(), page.constData(), page.size());
    gumbo_destroy_output(&Options(), out);
    gumboMs += t.nsecsElapsed() / 1e6;
    t.restart();
    auto doc = velm::web::ParseDocument(page, "http://bench.test/");
    benchmark::DoNotOptimize(doc);
    doc.reset();
    domMs += t.nsecsElapsed() / 1e6;
  }
  state.counters["gumbo_ms"] = gumboMs / state.iterations();
  state.counters["dom_ms"] = domMs / state.iterations();
  state.counters["ratio"] = domMs / gumboMs;
}
BENCHMARK(BM_ParseToDomOverGumbo)->Unit(benchmark::kMillisecond)->Iterations(10);

// Navigate to document-complete of a small internal page; the first load of
// the process (engine start included) is reported apart from the warm ones.
double LoadOnce(TEmbeddedWB& browser, const QString& url) {
  QEventLoop loop;
  QElapsedTimer t;
  auto c = QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &loop,
                            [&](velm::web::WebBrowser*, const QString&, bool top) {
                              if (top) loop.quit();
                            });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  t.start();
  browser.Navigate(url);
  loop.exec();
  QObject::disconnect(c);
  return t.nsecsElapsed() / 1e6;
}

void BM_WebEngineNavigateToComplete(benchmark::State& state) {
  static TEmbeddedWB* browser = [] {
    auto* b = new TEmbeddedWB;
    b->resize(800, 600);
    b->show();
    return b;
  }();
  static int n = 0;
  static const double first = LoadOnce(*browser, "http://velmorant/bench?first");
  for (auto _ : state) {
    const double ms = LoadOnce(*browser, "http://velmorant/bench?" + QString::number(++n));
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["first_load_ms"] = first;
}
BENCHMARK(BM_WebEngineNavigateToComplete)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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

void BM_ManyBrowsersLoading(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double plainMs = 0, browserMs = 0;
  for (auto _ : state) {
    plainMs += LoadMany(
        n,
        [](std::function<void()> finished) {
          auto* view = new QWebEngineView;
          view->setPage(new QWebEnginePage(velm::web::SharedProfile(), view));
          QObject::connect(view->page(), &QWebEnginePage::loadFinished, view, [finished](bool) { finished(); });
          return view;
        },
        [](QWidget* w, const QString& url) { static_cast<QWebEngineView*>(w)->load(QUrl(url)); });
    const double ms = LoadMany(
        n,
        [](std::function<void()> finished) {
          auto* browser = new TEmbeddedWB;
          QObject::connect(browser, &velm::web::WebBrowser::DocumentComplete, browser,
                           [finished](velm::web::WebBrowser*, const QString&, bool top) {
                             if (top) finished();
                           });
          return browser;
        },
        [](QWidget* w, const QString& url) { static_cast<TEmbeddedWB*>(w)->Navigate(url); });
    browserMs += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["plain_ms"] = plainMs / state.iterations();
  state.counters["browser_ms"] = browserMs / state.iterations();
  state.counters["ratio"] = browserMs / plainMs;
}
BENCHMARK(BM_ManyBrowsersLoading)->Arg(30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
