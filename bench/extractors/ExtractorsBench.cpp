// Our e-mail and telephone extractors over pages of business listings, against
// libphonenumber's PhoneNumberMatcher (region US) finding numbers in the same
// text in the same run (its text converted and cut into pages inside its
// timer); and, as growth, our extraction of 10 MB against 1 MB (linear
// growth gives about 10; the 1 MB side is the mean of ten passes). Before the pairs run, the program prints
// how many numbers and addresses the generator planted; ours must find
// exactly those meant for it (numbers not written with dots), and both
// sides' counts are printed.
#include "bench/support/BenchPair.h"
#include "pagetools/KestdmExtractors.h"

#include <benchmark/benchmark.h>
#include <phonenumbers/phonenumbermatch.h>
#include <phonenumbers/phonenumbermatcher.h>
#include <phonenumbers/phonenumberutil.h>

#include <QString>
#include <QStringList>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A small deterministic generator: the same pages on every run.
struct Random {
  quint64 state = 0x9e3779b97f4a7c15ull;
  unsigned Next(unsigned bound) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return unsigned(state >> 33) % bound;
  }
};

const char* const kWords[] = {"quality", "service", "family", "owned", "since", "our", "team", "offers", "repairs",
                              "and", "installation", "for", "homes", "businesses", "across", "the", "county",
                              "call", "today", "free", "estimate", "licensed", "insured", "open", "weekdays",
                              "weekends", "by", "appointment", "parking", "available", "visit", "showroom"};
const char* const kFirst[] = {"john", "mary", "david", "linda", "james", "susan", "robert", "karen", "mike", "lisa"};
const char* const kLast[] = {"smith", "johnson", "lee", "brown", "garcia", "miller", "davis", "wilson", "moore"};
const char* const kDomains[] = {"acme-tools.com", "northside.net", "bluefin.org", "mail.example.com", "rivera.us"};
const int kAreas[] = {212, 213, 305, 312, 404, 415, 503, 512, 602, 617, 702, 713, 801, 919, 206};

// A telephone number as listings write it; `ours` tells whether our
// extractor is meant to find it (not when written with dots).
QString Number(Random& r, bool& ours) {
  ours = true;
  const int area = kAreas[r.Next(std::size(kAreas))];
  const int exchange = 200 + int(r.Next(700)), line = int(r.Next(10000));
  const QString a = QString::number(area), x = QString::number(exchange),
                l = QStringLiteral("%1").arg(line, 4, 10, QLatin1Char('0'));
  switch (r.Next(6)) {
    case 0: return "(" + a + ") " + x + "-" + l;
    case 1: return a + "-" + x + "-" + l;
    case 2: return a + " " + x + " " + l;
    case 3: return "1-" + a + "-" + x + "-" + l;
    case 4: return a + "/" + x + "-" + l + " ext. " + QString::number(100 + r.Next(900));
    default: ours = false; return a + "." + x + "." + l;  // written with dots: not ours to find
  }
}

struct Planted {
  int numbers = 0;    // all numbers written
  int ours = 0;       // those our extractor is meant to find
  int addresses = 0;
};

