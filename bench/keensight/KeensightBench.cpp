// AnalyzePage of a page of business text against a keyword tree of 10,000
// keywords (folders, keywords, aliases and phrases), against the plain way
// of counting the same keywords: std::string_view::find per keyword over the
// lower-cased page, an occurrence counted where a word starts (as ours
// counts), in the same run; each side's preparation (our index built from
// the rows, the plain way's lower-casing) inside its timer, and both sides'
// hits per keyword compared. And, as growth, the analysis alone (the index
// built before the timers) of 10 MB against 1 MB, which grows about ten times
// when it is linear in the page's length; the index build is printed apart.
// Both sides are timed in the thread's CPU time: the machine is shared, and a
// long run loses more of its wall time to other programs than a short one.
#include "bench/support/BenchPair.h"
#include "research/KeensightAnalysis.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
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

using Hits = std::map<int, int>;  // keyword row -> occurrences at word starts

// Each keyword row's own hits in our result tree (folders and rows made only
// to carry counts up have none).
Hits HitsOf(const velm::research::KeensightResultRows& rows) {
  Hits hits;
  std::vector<const velm::research::KeensightResultRow*> pending;
  for (const auto& r : rows) pending.push_back(r.get());
  while (!pending.empty()) {
    const velm::research::KeensightResultRow* r = pending.back();
    pending.pop_back();
    if (r->text.value_or(0) > 0) hits[r->id] = *r->text;
    for (const auto& c : r->children) pending.push_back(c.get());
  }
  return hits;
}

// The whole work of each side: ours builds its index from the keyword rows
// and analyses the page; the plain way lower-cases the keywords and the page
// and finds every occurrence of every keyword.
velm::research::KeensightResultRows OurPass(const std::vector<KeensightKeywordRow>& rows, const QString& page) {
  KeensightIndex index;
  index.Build(rows);
  return index.AnalyzePage(page);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The plain way counts what ours counts: an occurrence where a word starts
// (the page's start, or after a character that is no letter); a keyword of
// two rows with the same text counts for the later row; a case-sensitive
// keyword's first ten characters match in case.
Hits FindPass(const std::vector<KeensightKeywordRow>& rows, const QString& page) {
  std::map<std::string, const KeensightKeywordRow*> byText;
  for (const KeensightKeywordRow& row : rows)
    if (!row.category && !row.text.isEmpty()) byText[row.text.toLower().toStdString()] = &row;
  const std::string original = page.toStdString();
  const std::string lowered = page.toLower().toStdString();
  const std::string_view text(lowered);
  Hits hits;
  for (const auto& [k, row] : byText) {
    const std::string exact = row->caseSensitive ? row->text.left(10).toStdString() : std::string();
    int n = 0;
    for (std::size_t at = text.find(k); at != std::string_view::npos; at = text.find(k, at + 1)) {
      if (at > 0 && IsAsciiLetter(text[at - 1])) continue;
      if (row->caseSensitive && original.compare(at, exact.size(), exact) != 0) continue;
      ++n;
    }
    if (n) hits[row->dbid] = n;
  }
  return hits;
}

long Total(const Hits& hits) {
  long n = 0;
  for (const auto& [id, count] : hits) n += count;
  return n;
}

// "equal", or the first keyword whose counts differ.
std::string Compare(const Hits& ours, const Hits& plain) {
  auto a = ours.begin();
  auto b = plain.begin();
  for (; a != ours.end() && b != plain.end(); ++a, ++b)
    if (*a != *b) break;
  if (a == ours.end() && b == plain.end()) return "equal";
  if (a == ours.end()) return "keyword " + std::to_string(b->first) + " found by the plain way only";
  if (b == plain.end()) return "keyword " + std::to_string(a->first) + " found by ours only";
  if (a->first != b->first) return "keyword " + std::to_string(std::min(a->first, b->first)) + " found by one side only";
  return "keyword " + std::to_string(a->first) + ": ours " + std::to_string(a->second) + ", plain " +
         std::to_string(b->second);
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

  Hits ours, plain;
  const double oursSeconds = Seconds([&] { ours = HitsOf(OurPass(rows, small)); });
  const double plainSeconds = Seconds([&] { plain = FindPass(rows, small); });
  KeensightIndex index;
  const double buildSeconds = Seconds([&] { index.Build(rows); });
  std::printf("keensight: 1 MB page, %zu keyword rows; index and AnalyzePage %.1f ms (%zu keywords, %ld hits), "
              "the index build alone %.1f ms; lower-casing and find per keyword %.1f ms (%zu keywords, %ld hits)\n",
              rows.size(), oursSeconds * 1000, ours.size(), Total(ours), buildSeconds * 1000, plainSeconds * 1000,
              plain.size(), Total(plain));

  // The last result of each side, compared whenever the other has one.
  Hits oursLast, plainLast;
  const auto check = [&] {
    if (oursLast.empty() || plainLast.empty()) throw velm::bench::Failed("no keyword found");
    const std::string compared = Compare(oursLast, plainLast);
    if (compared != "equal") throw velm::bench::Failed("the hits per keyword differ: " + compared);
  };
  velm::bench::PairOptions options;
  options.rounds = 3;
  options.warmups = 0;
  velm::bench::Pair("analyze_1mb_10000_keywords_vs_find",
                    [&] {
                      velm::research::KeensightResultRows result;
                      const double s = Seconds([&] { result = OurPass(rows, small); });
                      oursLast = HitsOf(result);
                      if (!plainLast.empty()) check();
                      return s;
                    },
                    [&] {
                      const double s = Seconds([&] { plainLast = FindPass(rows, small); });
                      if (!oursLast.empty()) check();
                      if (oursLast.empty() && plainLast.empty()) throw velm::bench::Failed("no keyword found");
                      return s;
                    },
                    options);
  // The analysis alone: the index is built once, before both timers.
  options.rounds = 5;
  long largeHits = 0, smallHits = 0;
  velm::bench::Pair("growth_analyze_10mb_over_1mb",
                    [&] {
                      velm::research::KeensightResultRows result;
                      const double s = Seconds([&] { result = index.AnalyzePage(large); });
                      largeHits = Total(HitsOf(result));
                      if (!largeHits) throw velm::bench::Failed("no keyword found in 10 MB");
                      return s;
                    },
                    [&] {
                      velm::research::KeensightResultRows result;
                      const double s = Seconds([&] { result = index.AnalyzePage(small); });
                      smallHits = Total(HitsOf(result));
                      if (!smallHits) throw velm::bench::Failed("no keyword found in 1 MB");
                      return s;
                    },
                    options);
  return velm::bench::Main(argc, argv);
}
