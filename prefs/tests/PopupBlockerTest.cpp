// The pop-up check: the about:blank rule, the user's rules, the prompt and
// its text, beeps, the counter and the log row of every attempt.
#include "prefs/PopupBlocker.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velm {
namespace {

// Gives a PopupBlocker callbacks that answer from plain fields and record what they are called
// with, so a test sets up a situation, calls CheckPopupUrl and reads the traces. Rules come from
// ReadRules and are then kept by the blocker, so changing rules later has no effect until
// LoadPopupRules succeeds. By default blocking is on and mode 0 asks nothing; the lambdas hold
// this, so a Harness must stay where it was built.
struct Harness {
  Harness() {
    b.BlockOn = [this] { return blockOn; };
    b.Mode = [this] { return mode; };
    b.ReadRules = [this] {
      ++reads;
      if (failRead) throw std::runtime_error("table gone");
      return rules;
    };
    b.AskAllow = [this](const QString& source, const QString& url) {
      asked << source + " " + url;
      return allow;
    };
    b.Beep = [this] { ++beeps; };
    b.CountBlocked = [this] { ++count; };
    b.Log = [this](const PopupLogRow& r) { log.push_back(r); };
    b.LogError = [this](const QString& e) { errors << e; };
  }
  PopupBlocker b;
  bool blockOn = true, allow = true, failRead = false;
  int mode = 0, reads = 0, beeps = 0, count = 0;
  QStringList rules, asked, errors;
  std::vector<PopupLogRow> log;
};

TEST(PopupBlocker, RulesAndTheAboutBlankRule) {
  struct Case {
    const char* name;
    bool blockOn;
    QString url, opener;
    bool blocked;
    QString rule;
  };
  // The rule column is the text expected in the log. With an opener, about:blank is blocked before
  // the list is searched, so the log shows kAboutBlankRule although the rule "blank" would match
  // too.
  const Case cases[] = {
      {"about:blank with an opener", true, "about:blank", "http://a.test/", true, kAboutBlankRule},
      {"about:blank without opener goes to the rules", true, "about:blank", "", true, "blank"},
      {"capitals are not about:blank", true, "ABOUT:BLANK", "http://a.test/", false, ""},
      {"the first rule in list order", true, "http://pop.test/win/ads", "http://a.test/", true, "win"},
      {"a rule in capitals", true, "http://pop.test/promo", "http://a.test/", false, ""},
      {"blocking off", false, "about:blank", "http://a.test/", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness per case, because the blocker keeps the rules it has read and the counters add
    // up.
    Harness h;
    // The blank rule must match nothing, and "  win " must match and be logged as "win". That
    // address also contains "ads", but "win" comes earlier in the list.
    h.rules = {"   ", "  win ", "ads", "blank", "PROMO"};
    h.blockOn = c.blockOn;
    bool notice = false;
    EXPECT_EQ(h.b.CheckPopupUrl(c.url, notice, c.opener, "Opener"), c.blocked);
    // Starts as false and must come back true even for attempts that are let through; only a
    // refusal at the prompt leaves it false.
    EXPECT_TRUE(notice);
    ASSERT_EQ(h.log.size(), 1u);  // every attempt is logged, blocked or not
    EXPECT_EQ(h.log[0].url, c.url);
    EXPECT_EQ(h.log[0].source, c.opener);
    EXPECT_EQ(h.log[0].rule, c.rule);
    EXPECT_EQ(h.beeps, c.blocked ? 1 : 0);
    EXPECT_EQ(h.count, c.blocked ? 1 : 0);
    EXPECT_TRUE(h.asked.isEmpty());
  }
}

TEST(PopupBlocker, PromptAnswers) {
  for (bool allow : {true, false}) {
    Harness h;
    h.blockOn = false;  // the prompt asks also while blocking is off
    h.mode = 1;
    h.allow = allow;
    bool notice = false;
    EXPECT_EQ(h.b.CheckPopupUrl("http://p.test/", notice, "http://a.test/", "Tom & Jerry"), !allow);
    EXPECT_EQ(h.asked, QStringList{"\"Tom && Jerry\" http://p.test/"});
    EXPECT_EQ(notice, allow);  // refused: closed without the notice
    // A refusal at the prompt beeps twice, a block by a rule once; the counter rises by one in
    // both cases.
    EXPECT_EQ(h.beeps, allow ? 0 : 2);
    EXPECT_EQ(h.count, allow ? 0 : 1);
    EXPECT_EQ(h.log.at(0).rule, "");
  }
  Harness h;  // a rule that blocks asks nothing
  h.mode = 1;
  // The matching rule settles the matter before the question would be asked, even though mode 1 is
  // set.
  h.rules = {"p.test"};
  bool notice = false;
  EXPECT_TRUE(h.b.CheckPopupUrl("http://p.test/", notice, "", ""));
  EXPECT_TRUE(h.asked.isEmpty());
}

TEST(PopupBlocker, PromptSourceText) {
  const QString sixty(60, u'x');
  const QString sixtyOne = sixty + "y";
  EXPECT_EQ(PopupBlocker::PromptSource(sixty), "\"" + sixty + "\"");
  // 61 characters are cut to 58 plus two dots, which makes 60 again; exactly 60 pass uncut.
  EXPECT_EQ(PopupBlocker::PromptSource(sixtyOne), "\"" + QString(58, u'x') + "..\"");
  EXPECT_EQ(PopupBlocker::PromptSource(""), "\"Unknown\"");
}

TEST(PopupBlocker, RulesAreReadOnceAndAFailedRefillKeepsTheLastGoodOnes) {
  Harness h;
  h.rules = {"a.test"};
  bool notice;
  EXPECT_TRUE(h.b.CheckPopupUrl("http://a.test/", notice, "", ""));
  EXPECT_TRUE(h.b.CheckPopupUrl("http://a.test/", notice, "", ""));
  EXPECT_EQ(h.reads, 1);
  h.rules = {"b.test"};  // new rules count only after a refill
  EXPECT_TRUE(h.b.CheckPopupUrl("http://a.test/", notice, "", ""));
  h.failRead = true;
  EXPECT_FALSE(h.b.LoadPopupRules());
  EXPECT_EQ(h.errors.size(), 1);
  // The refill threw, so the blocker still uses "a.test" and not the "b.test" waiting in rules.
  EXPECT_TRUE(h.b.CheckPopupUrl("http://a.test/", notice, "", ""));
  h.failRead = false;
  EXPECT_TRUE(h.b.LoadPopupRules());
  // After the successful refill only "b.test" is left, so the address passes.
  EXPECT_FALSE(h.b.CheckPopupUrl("http://a.test/", notice, "", ""));
  h.b.FreePopupRules();
  EXPECT_FALSE(h.b.HasRules());
}

}  // namespace
}  // namespace velm
