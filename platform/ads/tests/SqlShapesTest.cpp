/*
 * Runs a broad set of SQL statements against nine small password-protected tables and compares
 * each result as one line of text. The constructor fills the tables and registers their passwords
 * on a single query, which a helper then reuses for statement after statement. The main test is a
 * table of statement, parameters and expected text, run in order on the same data, so its later
 * entries see what earlier updates and deletes left. The other test checks that awkward text
 * survives being bound as a parameter and that quoted literals are not rewritten.
 */
#include "platform/ads/AdsSettings.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/tests/AdsFixture.h"

using namespace velm::test;

namespace {

// The statement shapes the programs run, on a small fixture.
class SqlShapesTest : public AdsFixture {
 protected:
  // The expected results depend on the order of the rows: DBID and USERID are AutoInc, so the
  // first row added gets 1, the next 2. Columns a row leaves out are read as null, which several
  // statements test for.
  SqlShapesTest() {
    Create("FAVORITES.ADT",
           "DBID,AutoInc,0;PARENTID,Integer,0;TITLE,Char,100;URL,Char,255;USERID,Integer,0;PRIVATE,ShortInt,0;"
           "IS_FOLDER,Logical,0;LOGIN,Logical,0;ORDER,Integer,0;GRAPHICS,Logical,0;POPUPS,ShortInt,0;GUID,Char,10;");
    // These become items 1 to 4: News and mail lie under Root, Deep lies under News. PRIVATE is
    // unset for Root, 1 for News, 0 for mail and 2 for Deep, and only Root and News have IS_FOLDER
    // set, so the visibility filters and the sorting meet nulls too.
    AddRows("favorites", {
        {{"PARENTID", 0}, {"TITLE", "Root"}, {"USERID", 1}, {"IS_FOLDER", true}, {"ORDER", 2}, {"GUID", "g1"}},
        {{"PARENTID", 1}, {"TITLE", "News"}, {"URL", "http://news"}, {"USERID", 2}, {"PRIVATE", 1},
         {"IS_FOLDER", false}, {"LOGIN", true}, {"ORDER", 1}, {"GUID", "g2"}},
        {{"PARENTID", 1}, {"TITLE", "mail"}, {"USERID", 1}, {"PRIVATE", 0}, {"ORDER", 3}, {"GUID", "g3"}},
        {{"PARENTID", 2}, {"TITLE", "Deep"}, {"USERID", 2}, {"PRIVATE", 2}, {"GUID", "g4"}},
    });
    Create("favorites_login.ADT", "LINK_ID,Integer,0;START_URL,Char,255;");
    // LINK_ID 2 is the News item, the one favorite that finds a partner in the login join.
    AddRows("favorites_login", {{{"LINK_ID", 2}, {"START_URL", "http://news/login"}}});
    Create("users.ADT", "USERID,AutoInc,0;USERNAME,Char,20;PASSWORD,Char,32;ADMIN,Logical,0;SESSION,Char,10;"
                        "SESSION_LASTACCESS,TimeStamp,0;");
    AddRows("users", {{{"USERNAME", "ann"}, {"PASSWORD", "p1"}, {"ADMIN", true}, {"SESSION", "s1"},
                       {"SESSION_LASTACCESS", now.addSecs(-3600)}},
                      {{"USERNAME", "bob"}, {"PASSWORD", "p2"}}});
    Create("USER_POLICY.ADT", "USER_ID,Integer,0;DAY,Char,168;");
    AddRows("user_policy", {{{"USER_ID", 1}, {"DAY", "YYYN"}}});
    Create("HISTORY.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;URL,Char,255;LAST_VISITED,TimeStamp,0;");
    // The addresses differ in letter case, in http or https and in user, so a pattern that matches
    // too much shows up in the result. Their ages, one to five days, fix the order by LAST_VISITED
    // and what the dated delete removes.
    AddRows("history", {{{"USER_ID", 1}, {"URL", "http://s.com"}, {"LAST_VISITED", now.addDays(-1)}},
                        {{"USER_ID", 1}, {"URL", "http://www.sea.org"}, {"LAST_VISITED", now.addDays(-2)}},
                        {{"USER_ID", 1}, {"URL", "https://S.com"}, {"LAST_VISITED", now.addDays(-3)}},
                        {{"USER_ID", 1}, {"URL", "http://other"}, {"LAST_VISITED", now.addDays(-4)}},
                        {{"USER_ID", 2}, {"URL", "http://s2"}, {"LAST_VISITED", now.addDays(-5)}}});
    Create("AUDIT.ADT", "DBID,AutoInc,0;PATH,Char,250;ACCESS_TIME,TimeStamp,0;ACCESSES,Integer,0;TIME_SPEND,Double,0;");
    // The TIME_SPEND values are exact binary fractions, so 0.5 + 0.25 prints as 0.75 with no
    // rounding tail. Path b is twenty days old, outside the ten-day window of the first sum but
    // counted in the second.
    AddRows("audit", {{{"PATH", "a"}, {"ACCESSES", 2}, {"TIME_SPEND", 0.5}, {"ACCESS_TIME", now.addDays(-1)}},
                      {{"PATH", "a"}, {"ACCESSES", 3}, {"TIME_SPEND", 0.25}, {"ACCESS_TIME", now.addDays(-2)}},
                      {{"PATH", "b"}, {"ACCESSES", 10}, {"TIME_SPEND", 0.125}, {"ACCESS_TIME", now.addDays(-20)}}});
    Create("KS_KEYWORDS.ADT", "DBID,AutoInc,0;TREE_ID,Integer,0;PARENT_ID,Integer,0;TEXT,Char,50;IS_ALIAS,Logical,0;"
                              "CATONLY,Logical,0;");
    // The second row's PARENT_ID 1 points at the first, which the self join looks up.
    AddRows("ks_keywords", {{{"TREE_ID", 1}, {"PARENT_ID", 0}, {"TEXT", "root"}, {"CATONLY", true}},
                            {{"TREE_ID", 1}, {"PARENT_ID", 1}, {"TEXT", "kid"}, {"IS_ALIAS", false}}});
    Create("SCHEDULE.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;IS_GROUP,Logical,0;DESCRIPTION,Char,40;VISITED,Logical,0;"
                           "MISSED,Logical,0;DATETIME_NEXT,TimeStamp,0;");
    AddRows("schedule", {{{"USER_ID", 3}, {"IS_GROUP", true}, {"DESCRIPTION", "it's"}},
                         {{"USER_ID", 3}, {"IS_GROUP", false}, {"DESCRIPTION", "x"}}});
    Create("linkExclude.adt", "USER_ID,Integer,0;BASE_DOMAIN,Char,100;EXCLUDE_DOMAIN,Char,100;");
    AddRows("linkexclude", {{{"USER_ID", 1}, {"BASE_DOMAIN", "a.com"}, {"EXCLUDE_DOMAIN", "b.com"}}});
    // Registered once here; the passwords have to outlast every change of text in Run, which sets
    // none.
    for (const char* n : {"favorites", "favorites_login", "users", "user_policy", "history", "audit", "ks_keywords",
                          "schedule", "linkexclude"})
      q.AdsStmtSetTablePassword(n, kPassword);
  }
  // Runs a statement; a SELECT gives its rows as "a|b;c|d", others "n rows".
  QString Run(const QString& sql, const QVariantList& params = {}) {
    // Starts from a closed query, so a statement that failed before does not leave its rows open
    // for this one.
    q.Close();
    q.SQL.SetText(sql);
    // Parameters are bound by position whatever their names, so the list must follow the order in
    // which they appear in the SQL.
    for (int i = 0; i < params.size(); ++i) {
      // Times go through the date-time setter, other values through the generic one.
      if (params[i].typeId() == QMetaType::QDateTime) q.Params(i)->SetAsDateTime(params[i].toDateTime());
      else q.Params(i)->SetValue(params[i]);
    }
    // Only a text that begins with "select" after leading blanks is opened for rows; others are
    // executed and give the number of rows they affected.
    if (!sql.trimmed().startsWith("select", Qt::CaseInsensitive)) {
      q.ExecSQL();
      return QString::number(q.RowsAffected()) + " rows";
    }
    q.Open();
    QStringList rows;
    for (q.First(); !q.Eof(); q.Next()) {
      QStringList cols;
      // A null column adds an empty string, as in "3|mail|3|", where the last column is null. No
      // rows at all also gives "", so a single empty column cannot be told from an empty result.
      for (int i = 0; i < q.FieldCount(); ++i) cols << q.Fields(i)->AsString();
      rows << cols.join("|");
    }
    q.Close();
    return rows.join(";");
  }
  // Whole seconds: a time a hair under the next second may show as either
  // second once it has been through a day number, and the rows compare as text.
  const QDateTime now = [] {
    // Cuts the milliseconds off instead of rounding, so 09:20:05.730 becomes 09:20:05.000. As a
    // member initializer it runs before the constructor body, which builds its rows from this
    // time.
    const QDateTime t = QDateTime::currentDateTime();
    return t.addMSecs(-t.time().msec());
  }();
  TAdsQuery q{&conn};
};

TEST_F(SqlShapesTest, StatementsGiveTheExpectedRows) {
  // Lists a folder's items with the id of a child, if there is one. For folder 1 and user 1
  // without the admin flag, News is hidden (user 2, private 1) and only mail comes back, with an
  // empty DBID2. With the flag, News comes first by its ORDER of 1 and shows child 4.
  const QString subItems =
      "select f.DBID, f.TITLE, f.\"ORDER\", f2.DBID as DBID2 from favorites f left outer join favorites f2 on "
      "(f2.parentid=f.dbid) where f.parentid=:id and (true=:a or f.userid=:u or f.private=0 or f.private is null) "
      "order by f.\"ORDER\"";
  // Tells whether a user may see an item. Item 4 belongs to user 2 and has private 2, so user 1
  // gets it only when is_admin is true.
  const QString itemInfo =
      "select DBID from favorites where DBID=:parentid and ((USERID=:userid)or(private = 0)or(private is null) or "
      "((private = 2)and (true=:is_admin)))";
  // The order matters from the first update on. Setting item 3 to private 2 makes the next count
  // 2, together with item 4; schedule row 1 is updated, found and then deleted. The history cutoff
  // lies a minute beyond two days, so the row exactly two days old stays and those of three and
  // four days go, giving "2 rows".
  const struct {
    QString sql;
    QVariantList params;
    QString expect;
  } cases[] = {
      {"select USERID from users where username = :username  and password = :password", {"ann", "p1"}, "1"},
      {"select count(*) from users where username=:u", {"bob"}, "1"},
      {"select * from users where session=:session and session_lastaccess<:now and session_lastaccess>:next",
       {"s1", now, now.addDays(-1)}, "1|ann|p1|True|s1|" + velm::ads::FormatDateTimeText(velm::FromDayNumber(velm::ToDayNumber(now.addSecs(-3600))), ftDateTime)},
      {"select DAY from user_policy where user_id=1", {}, "YYYN"},
      {"select URL from history where user_id=1 and (URL like 's%'  or URL like 'http://s%'  or "
       "URL like 'http://www.s%') order by LAST_VISITED DESC", {}, "http://s.com;http://www.sea.org"},
      {"select URL from history where URL like 'HTTP%'", {}, ""},   // LIKE keeps letter case
      {"select URL from history where user_id=1 order by URL", {}, "http://other;http://s.com;http://www.sea.org;https://S.com"},
      {subItems, {1, false, 1}, "3|mail|3|"},
      {subItems, {1, true, 1}, "2|News|1|4;3|mail|3|"},
      {itemInfo, {4, 1, true}, "4"},
      {itemInfo, {4, 1, false}, ""},
      {"select count(*) from favorites where PARENTID=:parentid and (NOT(USERID=:userid)AND (private > 0)AND "
       "NOT(private is null)AND NOT((private = 2)and (true=:is_admin)))", {1, 1, false}, "1"},
      {"select MAX(\"ORDER\") from favorites where PARENTID=1", {}, "3"},
      {"select IS_FOLDER from favorites where DBID=1", {}, "True"},
      {"select f.is_folder, f.title, f.url, f.login, l.start_url from favorites f LEFT OUTER JOIN favorites_login l "
       "ON l.LINK_ID=f.DBID where dbid=2", {}, "False|News|http://news|True|http://news/login"},
      {"select DBID, IS_FOLDER from favorites where PARENTID=1 order by IS_FOLDER DESC, \"ORDER\"", {}, "2|False;3|"},
      {"select f.DBID, f.TITLE, 0 as FB_DBID from favorites f where ( (f.USERID=1)or(f.private = 0)or(f.private is null)) "
       "and (TITLE like '%ai%' OR TITLE like '%AI%') group by f.DBID, f.TITLE order by f.\"ORDER\"", {}, "3|mail|0"},
      {"select k.PARENT_ID, k2.TEXT, k2.IS_ALIAS, k2.CATONLY from ks_keywords k, ks_keywords k2 where "
       "k2.DBID=k.PARENT_ID and k.DBID=:id", {2}, "1|root||True"},
      {"select DBID, TEXT from ks_keywords where TREE_ID=1 and CATONLY=true and PARENT_ID=0", {}, "1|root"},
      {"select SUM(ACCESSES)  SUM_A, SUM(TIME_SPEND) as SUM_T, PATH from audit WHERE ACCESS_TIME>=:d1 AND "
       "ACCESS_TIME<=:d2 group by PATH order by 1 desc", {now.addDays(-10), now.addDays(1)}, "5|0.75|a"},
      {"select SUM(ACCESSES)  SUM_A, SUM(TIME_SPEND) as SUM_T, PATH from audit group by PATH order by 2 desc", {},
       "5|0.75|a;10|0.125|b"},
      {"select EXCLUDE_DOMAIN from linkExclude where USER_ID=:user_d and BASE_DOMAIN=:base_domain", {1, "a.com"}, "b.com"},
      {"select dbid from schedule where is_group=true and user_id=3 and description='it''s'", {}, "1"},
      {"update favorites set private = 2 where dbid=:parentid", {3}, "1 rows"},
      {"select count(*) from favorites where private=2", {}, "2"},
      {"update favorites set GRAPHICS=true , POPUPS=1 WHERE PARENTID=1", {}, "2 rows"},
      {"update favorites set GRAPHICS=NULL WHERE PARENTID=1", {}, "2 rows"},
      {"select count(*) from favorites where GRAPHICS is null", {}, "4"},
      {"update schedule set visited=true, missed=false, DATETIME_NEXT=:d where dbid=1", {now}, "1 rows"},
      {"select dbid from schedule where visited=true and missed = false and DATETIME_NEXT>:x", {now.addSecs(-5)}, "1"},
      {"delete from schedule where visited=true and missed = false and dbid=1", {}, "1 rows"},
      {"delete from history where user_id=1 and last_visited<:last", {now.addDays(-2).addSecs(-60)}, "2 rows"},
      {"delete from favorites where dbid=:parentid", {4}, "1 rows"},
      {"select dbid from favorites where GUID=:g", {"g4"}, ""},
  };
  // EXPECT rather than ASSERT, so one mismatch does not stop the rest; the statement is printed to
  // tell which entry failed.
  for (const auto& c : cases) EXPECT_EQ(Run(c.sql, c.params), c.expect) << c.sql.toStdString();
}

TEST_F(SqlShapesTest, QuotedValuesRoundTripAndLiteralsInTextStay) {
  // Holds both kinds of quote, a semicolon, a comment mark and the word true, each of which would
  // change the statement if the value were pasted into it.
  const QString nasty = "a'b\"c; drop table users; --true";
  Run("update users set session=:s where userid=:u", {nasty, 2});
  // One row with one column comes back without separators added, so the text can be compared whole
  // even though it contains a semicolon.
  EXPECT_EQ(Run("select session from users where userid=2"), nasty);
  // The quoted 'true' comes back in lower case as written, where a logical column would read
  // "True"; the double-quoted ORDER is taken as the column and gives Root's 2.
  EXPECT_EQ(Run("select 'true', \"ORDER\" from favorites where dbid=1"), "true|2");
  // Both users are still there, so the drop inside the bound text was stored and not run.
  EXPECT_EQ(Run("select count(*) from users"), "2");
}

}  // namespace
