// The work a completed document costs in the main window (history and
// tracking rows, page commands, the checksum of a watched page) for a 1 MB
// page with 2,000 links, against a bare snapshot of the same page; and 30
// pages loading at once in the main window against 30 plain views. Prints
// the ratios at the end.
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "pagetools/Install.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/core/ProgramFolder.h"
#include "platform/web/DomSnapshot.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/WebSetup.h"
#include "shell/Mainfrm.h"
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

const QString kSession = QStringLiteral("Nv7[q;Z|2~");
constexpr int kPages = 30;

velm::test::LoopbackHttpServer* g_server = nullptr;
std::map<std::string, double> g_ms;

using velm::bench::QuietDialogs;

// About 1 MB: 2,000 links in paragraphs of text, a shortcut icon and a few page commands.
QByteArray BigPage() {
  QByteArray html = "<html><head><title>big</title><link rel='shortcut icon' href='/favicon.ico'></head><body>";
  html += "<zaziv_tag action='unknown'></zaziv_tag><zaziv_tag action='Lock'></zaziv_tag>";
  int i = 0;
  while (html.size() < 1000000) {
    html += "<p>Paragraph " + QByteArray::number(i) + " of the research page, with some words to read and "
            "<a href='http://host" + QByteArray::number(i % 2000) + ".example/path/" + QByteArray::number(i) +
            "'>link " + QByteArray::number(i) + "</a> inside it, and more words after the link.";
    for (int k = 0; k < 4; ++k) html += " Filler text that makes the page heavier without more links.";
    html += "</p>\n";
    ++i;
  }
  return html + "</body></html>";
}

void PrepareTables() {
  velm::bench::RunChecker();
  velm::bench::LogIn({.session = kSession, .historyDomainDepth = 3, .answerDefaultBrowser = true});
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  const double now = velm::NowDayNumber();
  // A user with a history of 2,000 addresses and as many tracked visits.
  velm::bench::FillTable(conn, "history", 2000, [&](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(1);
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("LAST_VISITED")->SetAsFloat(now - i % 30);
    t.FieldByName("VISITED")->SetAsInteger(1);
  });
  velm::bench::FillTable(conn, "tracking", 2000, [&](TAdsTable& t, int i) {
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("USER_ID")->SetAsInteger(1);
    t.FieldByName("ACCESS_TIME")->SetAsFloat(now - i / 1440.0);
  });
  velm::bench::FillTable(conn, "SCHEDULE.ADT", 1, [&](TAdsTable& t, int) {
    t.FieldByName("USER_ID")->SetAsInteger(1);
    t.FieldByName("IS_GROUP")->SetAsBoolean(false);
    t.FieldByName("URL")->SetAsString("http://watched.example/");
    t.FieldByName("ENABLED")->SetAsBoolean(true);
  });
}

struct Program {
  QuietDialogs dialogs;
  std::unique_ptr<TdmKestrova> dm;
  TjuTabList list;
  std::unique_ptr<TfrmMain> window;
  Program() {
    dm = std::make_unique<TdmKestrova>();
    dmKestrova = dm.get();
    dm->Dialogs = &dialogs;
    dm->DataModuleCreate();
    TabList = &list;
    window = std::make_unique<TfrmMain>(&list);
    window->resize(1000, 700);
    window->show();
    velm::pagetools::Create();
    velm::pagetools::Connect();
  }
  ~Program() {
    window.reset();
    dm.reset();
    dmKestrova = nullptr;
  }
};

Program* g_program = nullptr;

