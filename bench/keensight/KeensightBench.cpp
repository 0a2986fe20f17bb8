// AnalyzePage of a page of business text against a keyword tree of 10,000
// keywords (folders, keywords, aliases and phrases), against the plain way
// of counting the same keywords: std::string_view::find per keyword over the
// lower-cased page, in the same run; each side's preparation (our index
// built from the rows, the plain way's lower-casing) inside its timer. And,
// as growth, the analysis of 10 MB against 1 MB, which grows about ten times
// when it is linear in the page's length. Both
// sides are timed in the thread's CPU time: the machine is shared, and a
// long run loses more of its wall time to other programs than a short one.
#include "bench/support/BenchPair.h"
#include "research/KeensightAnalysis.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velm::research::KeensightIndex;
using velm::research::KeensightKeywordRow;

struct Random {
  quint64 state = 0x2545f4914f6cdd1dull;
  unsigned Next(unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned(state >> 33) % bound;
  }
};

const char* const kSyllables[] = {"ban", "ka", "fin", "an", "ce", "mar", "ket", "lo", "tra", "de", "cap", "i",
                                  "tal", "in", "vest", "ment", "bro", "ker", "ra", "te", "fund", "ing", "ac",
                                  "count", "sto", "ck", "bond", "yi", "eld", "mer", "ger", "as", "set", "tax"};
const char* const kFiller[] = {"the", "and", "for", "with", "our", "quarterly", "report", "shows", "that", "of",
                               "in", "a", "to", "was", "is", "by", "new", "growth", "customers", "year"};

QString Word(Random& r) {
  QString w;
  const int parts = 2 + int(r.Next(3));
  for (int i = 0; i < parts; ++i) w += QLatin1String(kSyllables[r.Next(std::size(kSyllables))]);
  return w;
}

// 100 folders of 100 rows each: keywords, some two-word phrases, some aliases.
std::vector<KeensightKeywordRow> Keywords(int count) {
  Random r;
  std::vector<KeensightKeywordRow> rows;
  int id = 1;
  const int folders = count / 100;
  for (int f = 0; f < folders; ++f) {
    const int folder = id++;
    rows.push_back({folder, 0, true, false, false, "folder " + QString::number(f)});
    int keyword = 0;
    for (int k = 1; k < 100 && id <= count; ++k) {
      const int kind = int(r.Next(10));
      QString text = Word(r);
      if (kind < 2) text += ' ' + Word(r);
      if (kind == 9 && keyword) rows.push_back({id++, keyword, false, true, false, text});
      else {
        keyword = id;
        rows.push_back({id++, folder, false, false, kind == 8, text});
      }
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const KeensightKeywordRow& a, const KeensightKeywordRow& b) { return a.text.toLower() < b.text.toLower(); });
  return rows;
}

// Sentences of filler words and words that are (or begin) keywords.
QString Page(int bytes, const std::vector<KeensightKeywordRow>& rows) {
  Random r;
  QString text;
  text.reserve(bytes + 100);
  while (text.size() < bytes) {
    for (int i = 0; i < 12; ++i) {
      const unsigned pick = r.Next(10);
      if (pick < 3) text += rows[r.Next(unsigned(rows.size()))].text;
      else if (pick < 4) text += Word(r);
      else text += QLatin1String(kFiller[r.Next(std::size(kFiller))]);
      text += i == 11 ? QStringLiteral(".\r\n") : QStringLiteral(" ");
    }
  }
  text.truncate(bytes);
  return text;
}

// The whole work of each side: ours builds its index from the keyword rows
// and analyses the page; the plain way lower-cases the keywords and the page
// and finds every occurrence of every keyword.
int OurPass(const std::vector<KeensightKeywordRow>& rows, const QString& page) {
  KeensightIndex index;
  index.Build(rows);
  return int(index.AnalyzePage(page).size());
}

long FindPass(const std::vector<KeensightKeywordRow>& rows, const QString& page) {
  std::vector<std::string> keywords;
  for (const KeensightKeywordRow& row : rows)
    if (!row.category) keywords.push_back(row.text.toLower().toStdString());
  const std::string lowered = page.toLower().toStdString();
  long hits = 0;
  const std::string_view text(lowered);
  for (const std::string& k : keywords)
    for (std::size_t at = text.find(k); at != std::string_view::npos; at = text.find(k, at + 1)) ++hits;
  return hits;
}

double CpuSeconds(const std::function<void()>& work) {
  const auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  };
  const double start = now();
  work();
  return now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  const auto Seconds = CpuSeconds;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::vector<KeensightKeywordRow> rows = Keywords(10000);
  const QString small = Page(1 << 20, rows), large = Page(10 << 20, rows);

  int resultRows = 0;
  long found = 0;
  const double ours = Seconds([&] { resultRows = OurPass(rows, small); });
  const double baseline = Seconds([&] { found = FindPass(rows, small); });
  std::printf("keensight: 1 MB page, %zu keyword rows; index and AnalyzePage %.1f ms (%d top rows), "
              "lower-casing and find per keyword %.1f ms (%ld occurrences)\n",
              rows.size(), ours * 1000, resultRows, baseline * 1000, found);

  velm::bench::PairOptions options;
  options.rounds = 3;
  options.warmups = 0;
  velm::bench::Pair("analyze_1mb_10000_keywords_vs_find",
                    [&] {
                      int n = 0;
                      const double s = Seconds([&] { n = OurPass(rows, small); });
                      if (n == 0) throw velm::bench::Failed("no keyword found");
                      return s;
                    },
                    [&] {
                      long n = 0;
                      const double s = Seconds([&] { n = FindPass(rows, small); });
                      if (n == 0) throw velm::bench::Failed("no keyword found");
                      return s;
                    },
                    options);
  options.rounds = 5;
  velm::bench::Pair("growth_analyze_10mb_over_1mb", [&] { return Seconds([&] { OurPass(rows, large); }); },
                    [&] { return Seconds([&] { OurPass(rows, small); }); }, options);
  return velm::bench::Main(argc, argv);
}
