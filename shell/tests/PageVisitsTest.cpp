// What a completed page writes into the user's tables.
#include "shell/PageVisits.h"

#include <QFile>
#include <gtest/gtest.h>

#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

// Logs a real user in, since history, tracking and schedule rows carry a user id. Tests move the
// inherited `clock` to control the time that the code under test sees.
class PageVisitsTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    // The user row and the scripted login must both be in place before Start, which performs the
    // login.
    userId = AddUser("ann", "secret");
    login.attempts = {{"ann", "secret"}};
    Start();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
    // user.
    ASSERT_TRUE(dm->LoggedIn);
  }
  struct History {
    QString url;
    int visited;
    QDateTime last;
  };
  // Keeps the table's own order. Tests rely on it when they compare lists and when they take the
  // last row as the newest.
  std::vector<History> HistoryRows() {
    std::vector<History> rows;
    WithTable("history", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("URL")->AsString(), t.FieldByName("VISITED")->AsInteger(),
                        t.FieldByName("LAST_VISITED")->AsDateTime()});
    });
    return rows;
  }
  // Referrers are appended in step with the addresses, so equal indexes belong to the same visit.
  // Every row is also checked to belong to the logged-in user.
  QStringList Tracking(QStringList* referrers = nullptr) {
    QStringList urls;
    WithTable("tracking", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next()) {
        urls << t.FieldByName("URL")->AsString();
        if (referrers) *referrers << t.FieldByName("REFERRER")->AsString();
        EXPECT_EQ(t.FieldByName("USER_ID")->AsInteger(), userId);
      }
    });
    return urls;
  }
  int userId = 0;
};

TEST_F(PageVisitsTest, ACaseVariantVisitBumpsTheRowAndEachVisitIsTracked) {
  EXPECT_TRUE(RecordPageVisit(*dm, "http://Host.example/Page", "http://from.example/"));
  clock = clock.addSecs(60);
  EXPECT_TRUE(RecordPageVisit(*dm, "http://host.example/page", ""));
  const auto rows = HistoryRows();
  ASSERT_EQ(rows.size(), 1u);
  // The row keeps the spelling of the first visit; only the count and the time change. Tracking
  // instead stores each visit with the spelling it had.
  EXPECT_EQ(rows[0].url, "http://Host.example/Page");
  EXPECT_EQ(rows[0].visited, 2);
  EXPECT_EQ(rows[0].last, clock);
  QStringList referrers;
  EXPECT_EQ(Tracking(&referrers), QStringList({"http://Host.example/Page", "http://host.example/page"}));
  EXPECT_EQ(referrers, QStringList({"http://from.example/", ""}));
}

TEST_F(PageVisitsTest, ALongAddressVisitedTwiceKeepsOneRow) {
  // The prefix is 17 characters long, so the fill brings the address to exactly 250.
  const QString url = "http://h.example/" + QString(250 - 17, 'x');
  ASSERT_EQ(url.size(), 250);
  RecordPageVisit(*dm, url, "");
  RecordPageVisit(*dm, url, "");
  const auto rows = HistoryRows();
  ASSERT_EQ(rows.size(), 1u);
  // History holds the first 200 characters, while tracking keeps all 250. The second visit must
  // look for the shortened form: a search with the full address would find nothing and add a
  // second row.
  EXPECT_EQ(rows[0].url, url.left(200));
  EXPECT_EQ(rows[0].visited, 2);
  EXPECT_EQ(Tracking(), QStringList({url, url}));
}

TEST_F(PageVisitsTest, RowsOlderThanThirtyDaysGoAndTheOpenTableFollows) {
  WithTable("history", [&](TAdsTable& t) {
    // One day on either side of the 30-day limit.
    for (int days : {31, 29}) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(userId);
      t.FieldByName("URL")->SetAsString(QString("http://old.example/%1").arg(days));
      t.FieldByName("LAST_VISITED")->SetAsDateTime(clock.addDays(-days));
      t.FieldByName("VISITED")->SetAsInteger(1);
      t.Post();
    }
  });
  // The rows were added through WithTable rather than tblHistory, so the open table is refreshed
  // to take them in before the visit.
  dm->tblHistory->Refresh();
  RecordPageVisit(*dm, "http://new.example/", "");
  QStringList urls;
  for (const History& h : HistoryRows()) urls << h.url;
  EXPECT_EQ(urls, QStringList({"http://old.example/29", "http://new.example/"}));
  // The open table no longer holds the deleted row: visiting it again adds a fresh one.
  RecordPageVisit(*dm, "http://old.example/31", "");
  // A leftover copy of the old row would have been found and counted up to 2.
  EXPECT_EQ(HistoryRows().back().visited, 1);
}