// The snapshot alone and the snapshot with the handler's work, measured in
// turns in the same loop so that the machine's load falls on both alike.
void BM_DocumentComplete1MB(benchmark::State& state) {
  Program& program = *g_program;
  if (!program.dm->LoggedIn) {
    state.SkipWithError("no user was taken up");
    return;
  }
  const QByteArray html = BigPage();
  // A watched page (opened by a browsing event) in the main window, on the
  // headless engine, already holding the page.
  const int id = program.list.AddPage(0, QString(), QString(), velm::kPageScheduled);
  velm::web::HeadlessBrowser browser;
  browser.Tag = id;
  program.list.PageById(id)->Browser = &browser;
  program.list.PageById(id)->SetEventId(1);
  bool loaded = false;
  QObject::connect(&browser, &velm::web::WebBrowser::DocumentComplete, &browser,
                   [&](velm::web::WebBrowser*, const QString&, bool top) { loaded = loaded || top; });
  browser.Navigate(g_server->url("/big"));
  velm::test::WaitUntil([&] { return loaded; }, 60000);
  program.window->BindPageBrowser(&browser);
  std::vector<double> snapshot, complete;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto bare = velm::web::ParseDocument(html, g_server->url("/big"));
    benchmark::DoNotOptimize(bare.get());
    snapshot.push_back(timer.nsecsElapsed() / 1e6);
    bare.reset();

    program.list.PageById(id)->EventLoaded = false;  // compared at every completed document
    timer.restart();
    auto doc = velm::web::ParseDocument(html, g_server->url("/big"));  // the snapshot the handler reads
    benchmark::DoNotOptimize(doc.get());
    emit browser.DocumentComplete(&browser, browser.LocationURL(), true);
    complete.push_back(timer.nsecsElapsed() / 1e6);
  }
  // Medians: a stray pause of the machine does not count.
  std::sort(snapshot.begin(), snapshot.end());
  std::sort(complete.begin(), complete.end());
  g_ms["snapshot"] = snapshot[snapshot.size() / 2];
  g_ms["document complete"] = complete[complete.size() / 2];
  state.counters["snapshot_ms"] = g_ms["snapshot"];
  state.counters["complete_ms"] = g_ms["document complete"];
  program.list.PageById(id)->Browser = nullptr;
  program.list.RemovePage(id);
}
BENCHMARK(BM_DocumentComplete1MB)->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_Baseline_PlainViews30(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<QWebEngineView>> views;
    int loaded = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPages; ++i) {
      auto view = std::make_unique<QWebEngineView>();
      QObject::connect(view.get(), &QWebEngineView::loadFinished, [&](bool) { ++loaded; });
      view->resize(800, 600);
      view->load(QUrl(g_server->url(QStringLiteral("/plain%1").arg(i))));
      views.push_back(std::move(view));
    }
    velm::test::WaitUntil([&] { return loaded >= kPages; }, 120000, 2);
    g_ms["plain views"] = clock.nsecsElapsed() / 1e6;
    views.clear();
    velm::test::WaitUntil([] { return false; }, 200);
  }
}
BENCHMARK(BM_Baseline_PlainViews30)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainWindow_30PagesAtOnce(benchmark::State& state) {
  Program& program = *g_program;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    QList<int> ids;
    for (int i = 0; i < kPages; ++i)
      ids << NavigatePage(g_server->url(QStringLiteral("/page%1").arg(i)), -1, 0, 0, -1, false, 0);
    int handled = 0;
    for (int id : ids)
      if (auto* b = program.list.BrowserById(id))
        QObject::connect(b, &velm::web::WebBrowser::DocumentComplete, program.window.get(),
                         [&](velm::web::WebBrowser*, const QString&, bool top) { handled += top; });
    velm::test::WaitUntil([&] { return handled >= kPages; }, 120000, 2);
    g_ms["main window"] = clock.nsecsElapsed() / 1e6;
    for (int id : ids) program.window->ClosePage(id);
    velm::test::WaitUntil([] { return false; }, 200);
  }
}
BENCHMARK(BM_MainWindow_30PagesAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
  QApplication app(argc, argv);
  NSGetData = ProvidePage;
  velm::test::LoopbackHttpServer server;
  g_server = &server;
  server.setPage("/big", BigPage());
  // Ordinary pages of some size with links, the same for both sides.
  server.setHandler([](const velm::test::LoopbackHttpServer::Request& r) {
    velm::test::LoopbackHttpServer::Response response;
    QByteArray body = "<html><head><title>" + r.path + "</title></head><body>";
    for (int i = 0; i < 200; ++i)
      body += "<p>Text of the page with <a href='/l" + QByteArray::number(i) + "'>a link</a>.</p>";
    response.body = body + "</body></html>";
    return response;
  });
  PrepareTables();
  Program program;
  g_program = &program;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto ratio = [](const char* id, const char* label, const char* a, const char* b, double goal) {
    if (!g_ms.count(a) || !g_ms.count(b) || g_ms[b] <= 0) return;
    std::printf("%-58s %.2fx (%.1f ms vs %.1f ms; goal %.1fx)\n", label, g_ms[a] / g_ms[b], g_ms[a], g_ms[b], goal);
    // The line bench/run.sh reads.
    std::printf("VELM_PAIR\t%s\t%.6g\t%.6g\tms\n", id, g_ms[a], g_ms[b]);
  };
  std::printf("\n");
  ratio("document_complete_1mb", "document complete of a 1 MB page / bare snapshot:", "document complete", "snapshot", 1.3);
  ratio("pages_30_at_once", "30 pages at once in the main window / 30 plain views:", "main window", "plain views", 1.2);
  g_program = nullptr;
  benchmark::Shutdown();
  return 0;
}