// Pages of listings, about one number and one address per kilobyte.
QString Pages(int bytes, Planted* planted = nullptr) {
  Planted count;
  Random r;
  QString text;
  text.reserve(bytes + 4096);
  int listing = 0;
  while (text.size() < bytes) {
    if (listing % 40 == 0)
      text += QStringLiteral("<html><head><title>Directory page %1</title></head><body>\n").arg(listing / 40);
    text += QStringLiteral("<div class=\"card\"><h2>Listing %1</h2><p>").arg(listing);
    for (int i = 0, n = 60 + int(r.Next(60)); i < n; ++i) {
      text += QLatin1String(kWords[r.Next(std::size(kWords))]);
      text += i % 13 == 12 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    const QString mail = QLatin1String(kFirst[r.Next(std::size(kFirst))]) + "." +
                         QLatin1String(kLast[r.Next(std::size(kLast))]) + "@" +
                         QLatin1String(kDomains[r.Next(std::size(kDomains))]);
    bool ours = false;
    text += "</p><p>Phone: " + Number(r, ours) + " &middot; <a href=\"mailto:" + mail + "\">" + mail + "</a></p></div>\n";
    ++count.numbers;
    count.ours += ours;
    ++count.addresses;
    if (++listing % 40 == 0) text += QStringLiteral("</body></html>\n");
  }
  if (planted) *planted = count;
  return text;
}

int OurPass(const QString& text, int* addresses = nullptr) {
  const QStringList phones = velm::ExtractAllPhones(text);
  const QStringList mails = velm::ExtractAllEmails(text);
  if (addresses) *addresses = int(mails.size());
  benchmark::DoNotOptimize(phones.size() + mails.size());
  return int(phones.size());
}

// The matcher's time grows faster than its text, so it reads the text one
// page (about 40 kB) at a time, as a browser would hand it pages.
std::vector<std::string> SplitPages(const std::string& utf8) {
  std::vector<std::string> pages;
  const std::string end = "</html>\n";
  size_t from = 0;
  while (from < utf8.size()) {
    size_t at = utf8.find(end, from);
    at = at == std::string::npos ? utf8.size() : at + end.size();
    pages.push_back(utf8.substr(from, at - from));
    from = at;
  }
  return pages;
}

// The matcher's whole work: the text converted to UTF-8, cut into pages and read.
int MatcherPass(const QString& text) {
  const std::vector<std::string> pages = SplitPages(text.toStdString());
  const auto& util = *i18n::phonenumbers::PhoneNumberUtil::GetInstance();
  int found = 0;
  for (const std::string& page : pages) {
    i18n::phonenumbers::PhoneNumberMatcher matcher(util, page, "US", i18n::phonenumbers::PhoneNumberMatcher::VALID,
                                                   INT_MAX);
    i18n::phonenumbers::PhoneNumberMatch match;
    while (matcher.HasNext()) {
      matcher.Next(&match);
      ++found;
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  using velm::bench::Failed;
  using velm::bench::Seconds;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // VELM_EXTRACTORS_KB: a smaller large text, for a quick look.
  const int largeBytes = qEnvironmentVariableIntValue("VELM_EXTRACTORS_KB") > 0
                             ? qEnvironmentVariableIntValue("VELM_EXTRACTORS_KB") << 10
                             : 10 << 20;
  Planted planted, plantedSmall;
  const QString small = Pages(largeBytes / 10, &plantedSmall), large = Pages(largeBytes, &planted);
  std::printf("extractors: %.1f MB of pages; %d numbers planted, %d of them not written with dots; %d addresses\n",
              double(large.toUtf8().size()) / (1 << 20), planted.numbers, planted.ours, planted.addresses);

  // Ours must find exactly what the generator planted for it: a regression
  // that drops numbers fails the pair instead of passing with fewer.
  // Each address is written twice (the link and its text).
  int found = 0;  // in the large text
  const auto ourSide = [&](const QString& text, const Planted& expected) {
    int phones = 0, addresses = 0;
    const double s = Seconds([&] { phones = OurPass(text, &addresses); });
    if (&text == &large) found = phones;
    if (phones != expected.ours || addresses != 2 * expected.addresses)
      throw Failed("ours found " + std::to_string(phones) + " numbers and " + std::to_string(addresses) +
                   " addresses; planted " + std::to_string(expected.ours) + " and " +
                   std::to_string(2 * expected.addresses));
    return s;
  };
  int theirs = 0;
  velm::bench::PairOptions options;
  options.rounds = 3;
  options.warmups = 0;
  velm::bench::Pair("phones_emails_10mb_vs_libphonenumber", [&] { return ourSide(large, planted); },
                    [&] {
                      const double s = Seconds([&] { theirs = MatcherPass(large); });
                      if (theirs < planted.ours) throw Failed("libphonenumber found " + std::to_string(theirs));
                      return s;
                    },
                    options);
  // The 1 MB side runs ten times in a row per round, so both sides take as
  // long and a busy machine interrupts them alike: a single 1 MB pass is a
  // few milliseconds, where one preemption moved the ratio by a third.
  options.rounds = 5;
  velm::bench::Pair("growth_extract_10mb_over_1mb", [&] { return ourSide(large, planted); },
                    [&] {
                      double total = 0;
                      for (int i = 0; i < 10; ++i) total += ourSide(small, plantedSmall);
                      return total / 10;
                    },
                    options);
  const int result = velm::bench::Main(argc, argv);
  std::printf("numbers found: ours %d (of %d planted for it), libphonenumber %d (of %d planted, dots included)\n",
              found, planted.ours, theirs, planted.numbers);
  return result;
}
