// Our e-mail and telephone extractors over pages of business listings, against
// libphonenumber's PhoneNumberMatcher (region US) finding numbers in the same
// text in the same run; and our extraction of 10 MB against 1 MB (linear
// growth gives about 10). Before the pairs run, one pass of each side prints
// its speed in MB/s and how many numbers and addresses it found.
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

QString Number(Random& r) {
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
    default: return a + "." + x + "." + l;  // written with dots: not ours to find
  }
}

// Pages of listings, about one number and one address per kilobyte.
QString Pages(int bytes) {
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
    text += "</p><p>Phone: " + Number(r) + " &middot; <a href=\"mailto:" + mail + "\">" + mail + "</a></p></div>\n";
    if (++listing % 40 == 0) text += QStringLiteral("</body></html>\n");
  }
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

int MatcherPass(const std::vector<std::string>& pages) {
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
  using velm::bench::Seconds;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // VELM_EXTRACTORS_KB: a smaller large text, for a quick look.
  const int largeBytes = qEnvironmentVariableIntValue("VELM_EXTRACTORS_KB") > 0
                             ? qEnvironmentVariableIntValue("VELM_EXTRACTORS_KB") << 10
                             : 10 << 20;
  const QString small = Pages(largeBytes / 10), large = Pages(largeBytes);
  const std::string largeUtf8 = large.toStdString();
  const std::vector<std::string> largePages = SplitPages(largeUtf8);
  const double megabytes = double(largeUtf8.size()) / (1 << 20);

  int phones = 0, addresses = 0, theirs = 0;
  const double ours = Seconds([&] { phones = OurPass(large, &addresses); });
  const double baseline = Seconds([&] { theirs = MatcherPass(largePages); });
  std::printf("extractors: %.1f MB of pages; ours %.1f MB/s, %d numbers and %d addresses; "
              "libphonenumber %.1f MB/s, %d numbers (it also reads numbers written with dots)\n",
              megabytes, megabytes / ours, phones, addresses, megabytes / baseline, theirs);

  velm::bench::PairOptions options;
  options.rounds = 3;
  options.warmups = 0;
  velm::bench::Pair("phones_emails_10mb_vs_libphonenumber",
                    [&] {
                      int n = 0;
                      const double s = Seconds([&] { n = OurPass(large); });
                      if (n == 0) throw velm::bench::Failed("no number found");
                      return s;
                    },
                    [&] {
                      int n = 0;
                      const double s = Seconds([&] { n = MatcherPass(largePages); });
                      if (n == 0) throw velm::bench::Failed("no number found");
                      return s;
                    },
                    options);
  options.rounds = 5;
  velm::bench::Pair("extract_10mb_over_1mb", [&] { return Seconds([&] { OurPass(large); }); },
                    [&] { return Seconds([&] { OurPass(small); }); }, options);
  return velm::bench::Main(argc, argv);
}
