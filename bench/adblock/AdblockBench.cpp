// CheckAdUrl per request over 100,000 request addresses with 40,000 rules
// taken from EasyList (the copy Debian ships with webext-ublock-origin-firefox,
// installed by ./setup.sh), reduced to the host and path substrings our rules
// are: median and 99th percentile, against a naive loop over the rules in the
// same run, and the time to compile the rules.
//
//   adblock_bench [path/to/easylist.txt]
#include "prefs/AdBlocker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRules = 40000;
constexpr int kRequests = 100000;
constexpr int kNaiveRequests = 1000;  // the loop is slow: a sample of the same addresses

QString FindList(int argc, char** argv) {
  if (argc > 1) return QString::fromLocal8Bit(argv[1]);
  QProcess dpkg;
  dpkg.start("dpkg", {"-L", "webext-ublock-origin-firefox"});
  dpkg.waitForFinished();
  for (const QByteArray& line : dpkg.readAllStandardOutput().split('\n'))
    if (line.endsWith("/easylist/easylist.txt")) return QString::fromLocal8Bit(line);
  return {};
}

// A network filter becomes the longest literal piece of its host-and-path
// pattern: options, anchors, separators and wildcards cut it.
QString Reduce(const QString& line) {
  if (line.isEmpty() || line.startsWith('!') || line.startsWith('[') || line.startsWith("@@")) return {};
  if (line.contains("##") || line.contains("#@#") || line.contains("#?#") || line.contains("#$#")) return {};
  QString p = line.section('$', 0, 0);
  if (p.startsWith('/') && p.endsWith('/') && p.size() > 1) return {};  // a regular expression
  while (p.startsWith('|')) p.remove(0, 1);
  while (p.endsWith('|')) p.chop(1);
  QString best;
  for (const QString& piece : p.split(QRegularExpression("[*^]"), Qt::SkipEmptyParts))
    if (piece.size() > best.size()) best = piece;
  return best.size() >= 4 && best.size() <= 100 ? best : QString();
}

struct Stats {
  double median, p99, mean;
};
Stats Percentiles(std::vector<double> ns) {
  std::sort(ns.begin(), ns.end());
  double sum = 0;
  for (double v : ns) sum += v;
  return {ns[ns.size() / 2], ns[std::min(ns.size() - 1, size_t(double(ns.size()) * 0.99))], sum / double(ns.size())};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString path = FindList(argc, argv);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "EasyList not found: run bench/adblock/setup.sh first\n");
    return 1;
  }
  QStringList rules;
  QSet<QString> seen;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString r = Reduce(QString::fromUtf8(raw).trimmed());
    if (r.isEmpty() || seen.contains(r)) continue;
    seen.insert(r);
    rules << r;
    if (rules.size() == kRules) break;
  }
  std::printf("rules: %lld from %s\n", static_cast<long long>(rules.size()), qPrintable(path));

  // Request addresses: page resources of ordinary sites, one in ten carrying
  // a listed substring somewhere in it (as an ad request would).
  QRandomGenerator rng(2026);
  const QStringList words = {"news", "shop", "static", "cdn", "img", "assets", "media", "app", "api", "video",
                             "blog", "mail", "docs", "files", "search", "maps", "store", "help", "live", "data"};
  const QStringList files = {"main.js", "style.css", "logo.png", "photo.jpg", "index.html", "bundle.min.js",
                             "font.woff2", "data.json", "thumb.webp", "player.js"};
  std::vector<QString> urls;
  urls.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    const auto w = [&] { return words[rng.bounded(words.size())]; };
    QString u = QStringLiteral("https://%1.%2%3.com/%4/%5/%6?v=%7")
                    .arg(w(), w())
                    .arg(rng.bounded(1000))
                    .arg(w(), w(), files[rng.bounded(files.size())])
                    .arg(rng.bounded(100000));
    if (rng.bounded(10) == 0) u.insert(u.indexOf('/', 8), "/" + rules[rng.bounded(rules.size())]);
    urls.push_back(u);
  }

  velm::AdBlocker blocker(1 << 17);
  blocker.SetEnabled(true);
  QElapsedTimer compile;
  compile.start();
  const auto set = blocker.Publish(1, rules);
  const double compileMs = compile.nsecsElapsed() / 1e6;

  using Clock = std::chrono::steady_clock;
  std::vector<double> fast;
  fast.reserve(urls.size());
  int blocked = 0;
  for (int round = 0; round < 2; ++round) {  // the first round warms the caches
    fast.clear();
    blocked = 0;
    for (const QString& u : urls) {
      const auto t0 = Clock::now();
      blocked += blocker.CheckAdUrl(u);
      fast.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count()));
      if (fast.size() % 65536 == 0) blocker.Drain(nullptr);
    }
    blocker.Drain(nullptr);
  }

  std::vector<double> naive;
  int naiveBlocked = 0, agree = 0;
  for (int i = 0; i < kNaiveRequests; ++i) {
    const QString& u = urls[size_t(i) * (urls.size() / kNaiveRequests)];
    const auto t0 = Clock::now();
    int hit = -1;
    for (int r = 0; r < rules.size(); ++r)
      if (u.contains(rules.at(r))) {
        hit = r;
        break;
      }
    naive.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count()));
    naiveBlocked += hit >= 0;
    agree += hit == set->matcher.FirstMatch(u);
  }

  const Stats f = Percentiles(fast), n = Percentiles(naive);
  std::printf("automaton states: %d, compile of %lld rules: %.1f ms\n", set->matcher.StateCount(),
              static_cast<long long>(rules.size()), compileMs);
  std::printf("CheckAdUrl   over %d requests: median %.2f us, p99 %.2f us, mean %.2f us, blocked %d\n", kRequests,
              f.median / 1e3, f.p99 / 1e3, f.mean / 1e3, blocked);
  std::printf("naive loop   over %d requests: median %.2f us, p99 %.2f us, mean %.2f us, blocked %d\n",
              kNaiveRequests, n.median / 1e3, n.p99 / 1e3, n.mean / 1e3, naiveBlocked);
  std::printf("same answer as the loop: %d of %d\n", agree, kNaiveRequests);
  std::printf("adblock median: %.2f us (goal <= 5 us); naive / CheckAdUrl median: %.0fx (goal >= 100x)\n",
              f.median / 1e3, n.median / f.median);
  // The line bench/run.sh reads: CheckAdUrl's median against the naive loop's.
  std::printf("VELM_PAIR\tmedian_vs_naive_loop\t%.6g\t%.6g\tus\n", f.median / 1e3, n.median / 1e3);
  return agree == kNaiveRequests ? 0 : 2;
}
