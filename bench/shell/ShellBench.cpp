#include "platform/ipc/SingleInstance.h"
#include "shell/KestdmCommandLine.h"
#include "shell/Protocolvqu.h"
#include "shell/Tabu.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- Page model ----------------------------------------------------------------

// Opens n pages (a third of them children of the page before), titles them,
// then closes them all from the first.
void BM_PageModel1000(benchmark::State& state) {
  for (auto _ : state) {
    TjuTabList list;
    for (int i = 0; i < 1000; ++i) {
      const int parent = i % 3 == 2 ? list.LastId : 0;
      const int id = list.AddPage(parent, QStringLiteral("http://site%1.example/").arg(i), QString(), 0);
      list.PageById(id)->SetPageTitle(QStringLiteral("Page number %1 of the run").arg(i));
    }
    list.SetActivePage(1);
    while (list.Count() > 0) list.RemovePage(list.PageByIndex(0)->Id);
    benchmark::DoNotOptimize(list.LastId);
  }
}
BENCHMARK(BM_PageModel1000)->Unit(benchmark::kMillisecond);

// Baseline: the same titles and addresses in plain records, erased from the front.
struct PlainPage {
  int id, parent;
  QString url, title;
};
void BM_Baseline_PlainPages1000(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<PlainPage*> pages;
    for (int i = 0; i < 1000; ++i)
      pages.push_back(new PlainPage{i + 1, i % 3 == 2 ? i : 0, QStringLiteral("http://site%1.example/").arg(i),
                                    QStringLiteral("Page number %1 of the run").arg(i)});
    while (!pages.empty()) {
      delete pages.front();
      pages.erase(pages.begin());
    }
    benchmark::DoNotOptimize(pages);
  }
}
BENCHMARK(BM_Baseline_PlainPages1000)->Unit(benchmark::kMillisecond);

// ---- Command line ----------------------------------------------------------------

const QString kLine =
    QStringLiteral("\"/opt/velmorant/bin/Velmorant\" \"http://www.example.com/search?q=a b\" -id=12 -parent_id=3 "
                   "-new -deactive -lock -sticky=\"Quarterly report\"");

void BM_TokenizeCommandLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velm::TokenizeCommandLine(kLine));
}
BENCHMARK(BM_TokenizeCommandLine);

void BM_Baseline_SplitAtBlanks(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kLine.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}
BENCHMARK(BM_Baseline_SplitAtBlanks);

// ---- Internal pages -------------------------------------------------------------------

void Serve(benchmark::State& state, const QString& path) {
  for (auto _ : state) {
    bool complete = false;
    QByteArray content;
    QString text;
    ProvidePage(path, complete, content, text);
    benchmark::DoNotOptimize(content);
  }
}
void BM_ProvidePage_About(benchmark::State& state) { Serve(state, QStringLiteral("about")); }
void BM_ProvidePage_Error404(benchmark::State& state) { Serve(state, QStringLiteral("error/404?http://gone.example/a/b")); }
void BM_ProvidePage_Image(benchmark::State& state) { Serve(state, QStringLiteral("images/Velm_solo.gif")); }
BENCHMARK(BM_ProvidePage_About);
BENCHMARK(BM_ProvidePage_Error404);
BENCHMARK(BM_ProvidePage_Image);

// Baseline: reading the resource alone.
void BM_Baseline_ReadResource(benchmark::State& state) {
  velm::PageResource(QStringLiteral("PG_ERROR404"));  // registers the resources
  for (auto _ : state) {
    QFile file(QStringLiteral(":/velm-pages/PG_ERROR404"));
    file.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(file.readAll());
  }
}
BENCHMARK(BM_Baseline_ReadResource);

void BM_PageResource(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(velm::PageResource(QStringLiteral("pg_error404")));
}
BENCHMARK(BM_PageResource);

// ---- Hand-over -----------------------------------------------------------------------

// A listening first instance on a thread of its own.
class ServerThread : public QThread {
 public:
  void run() override {
    velm::ipc::SingleInstanceServer server;
    ok = server.listen(QStringLiteral("velm-bench"));
    ready = true;
    if (ok) exec();
  }
  std::atomic<bool> ready{false}, ok{false};
};

void BM_HandOverRoundTrip(benchmark::State& state) {
  QTemporaryDir dir;
  ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
  ServerThread thread;
  thread.start();
  while (!thread.ready) QThread::msleep(1);
  if (!thread.ok) {
    state.SkipWithError("no listener");
    return;
  }
  velm::ipc::SingleInstanceClient client;
  const QByteArray line = kLine.toUtf8() + '\0';
  for (auto _ : state)
    if (client.send(QStringLiteral("velm-bench"), velm::ipc::CD_COMMANDLINE, line) !=
        velm::ipc::SingleInstanceClient::Result::Delivered)
      state.SkipWithError("not delivered");
  thread.quit();
  thread.wait();
}
BENCHMARK(BM_HandOverRoundTrip)->Unit(benchmark::kMicrosecond);

// Baseline: the same bytes there and an answer back over a connected socket pair.
void BM_Baseline_SocketPairEcho(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  const QByteArray frame = velm::ipc::EncodeMessage(velm::ipc::CD_COMMANDLINE, kLine.toUtf8() + '\0');
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char buffer[4096];
    while (!stop) {
      const ssize_t n = read(fds[1], buffer, sizeof buffer);
      if (n <= 0) break;
      (void)!write(fds[1], buffer, 8);
    }
  });
  char answer[8];
  for (auto _ : state) {
    (void)!write(fds[0], frame.constData(), static_cast<size_t>(frame.size()));
    (void)!read(fds[0], answer, sizeof answer);
  }
  stop = true;
  shutdown(fds[0], SHUT_RDWR);
  echo.join();
  close(fds[0]);
  close(fds[1]);
}
BENCHMARK(BM_Baseline_SocketPairEcho)->Unit(benchmark::kMicrosecond);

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
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* label, const char* measured, const char* baseline) {
    if (!reporter.times.count(measured) || !reporter.times.count(baseline)) return;
    std::printf("%-48s %.2fx baseline\n", label, reporter.times[measured] / reporter.times[baseline]);
  };
  std::printf("\n");
  ratio("page model, 1,000 pages opened and closed:", "BM_PageModel1000", "BM_Baseline_PlainPages1000");
  ratio("command line tokenizer / split at blanks:", "BM_TokenizeCommandLine", "BM_Baseline_SplitAtBlanks");
  ratio("error/404 page / reading its resource:", "BM_ProvidePage_Error404", "BM_Baseline_ReadResource");
  ratio("hand-over round trip / socket pair echo:", "BM_HandOverRoundTrip", "BM_Baseline_SocketPairEcho");
  benchmark::Shutdown();
  return 0;
}