// A row that comes of age while the program runs goes at the first visit
// after that, though the visits before it found nothing to delete.
TEST_F(PageVisitsTest, ARowGoesAtTheFirstVisitAfterItsThirtyDays) {
  WithTable("history", [&](TAdsTable& t) {
    t.Append();
    t.FieldByName("USER_ID")->SetAsInteger(userId);
    t.FieldByName("URL")->SetAsString("http://aging.example/");
    t.FieldByName("LAST_VISITED")->SetAsDateTime(clock.addDays(-29));
    t.FieldByName("VISITED")->SetAsInteger(1);
    t.Post();
  });
  dm->tblHistory->Refresh();
  const QDateTime first = clock;
  RecordPageVisit(*dm, "http://a.example/", "");
  // The oldest visit is remembered, which lets later visits tell whether anything can be due for
  // deletion.
  EXPECT_EQ(dm->HistoryOldestVisit, clock.addDays(-29));
  // The old row is now 30 days less 60 seconds old and must stay.
  clock = clock.addDays(1).addSecs(-60);
  RecordPageVisit(*dm, "http://b.example/", "");
  EXPECT_EQ(HistoryRows().size(), 3u);
  // Now it is 30 days and 60 seconds old, so this visit removes it.
  clock = clock.addSecs(120);
  RecordPageVisit(*dm, "http://c.example/", "");
  QStringList urls;
  for (const History& h : HistoryRows()) urls << h.url;
  EXPECT_EQ(urls, QStringList({"http://a.example/", "http://b.example/", "http://c.example/"}));
  // With that row gone, the oldest is the visit to a.example at the starting time. The remembered
  // time must move on with the deletion.
  EXPECT_EQ(dm->HistoryOldestVisit, first);
}

TEST_F(PageVisitsTest, BlankAboutAndErrorPagesCountNothing) {
  for (const char* url : {"about:blank", "http://velmorant/about", "http://velmorant/error/dns?http://x/", " "})
    EXPECT_FALSE(RecordPageVisit(*dm, url, "")) << url;
  EXPECT_TRUE(HistoryRows().empty());
  EXPECT_TRUE(Tracking().isEmpty());
}

TEST_F(PageVisitsTest, HistoryListsTakeTheVisit) {
  // Both lists are loaded before the visits, so each visit has to update them in memory as well as
  // in the table.
  dm->LoadHistoryUrls();
  dm->LoadRecentHistory();
  RecordPageVisit(*dm, "http://b.example/", "");
  RecordPageVisit(*dm, "http://a.example/", "");
  RecordPageVisit(*dm, "http://A.example/", "");
  // The two spellings of a.example share one entry here, under the first spelling. The recent list
  // puts the newest spelling first.
  EXPECT_EQ(*dm->HistoryUrls, QStringList({"http://a.example/", "http://b.example/"}));
  EXPECT_EQ(dm->RecentHistoryUrls->first(), "http://A.example/");
}

