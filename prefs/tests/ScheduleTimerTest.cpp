// The schedule timer's tick over a user's events, on the test's clock
// (Monday 14 December 2026, 09:20).
#include "prefs/ScheduleTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/ads/DayNumber.h"
#include "store/tests/DataModuleSupport.h"

namespace velm::test {
namespace {

struct Event {
  double minutesLate = 0;  // DATETIME_NEXT = clock - this; NAN: left empty
  bool repeat = false;
  int repeatOn = 0;
  int interval = 0;
  int unit = 0;
};

struct Row {
  bool enabled, visited, missed;
  QDateTime next;
};

class ScheduleTimerTest : public DataModuleTest {
 protected:
  void SetUp() override {
    DataModuleTest::SetUp();
    userId = AddUser("ann", "secret");
    login.attempts = {{"ann", "secret"}};
    Start();
    ASSERT_TRUE(dm->LoggedIn) << Log().toStdString() << dialogs.messages.join('|').toStdString();
  }
  int Add(const Event& e, int user = -1) {
    if (user >= 0) {  // another user's row: past the user's filtered table
      int id = 0;
      WithTable("schedule", [&](TAdsTable& t) {
        t.Append();
        t.FieldByName("USER_ID")->SetAsInteger(user);
        t.FieldByName("IS_GROUP")->SetAsBoolean(false);
        t.FieldByName("ENABLED")->SetAsBoolean(true);
        t.FieldByName("DATETIME_NEXT")->SetAsDateTime(clock.addSecs(qint64(-e.minutesLate * 60)));
        t.Post();
        id = t.FieldByName("DBID")->AsInteger();
      });
      return id;
    }
    TAdsTable& t = *dm->tblSchedule;
    t.Append();
    t.FieldByName("USER_ID")->SetAsInteger(userId);
    t.FieldByName("IS_GROUP")->SetAsBoolean(false);
    t.FieldByName("ENABLED")->SetAsBoolean(true);
    t.FieldByName("URL")->SetAsString("http://h.example/");
    if (!std::isnan(e.minutesLate))
      t.FieldByName("DATETIME_NEXT")->SetAsDateTime(clock.addSecs(qint64(-e.minutesLate * 60)));
    t.FieldByName("REPEAT")->SetAsBoolean(e.repeat);
    t.FieldByName("REPEAT_ON")->SetAsInteger(e.repeatOn);
    t.FieldByName("INTERVAL")->SetAsInteger(e.interval);
    t.FieldByName("INTERVAL_UNIT")->SetAsInteger(e.unit);
    t.Post();
    return t.FieldByName("DBID")->AsInteger();
  }
  std::optional<Row> Read(int dbid) {
    std::optional<Row> row;
    WithTable("schedule", [&](TAdsTable& t) {
      if (t.Locate("DBID", dbid))
        row = Row{t.FieldByName("ENABLED")->AsBoolean(), t.FieldByName("VISITED")->AsBoolean(),
                  t.FieldByName("MISSED")->AsBoolean(), t.FieldByName("DATETIME_NEXT")->AsDateTime()};
    });
    return row;
  }
  int Tick() {
    opened.clear();
    return RunScheduleTick(*dm, [this](int dbid, const QString&) { opened << dbid; });
  }
  int userId = 0;
  QList<int> opened;
};

TEST_F(ScheduleTimerTest, TickTable) {
  const QDateTime nineToday(clock.date(), QTime(9, 0));
  struct Case {
    const char* what;
    QDateTime at;  // the tick's clock
    Event event;
    bool open;
    Row after;
  } cases[] = {
      {"once, 59 min late", clock, {59}, true, {false, true, false, clock.addSecs(-59 * 60)}},
      {"once, 61 min late", clock, {61}, false, {false, false, true, clock.addSecs(-61 * 60)}},
      {"once, no start", clock, {NAN}, false, {false, false, true, QDateTime()}},
      {"daily 9:00 at 9:20", clock, {20, true}, true, {true, true, false, nineToday.addDays(1)}},
      {"hourly x2, 9:00 at 9:20", clock, {20, true, 0, 2, 1}, true, {true, true, false, nineToday.addSecs(2 * 3600)}},
      {"Mon-Fri on Saturday", clock.addDays(5), {20, true, 62}, false,
       {true, false, false, nineToday.addDays(5)}},
      {"Sunday only on Sunday", clock.addDays(6), {20, false, 1}, true,
       {false, true, false, nineToday.addDays(6)}},
      // Three days late: today's 9:00 run is opened and the next is tomorrow's.
      {"daily, three days late", clock, {20 + 3 * 1440, true}, true, {true, true, false, nineToday.addDays(1)}},
      // Its last run (yesterday 12:00) was missed; the stored time stays.
      {"daily 12:00, two days late", clock, {-160 + 2 * 1440, true}, false,
       {true, false, true, clock.addSecs(160 * 60).addDays(-2)}},
  };
  for (const Case& c : cases) {
    clock = c.at;
    const int id = Add(c.event);
    Tick();
    EXPECT_EQ(opened.contains(id), c.open) << c.what;
    const std::optional<Row> row = Read(id);
    ASSERT_TRUE(row) << c.what;
    EXPECT_EQ(row->enabled, c.after.enabled) << c.what;
    EXPECT_EQ(row->visited, c.after.visited) << c.what;
    EXPECT_EQ(row->missed, c.after.missed) << c.what;
    if (c.after.next.isValid()) EXPECT_NEAR(row->next.msecsTo(c.after.next), 0, 999) << c.what;
    // Each case alone: the row leaves the walk.
    dm->q->Close();
    dm->q->SQL.SetText("update schedule set enabled=false");
    dm->q->ExecSQL();
  }
}

TEST_F(ScheduleTimerTest, NextIntervalIsTheNearestFutureEventWithinThreeMinutes) {
  EXPECT_EQ(Tick(), 180000);  // nothing to wait for
  Add({-2.0 / 3});            // due in 40 s
  Add({-120});                // due in 2 h
  Add({-60, false, 1});       // Sundays only: not today, not waited for
  EXPECT_EQ(Tick(), 40000);
  Add({61});  // marked missed in this tick
  EXPECT_EQ(Tick(), 1000);
  EXPECT_EQ(Tick(), 40000);  // disabled since
  // A repeating event long missed waits for its next run, not every second.
  Add({3 * 1440 + 100, true, 0, 0, 0});
  EXPECT_EQ(Tick(), 40000);
}

TEST_F(ScheduleTimerTest, OnlyRunOnceEventsAreDeletedAfterTheirRun) {
  dm->event_visited_del = 1;
  const int once = Add({5});
  const int daily = Add({5, true});
  const int later = Add({-30});
  const int otherUser = Add({5}, userId + 1);
  Tick();
  EXPECT_EQ(opened, QList<int>({once, daily}));
  EXPECT_FALSE(Read(once));
  ASSERT_TRUE(Read(daily));
  EXPECT_NEAR(Read(daily)->next.msecsTo(clock.addSecs(-5 * 60).addDays(1)), 0, 999);
  ASSERT_TRUE(Read(later));
  EXPECT_FALSE(Read(later)->visited);
  ASSERT_TRUE(Read(otherUser));
  EXPECT_TRUE(Read(otherUser)->enabled);
}

TEST_F(ScheduleTimerTest, ARowThatDoesNotReadEndsTheTickAfterTheRowsBeforeIt) {
  const int before = Add({5});
  const int bad = Add({5});
  const int after = Add({5});
  dm->q->Close();
  dm->q->SQL.SetText("update schedule set repeat_on='often' where dbid=:id");
  dm->q->ParamByName("id")->SetAsInteger(bad);
  dm->q->ExecSQL();
  EXPECT_THROW(Tick(), EADSDatabaseError);
  EXPECT_EQ(opened, QList<int>({before}));
  EXPECT_TRUE(Read(before)->visited);
  EXPECT_FALSE(Read(after)->visited);
  EXPECT_TRUE(Read(after)->enabled);
}

TEST(ScheduleRules, UnitsAndWeekdays) {
  EXPECT_DOUBLE_EQ(IntervalUnitDays(0), 1.0);
  EXPECT_DOUBLE_EQ(IntervalUnitDays(1), 1.0 / 24);
  EXPECT_DOUBLE_EQ(IntervalUnitDays(2), 7.0);
  EXPECT_DOUBLE_EQ(IntervalUnitDays(3), 30.0);
  EXPECT_DOUBLE_EQ(IntervalUnitDays(4), 91.0);
  const double monday = ToDayNumber(DefaultClock());
  EXPECT_EQ(WeekdayOf(monday), 1);
  // The weekday is the day number's date, as FromDayNumber gives it: a time
  // that rounds to the next midnight is the next day, days before the epoch
  // count back from it.
  const double midnight = std::floor(monday);
  const struct {
    double day;
    int weekday;
  } days[] = {{midnight + 0.5, 1}, {midnight + 6, 0}, {midnight + 1 - 1e-10, 2}, {midnight + 1 - 1e-6, 1},
              {0, 6}, {-1.25, 4}};
  for (const auto& d : days) {
    EXPECT_EQ(WeekdayOf(d.day), d.weekday) << d.day;
    EXPECT_EQ(WeekdayOf(d.day), FromDayNumber(d.day).date().dayOfWeek() % 7) << d.day;
  }
  EXPECT_TRUE(WeekdayAllowed(0, 6));
  EXPECT_TRUE(WeekdayAllowed(34, 1));   // M+F
  EXPECT_TRUE(WeekdayAllowed(34, 5));
  EXPECT_FALSE(WeekdayAllowed(34, 2));
  EXPECT_FALSE(WeekdayAllowed(62, 0));  // Mon-Fri on Sunday
}

}  // namespace
}  // namespace velm::test
