#include "platform/ads/DayNumber.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/tests/AdsFixture.h"

using namespace velm::test;

namespace {

class QueryTest : public AdsFixture {
 protected:
  QueryTest() {
    Create("EVENT.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;EVENT_ID,Integer,0;EVENT_TIME,TimeStamp,0;EVENT_TEXT,Memo,1;");
    Create("TRACKING.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;ACCESS_TIME,TimeStamp,0;URL,Char,255;");
  }
  int Count(const QString& table) {
    TAdsQuery q(&conn);
    q.AdsStmtSetTablePassword(table, kPassword);
    q.SQL.SetText("select count(*) from " + table);
    q.Open();
    return q.Fields(0)->AsInteger();
  }
};

TEST_F(QueryTest, DeletesOldHeartbeatsByDayArithmetic) {
  const QDateTime now = QDateTime::currentDateTime();
  AddRows("event", {{{"EVENT_ID", 1}, {"EVENT_TIME", now.addDays(-11)}},
                    {{"EVENT_ID", 1}, {"EVENT_TIME", now.addDays(-9)}},
                    {{"EVENT_ID", 101}, {"EVENT_TIME", now.addDays(-40)}}});
  AddRows("tracking", {{{"ACCESS_TIME", now.addDays(-31)}}, {{"ACCESS_TIME", now.addDays(-29)}}});
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("event", kPassword);
  q.AdsStmtSetTablePassword("tracking", kPassword);
  q.SQL.SetText("delete from event where event_time<:t and event_id=1");
  q.ParamByName("t")->SetAsDateTime(now.addDays(-10));
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  q.Close();
  q.SQL.SetText("delete from tracking where access_time<:t");
  q.Params(0)->SetAsDayNumber(velm::ToDayNumber(now) - 30);
  q.ExecSQL();
  EXPECT_EQ(q.RowsAffected(), 1);
  q.AdsStmtClearTablePasswords();
  EXPECT_EQ(Count("event"), 2);
  EXPECT_EQ(Count("tracking"), 1);
}

TEST_F(QueryTest, TrueFalseLiteralsAndQuotedTextAndParameters) {
  Create("SCHEDULE.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;IS_GROUP,Logical,0;DESCRIPTION,Char,40;");
  AddRows("schedule", {{{"USER_ID", 3}, {"IS_GROUP", true}, {"DESCRIPTION", "true"}},
                       {{"USER_ID", 3}, {"IS_GROUP", false}, {"DESCRIPTION", "it's"}}});
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("schedule", kPassword);
  q.SQL.Add("select dbid from schedule where is_group=true and user_id=3");
  q.SQL.Add(" and description='true'");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("DBID")->AsInteger(), 1);
  q.SQL.SetText("select dbid from schedule where user_id=:u and (true=:a or description=:d)");
  q.ParamByName("u")->SetAsInteger(3);
  q.ParamByName("a")->SetAsBoolean(false);
  q.ParamByName("d")->SetAsString("it's");
  EXPECT_FALSE(q.Active());   // a new text closed it
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
}

TEST_F(QueryTest, RefusesSecondStatementsAndMissingPasswords) {
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("event", kPassword);
  q.SQL.SetText("delete from event where dbid=1; drop table event");
  EXPECT_THROW(q.ExecSQL(), EADSDatabaseError);
  TAdsQuery noPassword(&conn);
  noPassword.SQL.SetText("select * from event");
  try {
    noPassword.Open();
    ADD_FAILURE();
  } catch (const EADSDatabaseError& e) {
    EXPECT_TRUE(QString(e.what()).contains("EVENT.ADT")) << "message: " << e.what();
  }
  TAdsQuery wrong(&conn);
  wrong.AdsStmtSetTablePassword("event", "other");
  wrong.SQL.SetText("select * from event");
  EXPECT_THROW(wrong.Open(), EADSDatabaseError);
  EXPECT_EQ(Count("event"), 0);
}

TEST_F(QueryTest, ReadsRowsAsTheyComeAndLetsGoOfTheFilesAfter) {
  AddRows("event", {{{"USER_ID", 1}, {"EVENT_ID", 7}, {"EVENT_TEXT", "a"}},
                    {{"USER_ID", 2}, {"EVENT_ID", 7}},
                    {{"USER_ID", 3}, {"EVENT_ID", 8}, {"EVENT_TEXT", "c"}}});
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("event", kPassword);
  q.SQL.SetText("select user_id, event_text from event where event_id=:e order by user_id");
  q.ParamByName("e")->SetAsInteger(7);
  QStringList rows;
  q.ReadRows([&](const velm::ads::Statement& st) {
    rows << QString::number(st.Int64(0)) + '=' + (st.IsNull(1) ? QStringLiteral("null") : st.Text(1));
  });
  EXPECT_EQ(rows, QStringList({"1=a", "2=null"}));
  EXPECT_FALSE(q.Active());
  // The files are free for another statement's write, and the next read sees it.
  TAdsQuery write(&conn);
  write.AdsStmtSetTablePassword("event", kPassword);
  write.SQL.SetText("update event set event_text='b' where user_id=2");
  write.ExecSQL();
  rows.clear();
  q.ReadRows([&](const velm::ads::Statement& st) { rows << st.Text(1); });
  EXPECT_EQ(rows, QStringList({"a", "b"}));
  // Only a select hands rows.
  q.SQL.SetText("delete from event");
  EXPECT_THROW(q.ReadRows([](const velm::ads::Statement&) {}), EADSDatabaseError);
  EXPECT_EQ(Count("event"), 3);
}

}  // namespace
