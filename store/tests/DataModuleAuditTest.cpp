/*
 * Checks how page visits become rows of the audit table and how events are logged. CutAuditPath is
 * tested alone first; the AuditTest cases then log in a user, move the shared clock by hand,
 * report visits through AuditPageVisit and read the table back. The int passed to AuditPageVisit
 * carries a page's current row from one visit to the next, starting at 0.
 */
#include <gtest/gtest.h>

#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

TEST(AuditPath, CutsToTheDepthAndLowersSchemeAndHost) {
  TempHome home;
  TdmKestrova dm;
  struct Case {
    int depth;
    const char* url;
    const char* path;
  };
  // Depth counts path segments first and query parameters after them: here 3 reaches c.html, 4
  // adds x=1 and 5 adds y=2. A larger depth keeps everything and a negative one acts as 0. Below
  // the host the case is kept, except where a query follows the host directly.
  const Case cases[] = {
      {0, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host"},
      {1, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a"},
      {2, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a/b"},
      {3, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a/b/c.html"},
      {4, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a/b/c.html?x=1"},
      {5, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a/b/c.html?x=1&y=2"},
      {9, "HTTP://HOST/a/b/c.html?x=1&y=2", "http://host/a/b/c.html?x=1&y=2"},
      {-2, "HTTP://HOST/a/b", "http://host"},
      {3, "http://host/", "http://host"},
      {3, "ABOUT:Blank/X?", "about:blank/x"},  // no "//": lowered as a whole
      {0, "HTTP://HOST?Q=A&B=C", "http://host?q=a&b=c"},
      {2, "http://h/A/B/C", "http://h/A/B"},
      {0, "", ""},
  };
  for (const Case& c : cases) {
    dm.HistoryDomainDepth = c.depth;
    EXPECT_EQ(dm.CutAuditPath(c.url), c.path) << c.url << " depth " << c.depth;
  }
}

class AuditTest : public DataModuleTest {
 protected:
  // The user must exist before Start, which performs the scripted log-in. A failed assertion
  // leaves only this helper, not the test.
  void LogIn(bool advanced) {
    AddUser("ann", "secret", advanced);
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn);
  }
  struct Row {
    QString path, md5;
    int accesses;
    double spent;
  };
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    WithTable("audit", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("PATH")->AsString(), t.FieldByName("MD5")->AsString(),
                        t.FieldByName("ACCESSES")->AsInteger(), t.FieldByName("TIME_SPEND")->AsFloat()});
    });
    return rows;
  }
};

// Times are stored as fractions of a day, so one minute is 1/1440.
constexpr double kMinute = 1.0 / 1440;

TEST_F(AuditTest, TwoPagesVisitingOnePathOnOneDayShareARow) {
  LogIn(true);
  int page1 = 0, page2 = 0;
  dm->AuditPageVisit(page1, "http://host/a/b/c/d.html");
  // These five minutes are credited to nobody: page2 has no earlier visit, so each page adds just
  // the one minute that a first visit counts.
  clock = clock.addSecs(300);
  dm->AuditPageVisit(page2, "HTTP://HOST/a/b/c/other.html");  // same path at depth 3
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, "http://host/a/b/c");
  EXPECT_EQ(rows[0].md5, Md5Of("http://host/a/b/c"));
  EXPECT_EQ(rows[0].accesses, 2);
  EXPECT_NEAR(rows[0].spent, 2 * kMinute, 1e-9);
  EXPECT_EQ(page1, page2);
  EXPECT_GT(page1, 0);
}

// The first row gets 1 minute for the visit, 10 for the time until the second address, and 30 of
// the 45 that follow. The second address cuts to the same path, so the access count stays 1.
TEST_F(AuditTest, APageCreditsItsTimeCappedAtHalfAnHour) {
  LogIn(true);
  int page = 0;
  dm->AuditPageVisit(page, "http://host/a/b/c/1");
  clock = clock.addSecs(10 * 60);
  dm->AuditPageVisit(page, "http://host/a/b/c/2");  // same row: only the time
  clock = clock.addSecs(45 * 60);
  dm->AuditPageVisit(page, "http://host/x");
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].accesses, 1);
  EXPECT_NEAR(rows[0].spent, kMinute + 10 * kMinute + 30 * kMinute, 1e-9);
  EXPECT_EQ(rows[1].path, "http://host/x");
}

// The other page opens the row of the new day and the first page then joins it, giving 2 accesses.
// The old row ends with an empty MD5 and its single starting minute; the 20 minutes across
// midnight are not added.
TEST_F(AuditTest, ANewDayStartsANewRowAndClosesTheOldOne) {
  LogIn(true);
  int page = 0;
  clock = QDateTime(QDate(2026, 12, 14), QTime(23, 50));
  dm->AuditPageVisit(page, "http://host/a");
  clock = QDateTime(QDate(2026, 12, 15), QTime(0, 10));
  int other = 0;
  dm->AuditPageVisit(other, "http://host/a");
  dm->AuditPageVisit(page, "http://host/a");  // across midnight: nothing credited to the old row
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].md5, "");
  EXPECT_NEAR(rows[0].spent, kMinute, 1e-9);
  EXPECT_EQ(rows[1].accesses, 2);
}

// The depth of 99 keeps the whole address, which is longer than the 250 characters stored. The
// second visit must still land on the first row, not add another.
TEST_F(AuditTest, APathLongerThanTheFieldFindsItsRowAgain) {
  LogIn(true);
  dm->HistoryDomainDepth = 99;
  const QString url = "http://host/" + QString(300, 'p');
  int a = 0, b = 0;
  dm->AuditPageVisit(a, url);
  dm->AuditPageVisit(b, url);
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path.size(), 250);
  EXPECT_EQ(rows[0].accesses, 2);
}

TEST_F(AuditTest, UserWithoutAdvancedAuditWritesNothing) {
  LogIn(false);
  int page = 0;
  dm->AuditPageVisit(page, "http://host/a");
  // Covers the overload that takes an object, here with a null one.
  dm->AuditPageVisit(static_cast<QObject*>(nullptr), "http://host/b");
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(page, 0);
}

// The user has no advanced audit, yet events are written: that setting holds back only the audit
// rows. The start event comes before the log-in and so carries user 0.
TEST_F(AuditTest, EventsCarryTheUserAndAnEmptyText) {
  LogIn(false);
  WithTable("event", [&](TAdsTable& t) {
    t.Last();
    EXPECT_EQ(t.FieldByName("EVENT_ID")->AsInteger(), int(eiLoginOk));
    EXPECT_EQ(t.FieldByName("USER_ID")->AsInteger(), dm->UserId);
    EXPECT_EQ(t.FieldByName("EVENT_TEXT")->AsString(), "");
    EXPECT_EQ(t.FieldByName("EVENT_TIME")->AsDateTime(), clock);
    t.First();
    EXPECT_EQ(t.FieldByName("EVENT_ID")->AsInteger(), int(eiStart));
    EXPECT_EQ(t.FieldByName("USER_ID")->AsInteger(), 0);
  });
}

}  // namespace
}  // namespace velm::test