TEST_F(PageVisitsTest, ScheduleRequestsShareTheirFolder) {
  ScheduleRequest r;
  // The apostrophe would break a folder search that pasted the name unescaped between single
  // quotes.
  r.group = "Ann's pages";
  r.url = "http://h.example/";
  r.repeat = true;
  r.interval = 3;
  r.intervalUnit = 2;
  r.repeatOn = 65;
  r.after = 30;
  const int first = AddScheduleEvent(*dm, r);
  // The request is reused with its interval, unit and day values still set, to see that they are
  // dropped once repeat is off.
  r.repeat = false;
  r.eventTitle = "Second";
  const int second = AddScheduleEvent(*dm, r);
  EXPECT_GT(first, 0);
  EXPECT_NE(first, second);
  int folders = 0;
  WithTable("SCHEDULE.ADT", [&](TAdsTable& t) {
    int folderId = 0;
    // Finds the folder and its id in one pass. The scan leaves the cursor at the end, so each
    // event is located by its own id afterwards.
    for (t.First(); !t.Eof(); t.Next())
      if (t.FieldByName("IS_GROUP")->AsBoolean()) {
        ++folders;
        folderId = t.FieldByName("DBID")->AsInteger();
        EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "Ann's pages");
      }
    ASSERT_TRUE(t.Locate("DBID", first));
    EXPECT_EQ(t.FieldByName("PARENT_ID")->AsInteger(), folderId);
    EXPECT_TRUE(t.FieldByName("REPEAT")->AsBoolean());
    EXPECT_EQ(t.FieldByName("INTERVAL")->AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("INTERVAL_UNIT")->AsInteger(), 2);
    EXPECT_EQ(t.FieldByName("REPEAT_ON")->AsInteger(), 65);
    // The first request has no title, so its address serves as the description.
    EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "http://h.example/");
    // `after` counts seconds from the current time: 30 gives clock + 30 s.
    EXPECT_EQ(t.FieldByName("DATETIME_NEXT")->AsDateTime(), clock.addSecs(30));
    EXPECT_EQ(t.FieldByName("USER_ID")->AsInteger(), userId);
    ASSERT_TRUE(t.Locate("DBID", second));
    EXPECT_FALSE(t.FieldByName("REPEAT")->AsBoolean());
    // The interval of 3 left in the request is stored as 0, and the days of repetition as null.
    EXPECT_EQ(t.FieldByName("INTERVAL")->AsInteger(), 0);
    EXPECT_TRUE(t.FieldByName("REPEAT_ON")->IsNull());
    EXPECT_EQ(t.FieldByName("DESCRIPTION")->AsString(), "Second");
  });
  EXPECT_EQ(folders, 1);
}

// A folder search that fails is an error: read as "no folder" it would add a
// second folder of the same name.
TEST_F(PageVisitsTest, AFolderSearchThatFailsAddsNothing) {
  const QString file = home.dataFolder() + "/SCHEDULE.ADT", aside = file + ".aside";
  ASSERT_TRUE(QFile::rename(file, aside));  // the open table keeps its file; lookups find none
  ScheduleRequest r;
  r.group = "Ann's pages";
  r.url = "http://h.example/";
  EXPECT_ANY_THROW(AddScheduleEvent(*dm, r));
  ASSERT_TRUE(QFile::rename(aside, file));
  // Neither the folder nor the event may be left behind, so the error has to come before the first
  // write.
  WithTable("SCHEDULE.ADT", [&](TAdsTable& t) { EXPECT_EQ(t.RecordCount(), 0); });
}

TEST_F(PageVisitsTest, AWatchedPageIsMarkedOnceItsChecksumChanges) {
  ScheduleRequest r;
  r.url = "http://h.example/";
  const int event = AddScheduleEvent(*dm, r);
  WithTable("SCHEDULE.ADT", [&](TAdsTable& t) {  // without datetime or after: due now
    ASSERT_TRUE(t.Locate("DBID", event));
    EXPECT_EQ(t.FieldByName("DATETIME_NEXT")->AsDateTime(), clock);
    EXPECT_FALSE(t.FieldByName("MISSED")->AsBoolean());
    EXPECT_TRUE(t.FieldByName("DATE_START")->IsNull());
  });
  // True means the checksum differs from the stored one and has been saved. 294 is new to a fresh
  // row, the same value again changes nothing, and -23 differs once more.
  EXPECT_TRUE(UpdateEventChecksum(*dm, event, 294));
  EXPECT_FALSE(UpdateEventChecksum(*dm, event, 294));
  EXPECT_TRUE(UpdateEventChecksum(*dm, event, -23));
  EXPECT_FALSE(UpdateEventChecksum(*dm, event + 100, 1));  // the row is gone
  WithTable("SCHEDULE.ADT", [&](TAdsTable& t) {
    ASSERT_TRUE(t.Locate("DBID", event));
    // Checksums are signed, so a negative one must come back unchanged. The failed call for the
    // absent row has not touched this one.
    EXPECT_EQ(t.FieldByName("CHECKSUM")->AsInteger(), -23);
  });
}

}  // namespace
}  // namespace velm::test
