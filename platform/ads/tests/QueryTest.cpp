/*
 * Checks how a query object runs deletes, updates and selects on password-protected tables. The
 * fixture makes two empty tables, and each test adds its rows, runs statements through one or more
 * queries, then compares the rows read or the counts left behind. Tests bind parameters by name or
 * by position, and passwords are registered on the query before it touches a table. Rows are read
 * in two ways, through an opened query's fields or through a callback that gets each row as it
 * comes, and the last test holds the two to the same values.
 */
#include "platform/ads/DayNumber.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/tests/AdsFixture.h"

using namespace velm::test;

namespace {

// Both tables start empty, so the DBID values and counts a test expects follow from the rows it
// adds itself.
class QueryTest : public AdsFixture {
 protected:
  QueryTest() {
    Create("EVENT.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;EVENT_ID,Integer,0;EVENT_TIME,TimeStamp,0;EVENT_TEXT,Memo,1;");
    Create("TRACKING.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;ACCESS_TIME,TimeStamp,0;URL,Char,255;");
  }
  // Uses a query of its own with its own password, so the result does not depend on the text,
  // parameters or passwords of the query under test. The table name is joined into the SQL
  // unquoted and must be a plain name.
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
  // With the cutoff ten days back, only the first row goes: the second is nine days old, and the
  // third is old enough but has event_id 101.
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
  // A day number counts in days, so subtracting 30 means thirty days back: the 31-day-old row is
  // deleted and the 29-day-old one stays. This parameter is set by position, the one above by
  // name.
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
  // The quoted 'true' must stay text while the bare true beside it is a logical value; the first
  // row matches both.
  q.SQL.Add(" and description='true'");
  q.Open();
  ASSERT_EQ(q.RecordCount(), 1);
  EXPECT_EQ(q.FieldByName("DBID")->AsInteger(), 1);
  q.SQL.SetText("select dbid from schedule where user_id=:u and (true=:a or description=:d)");
  q.ParamByName("u")->SetAsInteger(3);
  // With false bound here, true=:a fails for both rows, so the description alone decides and only
  // row 2, "it's", is found.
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
  // Two statements in one text must be refused as a whole. The count at the end of the test would
  // throw if the drop had run.
  q.SQL.SetText("delete from event where dbid=1; drop table event");
  EXPECT_THROW(q.ExecSQL(), EADSDatabaseError);
  TAdsQuery noPassword(&conn);
  noPassword.SQL.SetText("select * from event");
  // A try block rather than EXPECT_THROW, because the message is checked too: it has to name the
  // table file whose password is lacking.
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
  // The callback reads columns by their place in the select list, and tests for null first so that
  // a missing text shows as "null" instead of an empty string.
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
  // The callbacks append to the same list, so the first read's rows must go before the second read
  // is compared.
  rows.clear();
  q.ReadRows([&](const velm::ads::Statement& st) { rows << st.Text(1); });
  EXPECT_EQ(rows, QStringList({"a", "b"}));
  // Only a select hands rows.
  q.SQL.SetText("delete from event");
  EXPECT_THROW(q.ReadRows([](const velm::ads::Statement&) {}), EADSDatabaseError);
  // All three rows are still there, so the refused delete changed nothing.
  EXPECT_EQ(Count("event"), 3);
}

TEST_F(QueryTest, RowsReadAsTheyComeGiveTheValuesTheQuerysFieldsGive) {
  // Every storage class, text that is or is not a number or a flag, and a
  // time column holding a time, a time as text, text that is no time and nothing.
  const QDateTime at(QDate(2026, 12, 14), QTime(9, 20));
  // Rows 2 to 4 get no time here; the updates below put in a time as text, a word and an explicit
  // null through SQL.
  AddRows("event", {{{"USER_ID", 1}, {"EVENT_TIME", at}}, {{"USER_ID", 2}}, {{"USER_ID", 3}}, {{"USER_ID", 4}}});
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("event", kPassword);
  for (const char* change : {"update event set event_time='2026-12-14 09:20' where user_id=2",
                             "update event set event_time='soon' where user_id=3",
                             "update event set event_time=null where user_id=4"}) {
    q.SQL.SetText(change);
    q.ExecSQL();
  }
  const char* values =
      "select 7 as v, 't' as s union all select 2.5, null union all select ' 42 ', 'x' union all select 'yes', 'y' "
      "union all select 'T', 'z' union all select null, 'w' union all select x'41', 'v' union all select 'abc', 'u'";
  // The integer comes as a callable because reading it may throw; the call happens inside the try,
  // so a failed conversion becomes "error" and can be compared like a value. The other three are
  // already evaluated when passed.
  const auto describe = [](auto integer, bool flag, double number, const QString& text) {
    QString i;
    try {
      i = QString::number(integer());
    } catch (const EADSDatabaseError&) {
      i = "error";
    }
    return QStringList{i, flag ? "true" : "false", QString::number(number, 'g', 15), text.isNull() ? "null" : text}
        .join('|');
  };
  for (const QString& sql : {QString(values), QStringLiteral("select event_time, 's' from event order by user_id")}) {
    q.SQL.SetText(sql);
    // The column functions work on the bare statement and need the field type passed in: a
    // date-time for the event column, unknown for the computed values.
    const TFieldType type = sql.contains("event_time") ? ftDateTime : ftUnknown;
    QStringList read;
    q.ReadRows([&](const velm::ads::Statement& st) {
      read << describe([&] { return velm::ads::ColumnAsLargeInt(st, 0, type); }, velm::ads::ColumnAsBoolean(st, 0, type),
                       velm::ads::ColumnAsFloat(st, 0, type), velm::ads::ColumnAsString(st, 1));
    });
    QStringList opened;
    q.Open();
    for (; !q.Eof(); q.Next()) {
      TField* f = q.Fields(0);
      opened << describe([&] { return f->AsLargeInt(); }, f->AsBoolean(), f->AsFloat(), q.Fields(1)->AsString());
    }
    q.Close();
    EXPECT_EQ(read, opened) << sql.toStdString();
    // Two empty lists would also be equal, so the sizes are checked: four event rows, or the eight
    // rows of the union.
    EXPECT_EQ(read.size(), type == ftDateTime ? 4 : 8);
  }
}

}  // namespace
