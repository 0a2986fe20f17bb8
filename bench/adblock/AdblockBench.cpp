// CheckAdUrl per request with 40,000 rules taken from EasyList (the copy
// Debian ships with webext-ublock-origin-firefox, installed by ./setup.sh),
// reduced to the host and path literals our rules are, over request
// addresses shaped like real ones ("www." hosts, long query strings). Each
// round times every request of a sample one by one on both sides and gives
// the median or the 99th percentile: against a Boyer-Moore-Horspool scan of
// every rule (searchers built once), and against a naive loop over the rules
// (the floor). Both answer with the first rule in list order; the answers
// must agree, and the block rate must stay near the share of ad requests.
//
//   adblock_bench [path/to/easylist.txt] [Google Benchmark flags]
#include "bench/support/BenchPair.h"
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
#include <functional>
#include <string_view>
#include <vector>

namespace {

using velm::bench::Failed;

constexpr int kRules = 40000;
constexpr int kSample = 500;  // requests each round times, one by one
constexpr int kAdShare = 10;   // one request in ten carries a listed literal

QString FindList(int& argc, char** argv) {
  if (argc > 1 && argv[1][0] != '-') {
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::copy(argv + 2, argv + argc + 1, argv + 1);
    --argc;
    return path;
  }
  QProcess dpkg;
  dpkg.start("dpkg", {"-L", "webext-ublock-origin-firefox"});
  dpkg.waitForFinished();
  for (const QByteArray& line : dpkg.readAllStandardOutput().split('\n'))
    if (line.endsWith("/easylist/easylist.txt")) return QString::fromLocal8Bit(line);
  return {};
}

// A literal that says nothing about the rule it came from: what is left after
// the parts every address has (scheme, "www.", the common top-level names and
// file kinds) is too short to point at an advertisement.
bool SaysWhatTheRuleMeant(const QString& literal) {
  static const QRegularExpression common(
      QStringLiteral("https?:?/*|://|www\\.|\\.(com|net|org|html?|php|js|css|png|gif|jpg)\\b|[^A-Za-z0-9]"));
  QString rest = literal;
  rest.remove(common);
  return rest.size() >= 4;
}

// A network filter becomes the longest literal piece of its host-and-path
// pattern (options, anchors, separators and wildcards cut it); kept only
// when the piece still says what the rule meant.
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
  if (best.size() < 4 || best.size() > 100 || !SaysWhatTheRuleMeant(best)) return {};
  return best;
}

// Request addresses of ordinary sites: "www." hosts and CDN hosts, paths of
// a few parts, query strings from none to long ones with tracking
// parameters; one in ten carries a listed literal (as an ad request would).
std::vector<QString> Requests(int count, const QStringList& rules, int* planted) {
  QRandomGenerator rng(2026);
  const QStringList words = {"news", "shop", "static", "cdn", "img", "assets", "media", "app", "api", "video",
                             "blog", "mail", "docs", "files", "search", "maps", "store", "help", "live", "data"};
  const QStringList files = {"main.js", "style.css", "logo.png", "photo.jpg", "index.html", "bundle.min.js",
                             "font.woff2", "data.json", "thumb.webp", "player.js"};
  const QStringList params = {"utm_source=newsletter", "utm_medium=email", "utm_campaign=spring_sale_2026",
                              "session=8f14e45fceea167a5a36dedd4bea2543", "lang=en-US", "ref=homepage",
                              "q=quarterly+report+2026", "page=3", "sort=price_asc", "cb=1718203947123"};
  const auto w = [&] { return words[rng.bounded(words.size())]; };
  std::vector<QString> urls;
  urls.reserve(size_t(count));
  *planted = 0;
  for (int i = 0; i < count; ++i) {
    const QString host = rng.bounded(3) ? QStringLiteral("www.%1%2.com").arg(w()).arg(rng.bounded(1000))
                                        : QStringLiteral("%1.%2%3.net").arg(w(), w()).arg(rng.bounded(1000));
    QString u = QStringLiteral("https://%1/%2/%3/%4").arg(host, w(), w(), files[rng.bounded(files.size())]);
    for (int p = 0, n = int(rng.bounded(7)); p < n; ++p)
      u += (p ? '&' : '?') + params[rng.bounded(params.size())];
    if (rng.bounded(kAdShare) == 0) {
      u.insert(u.indexOf('/', 8), "/" + rules[rng.bounded(rules.size())]);
      ++*planted;
    }
    urls.push_back(u);
  }
  return urls;
}

// One value of a round: the median or the 99th percentile of the requests.
double Percentile(std::vector<double>& ns, double p) {
  std::sort(ns.begin(), ns.end());
  return ns[std::min(ns.size() - 1, size_t(double(ns.size()) * p))];
}

using Clock = std::chrono::steady_clock;

