// The rules that tie a document's claim to the engine's report of its own
// navigation, in the orders a page or a busy machine can bring them.
#include "platform/web/PageClaims.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>
#include <vector>

namespace velm::web {
namespace {

using Frame = PageClaims::Frame;
const QUrl kX("velmtestext://x");

// One claim and one report, in either order: the report names the claim's
// site or nobody.
struct Case {
  const char* name;
  QUrl claimed;
  Frame claimFrame;
  qint64 leftAt, claimedAt;  // when the navigation left its document, when its claim came
  QUrl reported;
  Frame reportFrame;
  qint64 reportedAt;
  const char* named;  // "" for nobody
};

TEST(PageClaimsTest, AReportNamesOnlyTheClaimOfItsOwnNavigation) {
  const Case cases[] = {
      {"claim first", kX, Frame::Sub, 1000, 1010, kX, Frame::Sub, 1020, "b.example"},
      {"report first, claim comes late", kX, Frame::Sub, 1000, 1030, kX, Frame::Sub, 1020, ""},
      {"the same query and fragment", QUrl("velmtestext://x?q=1#f"), Frame::Top, 1000, 1010,
       QUrl("velmtestext://x?q=1#f"), Frame::Top, 1020, "b.example"},
      {"the same address spelled otherwise", QUrl("velmtestext:legit?a%20b"), Frame::Sub, 1000, 1010,
       QUrl("velmtestext:legit?a b"), Frame::Sub, 1020, "b.example"},
      {"another query", QUrl("velmtestext:legit?from-victim-b"), Frame::Sub, 1000, 1010,
       QUrl("velmtestext:legit?EVIL-from-a-1"), Frame::Sub, 1020, ""},
      {"a query added", kX, Frame::Top, 1000, 1010, QUrl("velmtestext://x?q=1"), Frame::Top, 1020, ""},
      {"a fragment added", kX, Frame::Top, 1000, 1010, QUrl("velmtestext://x#f"), Frame::Top, 1020, ""},
      {"another address", kX, Frame::Sub, 1000, 1010, QUrl("velmtestext://y"), Frame::Sub, 1020, ""},
      {"a frame's claim, the top's report", kX, Frame::Sub, 1000, 1010, kX, Frame::Top, 1020, ""},
      {"the top's claim, a frame's report", kX, Frame::Top, 1000, 1010, kX, Frame::Sub, 1020, ""},
      {"a download's report takes either", kX, Frame::Sub, 1000, 1010, kX, Frame::Any, 1020, "b.example"},
      {"reported before the navigation left", kX, Frame::Sub, 5000, 5000, kX, Frame::Sub, 1000, ""},
      {"a claim past its life", kX, Frame::Sub, 1000, 1010, kX, Frame::Sub, 1000 + PageClaims::kLifeMs + 1, ""},
  };
  for (const Case& c : cases) {
    PageClaims claims;
    QString named;
    if (c.claimedAt <= c.reportedAt) {
      claims.claim(c.claimed, c.claimFrame, "b.example", c.leftAt, c.claimedAt);
      named = claims.take(c.reported, c.reportFrame, c.reportedAt);
    } else {
      EXPECT_EQ(claims.take(c.reported, c.reportFrame, c.reportedAt), "") << c.name;
      claims.claim(c.claimed, c.claimFrame, "b.example", c.leftAt, c.claimedAt);
    }
    EXPECT_EQ(named.toStdString(), std::string(c.named)) << c.name;
    // A claim names one report.
    if (!named.isEmpty()) EXPECT_EQ(claims.take(c.reported, c.reportFrame, c.reportedAt + 100).toStdString(), "") << c.name;
  }
}

// A report that waits is answered by the claim of a navigation that left
// before it came, once; one that left after it, or none, leaves it to end
// unnamed, and a claim that comes after that is spent.
TEST(PageClaimsTest, AWaitingReportTakesOnlyItsOwnClaim) {
  PageClaims claims;
  std::optional<QString> answer;
  const quint64 id = claims.wait(kX, Frame::Top, 2000, [&](const QString& site) { answer = site; });
  ASSERT_NE(id, 0u);
  claims.claim(kX, Frame::Top, "late.example", 2500, 2510);  // left after the report came
  claims.claim(kX, Frame::Sub, "frame.example", 1990, 2010);  // a frame's
  EXPECT_FALSE(answer);
  claims.claim(kX, Frame::Top, "a.example", 2012, 2005);  // the page's clock a little ahead
  EXPECT_EQ(answer, "a.example");
  claims.giveUp(id);  // ended already: nothing more
  EXPECT_EQ(answer, "a.example");

  answer.reset();
  const quint64 unnamed = claims.wait(QUrl("velmtestext://y"), Frame::Top, 3000, [&](const QString& site) { answer = site; });
  claims.giveUp(unnamed);
  EXPECT_EQ(answer, "");
  claims.claim(QUrl("velmtestext://y"), Frame::Top, "a.example", 2990, 3100);  // its own, too late: spent
  EXPECT_EQ(claims.take(QUrl("velmtestext://y"), Frame::Top, 3200), "");
  // The claims left over are the ones whose navigations were not reported.
  EXPECT_EQ(claims.take(kX, Frame::Top, 3000), "late.example");
  EXPECT_EQ(claims.take(kX, Frame::Sub, 3000), "frame.example");
}

// A flood keeps the newest claims only, and each report takes the oldest
// of those whose navigation left before it.
TEST(PageClaimsTest, AFloodKeepsTheNewestAndEachReportTakesOne) {
  PageClaims claims;
  for (int i = 0; i < PageClaims::kMaxEntries + 10; ++i)
    claims.claim(kX, Frame::Sub, QString("s%1").arg(i), 1000 + i, 1000 + i);
  EXPECT_EQ(claims.take(kX, Frame::Sub, 1040), "s10");
  EXPECT_EQ(claims.take(kX, Frame::Sub, 1040), "s11");
  claims.clear();
  EXPECT_EQ(claims.take(kX, Frame::Sub, 1040), "");
}

// The page around a frame sends the frame to addresses like the one the
// frame's link goes to, as fast as it can, while the user clicks the link:
// however the reports and the frame's claim interleave, the claim names
// its own navigation's report and none of the page's.
TEST(PageClaimsTest, AFloodOfLikeAddressesTakesNoFramesClaim) {
  const QUrl own("velmtestext:legit?from-victim-b");
  const auto evil = [](int i) { return QUrl(QString("velmtestext:legit?EVIL-from-a-%1").arg(i)); };
  for (const int ownReportAfter : {0, 20, 40}) {  // how many of the page's reports come before the frame's
    PageClaims claims;
    QStringList answers;
    std::vector<quint64> waits;
    qint64 now = 1000;
    const auto report = [&](const QUrl& url) {
      const quint64 id = claims.wait(url, Frame::Sub, now, [&answers, url](const QString& site) {
        answers << url.query() + " " + (site.isEmpty() ? "nobody" : site);
      });
      if (id) waits.push_back(id);
    };
    for (int i = 1; i <= 40; ++i) {
      if (i == ownReportAfter + 1) report(own);
      if (i == 10) claims.claim(own, Frame::Sub, "b.example", now - 30, now);  // the frame's navigation left before
      report(evil(i));
      now += 4;
    }
    if (ownReportAfter == 40) report(own);
    for (const quint64 id : waits) claims.giveUp(id);
    EXPECT_EQ(answers.filter("b.example").join(", ").toStdString(), "from-victim-b b.example") << ownReportAfter;
    EXPECT_EQ(answers.size(), 41) << ownReportAfter;
  }
}

}  // namespace
}  // namespace velm::web
