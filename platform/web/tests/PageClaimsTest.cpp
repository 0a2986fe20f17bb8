// The rules that tie a document's claim to the engine's report of its own
// navigation, in the orders a page or a busy machine can bring them.
#include "platform/web/PageClaims.h"

#include <gtest/gtest.h>

#include <optional>

namespace velm::web {
namespace {

using Frame = PageClaims::Frame;
const QUrl kX("velmtestext://x");

// One claim and one report, in either order: the report names the claim's
// site or nobody.
struct Case {
  const char* name;
  Frame claimFrame;
  qint64 leftAt, claimedAt;  // when the navigation left its document, when its claim came
  QUrl reported;
  Frame reportFrame;
  qint64 reportedAt;
  const char* named;  // "" for nobody
};

TEST(PageClaimsTest, AReportNamesOnlyTheClaimOfItsOwnNavigation) {
  const Case cases[] = {
      {"claim first", Frame::Sub, 1000, 1010, kX, Frame::Sub, 1020, "b.example"},
      {"report first, claim comes late", Frame::Sub, 1000, 1030, kX, Frame::Sub, 1020, ""},
      {"a form's query and a fragment", Frame::Top, 1000, 1010, QUrl("velmtestext://x?q=1#f"), Frame::Top, 1020, "b.example"},
      {"another address", Frame::Sub, 1000, 1010, QUrl("velmtestext://y"), Frame::Sub, 1020, ""},
      {"a frame's claim, the top's report", Frame::Sub, 1000, 1010, kX, Frame::Top, 1020, ""},
      {"the top's claim, a frame's report", Frame::Top, 1000, 1010, kX, Frame::Sub, 1020, ""},
      {"a download's report takes either", Frame::Sub, 1000, 1010, kX, Frame::Any, 1020, "b.example"},
      {"reported before the navigation left", Frame::Sub, 5000, 5000, kX, Frame::Sub, 1000, ""},
      {"a claim past its life", Frame::Sub, 1000, 1010, kX, Frame::Sub, 1000 + PageClaims::kLifeMs + 1, ""},
  };
  for (const Case& c : cases) {
    PageClaims claims;
    QString named;
    if (c.claimedAt <= c.reportedAt) {
      claims.claim(kX, c.claimFrame, "b.example", c.leftAt, c.claimedAt);
      named = claims.take(c.reported, c.reportFrame, c.reportedAt);
    } else {
      EXPECT_EQ(claims.take(c.reported, c.reportFrame, c.reportedAt), "") << c.name;
      claims.claim(kX, c.claimFrame, "b.example", c.leftAt, c.claimedAt);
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

}  // namespace
}  // namespace velm::web
