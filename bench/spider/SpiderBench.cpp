// The site spider's crawl of a real documentation site (the PostgreSQL
// manual of Debian's postgresql-doc-15, served from a loopback server) to
// depth 3 with 1, 8 and 32 pages loading at once, against a plain crawler on
// the same engine: time per page (the inverse of pages per second) of both,
// the set of HTML pages visited against `wget -r -l 3` over the same server,
// and the peak memory at 32 pages.
//
//   spider_bench [--benchmark_filter=…]     (bench/spider/setup.sh first)
#include "bench/spider/DocSite.h"
#include "bench/spider/MemorySampler.h"
#include "bench/spider/PlainCrawler.h"
#include "bench/spider/ProgramCrawler.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/BenchPair.h"
#include "platform/web/WebSetup.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

using velm::bench::CrawlOptions;
using velm::bench::CrawlResult;
using velm::bench::Failed;

constexpr int kDepth = 3;
constexpr int kParallel[] = {1, 8, 32};
constexpr int kMemoryParallel = 32;

struct SideRecord {
  std::map<int, QStringList> pages;                 // HTML pages of the first round, per parallel count
  std::map<int, std::vector<double>> pagesPerSecond;
  double peakKb = 0;                                // at kMemoryParallel
};

velm::bench::DocSubtree g_site;
QString g_start;
SideRecord g_spider, g_plain;

using Crawler = std::function<CrawlResult(const CrawlOptions&)>;

velm::bench::Side MakeSide(const char* name, Crawler crawl, int parallel, SideRecord& record) {
  return [=, &record] {
    if (g_start.isEmpty()) throw Failed("the documentation is not installed (run bench/spider/setup.sh)");
    std::optional<velm::bench::MemorySampler> sampler;
    if (parallel == kMemoryParallel) sampler.emplace();
    const CrawlResult result = crawl({.startUrl = g_start, .depth = kDepth, .parallel = parallel});
    if (sampler) record.peakKb = std::max(record.peakKb, sampler->PeakKb());
    if (result.timedOut) throw Failed(std::string(name) + ": the crawl did not end");
    if (result.visited.isEmpty() || result.seconds <= 0) throw Failed(std::string(name) + ": no page was examined");
    if (!record.pages.count(parallel)) record.pages[parallel] = velm::bench::HtmlPages(result.visited, g_site);
    const double pps = result.visited.size() / result.seconds;
    record.pagesPerSecond[parallel].push_back(pps);
    std::fprintf(stderr, "%s, %d at once: %lld pages in %.2f s (%.1f pages/s), %d given up\n", name, parallel,
                 static_cast<long long>(result.visited.size()), result.seconds, pps, result.failed);
    return result.seconds / result.visited.size();
  };
}

int EnvInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::web::WebSetupOptions webOptions;
  webOptions.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::bench::TempProgramHome home;
  velm::web::PrepareBeforeApplication(webOptions);
  QApplication app(argc, argv);
  velm::bench::ProgramCrawler program;
  if (!program.Problem().isEmpty()) std::fprintf(stderr, "the program: %s\n", qPrintable(program.Problem()));
  auto spider = [&program](const CrawlOptions& o) {
    const CrawlResult r = program.Crawl(o);
    if (!program.Problem().isEmpty()) throw Failed(program.Problem().toStdString());
    return r;
  };

  velm::test::LoopbackHttpServer server;
  // The sub-tree and its start page: the chapter on the server programming
  // interface (60 pages, spi*.html) unless the environment names another
  // (VELM_SPIDER_SUBTREE=sql for the SQL commands' 190, "all" for the whole
  // manual from its index; VELM_SPIDER_START for the start page).
  const QString subtree = qEnvironmentVariable("VELM_SPIDER_SUBTREE", QStringLiteral("spi"));
  const QString startPage = qEnvironmentVariable("VELM_SPIDER_START", subtree == QLatin1String("all")
                                                                          ? QStringLiteral("index.html")
                                                                          : subtree == QLatin1String("sql")
                                                                                ? QStringLiteral("sql-commands.html")
                                                                                : subtree + QStringLiteral(".html"));
  g_site = {velm::bench::FindDocFolder(), subtree == QLatin1String("all") ? QString() : subtree};
  velm::bench::WgetResult wget;
  if (!g_site.folder.isEmpty()) {
    velm::bench::ServeSubtree(server, g_site);
    g_start = server.url(QLatin1Char('/') + startPage);
    wget = velm::bench::WgetCrawl(g_start, kDepth);
    std::fprintf(stderr, "wget -r -l %d: %lld HTML pages in %.2f s %s\n", kDepth,
                 static_cast<long long>(wget.pages.size()), wget.seconds, qPrintable(wget.error));
  }

  // Alternating rounds (each side goes first in turn), medians of five at least.
  const velm::bench::PairOptions options{.rounds = std::max(5, EnvInt("VELM_SPIDER_ROUNDS", 5)), .warmups = 0,
                                         .unit = velm::bench::Unit::Milliseconds};
  for (int parallel : kParallel) {
    velm::bench::Pair("crawl_depth3_parallel_" + std::to_string(parallel),
                      MakeSide("spider", spider, parallel, g_spider),
                      MakeSide("plain crawler", velm::bench::PlainCrawl, parallel, g_plain), options);
  }
  const int rc = velm::bench::Main(argc, argv);

  std::printf("\nPages per second (median of the rounds), depth %d from %s:\n", kDepth, qPrintable(g_start));
  for (int parallel : kParallel) {
    const double ours = velm::bench::Median(g_spider.pagesPerSecond[parallel]);
    const double base = velm::bench::Median(g_plain.pagesPerSecond[parallel]);
    if (ours > 0 && base > 0)
      std::printf("  %2d at once: spider %.1f pages/s, plain crawler %.1f pages/s, %.2fx (goal 1.3x)\n", parallel, ours,
                  base, base / ours);
  }
  // With VELM_BENCH_ONLY one side ran: the line reports it alone.
  if ((g_spider.peakKb > 0 && g_plain.peakKb > 0) ||
      (qEnvironmentVariableIsSet("VELM_BENCH_ONLY") && (g_spider.peakKb > 0 || g_plain.peakKb > 0)))
    velm::bench::PrintPairLine("peak_memory_parallel_" + std::to_string(kMemoryParallel), g_spider.peakKb,
                               g_plain.peakKb, "kB");
  // The pages visited against wget's: one line per parallel count, failed when the sets differ.
  for (int parallel : kParallel) {
    const std::string name = "pages_as_wget_parallel_" + std::to_string(parallel);
    if (!wget.error.isEmpty() || wget.pages.isEmpty()) {
      std::printf("VELM_PAIR_FAILED\t%s\t%s\n", name.c_str(),
                  wget.error.isEmpty() ? "wget saved no page" : qPrintable(wget.error));
      continue;
    }
    if (!g_spider.pages.count(parallel)) continue;  // the crawl pair failed and says why
    const QString plain = velm::bench::CompareSets(g_plain.pages[parallel], wget.pages);
    std::printf("plain crawler, %d at once, against wget: %s\n", parallel, qPrintable(plain));
    const QString spider = velm::bench::CompareSets(g_spider.pages[parallel], wget.pages);
    if (spider.startsWith(QLatin1String("equal")))
      std::printf("VELM_PAIR\t%s\t%lld\t%lld\tpages\n", name.c_str(), static_cast<long long>(wget.pages.size()),
                  static_cast<long long>(wget.pages.size()));
    else
      std::printf("VELM_PAIR_FAILED\t%s\t%s\n", name.c_str(), qPrintable(spider));
  }
  return rc;
}
