// The compiled rules answer exactly what a loop over the trimmed rules in
// list order would answer.
#include "prefs/RuleMatcher.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace velm {
namespace {

// The slow but obvious answer that RuleMatcher is measured against. It trims one rule after
// another with TrimRule, skips those left empty and returns the list index of the first one the
// URL contains, or -1. The tests build a matcher once per rule list and compare FirstMatch with
// it, first on chosen cases with known results, then on random ones.
int NaiveFirst(const QStringList& rules, const QString& url) {
  for (int i = 0; i < rules.size(); ++i) {
    const QString r = TrimRule(rules.at(i));
    if (!r.isEmpty() && url.contains(r)) return i;
  }
  return -1;
}

TEST(RuleMatcher, Cases) {
  struct Case {
    const char* name;
    QStringList rules;
    QString url;
    int expected;
  };
  // With "abcd" and "bc" on "abce", the long rule fails at the "e" after three matching letters,
  // and the matcher must still report the "bc" inside them.
  const Case cases[] = {
      {"blanks around a word", {"  banner \t"}, "http://x.test/banner/1.gif", 0},
      {"blanks only", {"   ", "\t"}, "http://x.test/ a b", -1},
      {"capitals do not match lower case", {"ADS"}, "http://x.test/ads/", -1},
      {"first in list order wins, not first in the URL", {"zzz", "x.test", "http"}, "http://x.test/zzz", 0},
      {"a later rule when the earlier is absent", {"nothere", "/ads/", "x"}, "http://x.test/ads/", 1},
      {"overlapping rules (suffix of another)", {"abcd", "bc"}, "http://abce/", 1},
      {"rule at the very end", {"gif"}, "http://x/a.gif", 0},
      {"no rules", {}, "http://x/", -1},
      {"duplicate keeps the earlier", {"a", "b", "a"}, "b a", 0},
      {"non-ASCII", {"ä/ü"}, "http://ex.test/ä/ü", 0},
      {"control characters trimmed", {"\x01x.test\x7f"}, "http://x.test/", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RuleMatcher m(c.rules);
    EXPECT_EQ(m.FirstMatch(c.url), c.expected);
    EXPECT_EQ(m.FirstMatch(c.url), NaiveFirst(c.rules, c.url));
  }
  EXPECT_EQ(RuleMatcher({" word "}).Rule(0), "word");
}

// Random small alphabets make many overlaps and failure-link chains.
TEST(RuleMatcher, AgreesWithTheLoopOnRandomRules) {
  // The fixed seed repeats the same rules and addresses on each run, so a failure can be
  // reproduced.
  QRandomGenerator rng(1234);
  const auto word = [&](int maxLen) {
    QString s;
    // bounded() excludes its limit, so a word has 1 to maxLen letters and is never empty.
    const int n = 1 + int(rng.bounded(maxLen));
    for (int i = 0; i < n; ++i) s += QChar(u"ab/.%Ä"[rng.bounded(6)]);
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    QStringList rules;
    // Between 0 and 39 rules, so the empty list turns up as well; about one rule in eight is only
    // blanks, which must keep its index without matching.
    const int n = int(rng.bounded(40));
    for (int i = 0; i < n; ++i) rules << (rng.bounded(8) == 0 ? QStringLiteral("  ") : word(6));
    RuleMatcher m(rules);
    for (int k = 0; k < 50; ++k) {
      const QString url = word(40);
      ASSERT_EQ(m.FirstMatch(url), NaiveFirst(rules, url)) << url.toStdString() << " | " << rules.join('|').toStdString();
    }
  }
}

}  // namespace
}  // namespace velm
