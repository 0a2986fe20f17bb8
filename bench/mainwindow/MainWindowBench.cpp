// Start of Velmorant to its first page's document-complete against a plain
// WebEngine browser (both as fresh processes, cold and warm), and opening and
// closing 100 pages in the main window against 100 plain views, with the
// memory each page takes (this process and its WebEngine helpers).
#include "testsupport/WaitUntil.h"
#include "platform/web/EmbeddedWB.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "testsupport/LoopbackHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

velm::test::LoopbackHttpServer* g_server = nullptr;

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  return velm::test::WaitUntil(done, timeoutMs, 2);
}

// Resident memory in kB of a process and all its descendants.
qint64 TreeRssKb(qint64 pid) {
  qint64 total = 0;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) total += line.mid(6).trimmed().split(' ').value(0).toLongLong();
  const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& task : tasks) {
    QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
    if (!children.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& child : children.readAll().split(' '))
      if (child.trimmed().toLongLong() > 0) total += TreeRssKb(child.trimmed().toLongLong());
  }
  return total;
}

// One start of a browser program on the fixture page: milliseconds until the
// page's load handler reached the server, -1 when it never did.
double TimeToFirstPage(const QString& program, const QString& home) {
  const int before = g_server->requestCount("/done");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VELMORANT_HOME", home + "/home");
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_CACHE_HOME", home + "/cache");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (geteuid() == 0) env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  for (const char* d : {"/home", "/config", "/data", "/cache", "/run"}) QDir().mkpath(home + d);
  QFile::setPermissions(home + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer clock;
  clock.start();
  process.start(program, {g_server->url("/start")});
  const bool done = WaitUntil([&] { return g_server->requestCount("/done") > before; }, 60000);
  const double ms = clock.nsecsElapsed() / 1e6;
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  return done ? ms : -1;
}

std::map<std::string, double> g_results;

void StartBench(benchmark::State& state, const QString& program, const char* name) {
  QTemporaryDir home;
  std::vector<double> warm;
  double cold = 0;
  for (auto _ : state) {
    cold = TimeToFirstPage(program, home.path());  // a fresh program folder and profile
    for (int i = 0; i < 3; ++i) warm.push_back(TimeToFirstPage(program, home.path()));
    state.SetIterationTime(cold / 1000.0);
  }
  std::sort(warm.begin(), warm.end());
  state.counters["cold_ms"] = cold;
  state.counters["warm_ms"] = warm.empty() ? 0 : warm[warm.size() / 2];
  g_results[std::string(name) + " cold"] = cold;
  g_results[std::string(name) + " warm"] = warm.empty() ? 0 : warm[warm.size() / 2];
}

void BM_Velmorant_StartToFirstPage(benchmark::State& state) {
  StartBench(state, QStringLiteral(VELM_BENCH_BIN_DIR "/Velmorant"), "velmorant");
}
BENCHMARK(BM_Velmorant_StartToFirstPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainBrowserStartToFirstPage(benchmark::State& state) {
  StartBench(state, QStringLiteral(VELM_BENCH_DIR "/plain_webengine_browser"), "plain");
}
BENCHMARK(BM_Baseline_PlainBrowserStartToFirstPage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kPages = 100;

void BM_Baseline_PlainViews100(benchmark::State& state) {
  for (auto _ : state) {
    const qint64 before = TreeRssKb(getpid());
    std::vector<std::unique_ptr<QWebEngineView>> views;
    int loaded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPages; ++i) {
      auto view = std::make_unique<QWebEngineView>();
      QObject::connect(view.get(), &QWebEngineView::loadFinished, [&](bool) { ++loaded; });
      view->resize(800, 600);
      view->load(QUrl(g_server->url(QStringLiteral("/p%1").arg(i))));
      views.push_back(std::move(view));
    }
    WaitUntil([&] { return loaded >= kPages; }, 120000);
    const qint64 peak = TreeRssKb(getpid());
    state.counters["open_ms"] = clock.nsecsElapsed() / 1e6;
    clock.restart();
    views.clear();
    state.counters["close_ms"] = clock.nsecsElapsed() / 1e6;
    WaitUntil([] { return false; }, 200);
    state.counters["kB_per_page"] = double(peak - before) / kPages;
    g_results["plain kB/page"] = double(peak - before) / kPages;
  }
}
BENCHMARK(BM_Baseline_PlainViews100)->Iterations(1)->Unit(benchmark::kMillisecond);

// The program's page browser alone, to tell the web layer's share from the window's.
void BM_Baseline_EmbeddedBrowsers100(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<TEmbeddedWB>> browsers;
    int loaded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPages; ++i) {
      auto browser = std::make_unique<TEmbeddedWB>();
      QObject::connect(browser.get(), &velm::web::WebBrowser::DocumentComplete,
                       [&](velm::web::WebBrowser*, const QString&, bool top) { loaded += top; });
      browser->resize(800, 600);
      browser->Navigate(g_server->url(QStringLiteral("/e%1").arg(i)));
      browsers.push_back(std::move(browser));
    }
    WaitUntil([&] { return loaded >= kPages; }, 120000);
    state.counters["open_ms"] = clock.nsecsElapsed() / 1e6;
    browsers.clear();
  }
}
BENCHMARK(BM_Baseline_EmbeddedBrowsers100)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainWindow_OpenClose100Pages(benchmark::State& state) {
  for (auto _ : state) {
    TjuTabList list;
    TjuTabList* old = TabList;
    TabList = &list;
    {
      TfrmMain window(&list);
      window.resize(1000, 700);
      window.show();
      const qint64 before = TreeRssKb(getpid());
      const int first = list.ActiveId;
      QElapsedTimer clock;
      clock.start();
      for (int i = 0; i < kPages; ++i)
        NavigatePage(g_server->url(QStringLiteral("/p%1").arg(i)), -1, i % 2 ? first : 0, 0, -1, false, 0);
      WaitUntil([&] {
        int complete = 0;
        for (TjuTab* page : list.Items) complete += page->LoadState == velm::web::READYSTATE_COMPLETE;
        return complete >= kPages;
      }, 120000);
      const qint64 peak = TreeRssKb(getpid());
      state.counters["open_ms"] = clock.nsecsElapsed() / 1e6;
      clock.restart();
      for (int i = list.Count() - 1; i >= 0; --i) window.ClosePage(list.Items[i]->Id);
      state.counters["close_ms"] = clock.nsecsElapsed() / 1e6;
      WaitUntil([] { return false; }, 200);
      state.counters["kB_per_page"] = double(peak - before) / kPages;
      g_results["velmorant kB/page"] = double(peak - before) / kPages;
    }
    TabList = old;
  }
}
BENCHMARK(BM_MainWindow_OpenClose100Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred) times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  NSGetData = ProvidePage;
  velm::test::LoopbackHttpServer server;
  g_server = &server;
  server.setPage("/start", "<html><head><title>start</title></head><body onload=\"fetch('/done')\">"
                           "<h1>Start</h1><p>A small local page.</p></body></html>");
  server.setPage("/done", "ok");
  server.setHandler([](const velm::test::LoopbackHttpServer::Request& r) {
    velm::test::LoopbackHttpServer::Response response;
    response.body = "<html><head><title>" + r.path + "</title></head><body><p>" + r.path + "</p></body></html>";
    return response;
  });

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [](const char* label, const std::string& a, const std::string& b) {
    if (!g_results.count(a) || !g_results.count(b) || g_results[b] <= 0) return;
    std::printf("%-52s %.2fx baseline (%.0f vs %.0f)\n", label, g_results[a] / g_results[b], g_results[a], g_results[b]);
  };
  std::printf("\n");
  ratio("start to first page, cold (ms):", "velmorant cold", "plain cold");
  ratio("start to first page, warm (ms):", "velmorant warm", "plain warm");
  ratio("memory per open page (kB):", "velmorant kB/page", "plain kB/page");
  std::printf("open and close 100 pages: %.0f ms (100 plain views: %.0f ms)\n",
              reporter.times["BM_MainWindow_OpenClose100Pages"], reporter.times["BM_Baseline_PlainViews100"]);
  benchmark::Shutdown();
  return 0;
}