// Times each request of `urls` alone; `check` returns the first rule's index
// (or -1), kept in `answers` for the comparison.
std::vector<double> PerRequest(const std::vector<QString>& urls, const std::function<int(const QString&)>& check,
                               std::vector<int>& answers) {
  std::vector<double> seconds;
  seconds.reserve(urls.size());
  answers.assign(urls.size(), -1);
  for (size_t i = 0; i < urls.size(); ++i) {
    const auto t0 = Clock::now();
    answers[i] = check(urls[i]);
    seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const QString path = FindList(argc, argv);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "EasyList not found: run bench/adblock/setup.sh first\n");
    return 1;
  }
  QStringList rules;
  QSet<QString> seen;
  int dropped = 0;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    const QString r = Reduce(line);
    if (r.isEmpty()) {
      dropped += !line.isEmpty() && !line.startsWith('!') && !line.contains('#');
      continue;
    }
    if (seen.contains(r)) continue;
    seen.insert(r);
    rules << r;
    if (rules.size() == kRules) break;
  }
  int planted = 0;
  const std::vector<QString> sample = Requests(kSample, rules, &planted);
  qsizetype chars = 0;
  for (const QString& u : sample) chars += u.size();
  std::printf("rules: %lld from %s (%d network rules left out: their literal says nothing)\n",
              static_cast<long long>(rules.size()), qPrintable(path), dropped);
  std::printf("requests: %d, %.0f characters on average, %d carrying a listed literal\n", kSample,
              double(chars) / kSample, planted);

  velm::AdBlocker blocker(1 << 17);
  blocker.SetEnabled(true);
  QElapsedTimer compile;
  compile.start();
  const auto set = blocker.Publish(1, rules);
  std::printf("automaton: %d states, compiled in %.1f ms\n", set->matcher.StateCount(), compile.nsecsElapsed() / 1e6);

  // The alternatives: a Horspool searcher per rule, built once, and the plain loop.
  std::vector<std::u16string> texts;
  for (const QString& r : rules) texts.emplace_back(reinterpret_cast<const char16_t*>(r.utf16()), size_t(r.size()));
  std::vector<std::boyer_moore_horspool_searcher<std::u16string::const_iterator>> searchers;
  searchers.reserve(texts.size());
  for (const std::u16string& t : texts) searchers.emplace_back(t.begin(), t.end());
  const auto horspool = [&](const QString& u) {
    const std::u16string_view v(reinterpret_cast<const char16_t*>(u.utf16()), size_t(u.size()));
    for (size_t r = 0; r < searchers.size(); ++r)
      if (std::search(v.begin(), v.end(), searchers[r]) != v.end()) return int(r);
    return -1;
  };
  const auto naive = [&](const QString& u) {
    for (int r = 0; r < rules.size(); ++r)
      if (u.contains(rules.at(r))) return r;
    return -1;
  };
  const auto ours = [&](const QString& u) {
    const velm::AdBlocker::Answer a = blocker.Check(u);
    return a.blocked ? a.rule : -1;
  };

  // Each side's last answers, compared with ours after every round of theirs.
  std::vector<int> ourAnswers, theirAnswers;
  const auto oursSide = [&](double p) {
    std::vector<double> s = PerRequest(sample, ours, ourAnswers);
    blocker.Drain(nullptr);
    const int blocked = int(std::count_if(ourAnswers.begin(), ourAnswers.end(), [](int a) { return a >= 0; }));
    // Rules that match ordinary addresses would block far more than the ads.
    if (blocked < planted || blocked > 2 * planted)
      throw Failed("blocked " + std::to_string(blocked) + " requests, " + std::to_string(planted) + " carry ads");
    return Percentile(s, p);
  };
  const auto theirSide = [&](const std::function<int(const QString&)>& check, double p) {
    std::vector<double> s = PerRequest(sample, check, theirAnswers);
    if (!ourAnswers.empty() && theirAnswers != ourAnswers) throw Failed("the answers differ from ours");
    return Percentile(s, p);
  };

  velm::bench::PairOptions options;
  options.unit = velm::bench::Unit::Microseconds;
  options.rounds = 5;
  velm::bench::Pair("median_vs_horspool", [&] { return oursSide(0.5); }, [&] { return theirSide(horspool, 0.5); },
                    options);
  velm::bench::Pair("p99_vs_horspool", [&] { return oursSide(0.99); }, [&] { return theirSide(horspool, 0.99); },
                    options);
  velm::bench::Pair("median_vs_naive_loop", [&] { return oursSide(0.5); }, [&] { return theirSide(naive, 0.5); },
                    options);
  const int result = velm::bench::Main(argc, argv);
  const int blocked = int(std::count_if(ourAnswers.begin(), ourAnswers.end(), [](int a) { return a >= 0; }));
  std::printf("block rate: %.1f %% (%d of %d requests; %d carry a listed literal)\n", 100.0 * blocked / kSample,
              blocked, kSample, planted);
  return result;
}
