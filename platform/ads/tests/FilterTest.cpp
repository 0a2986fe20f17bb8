/*
 * Checks filter texts by the rows they let through. The fixture writes six fixed rows, and the
 * tests compare DBIDs or row counts with what each filter should select. Filters are tried both
 * set before the table opens and changed while it is open, and a refused text must leave the
 * visible rows as they were.
 */
#include "platform/ads/tests/AdsFixture.h"

using namespace velm::test;

namespace {

class FilterTest : public AdsFixture {
 protected:
  // Fields a row does not name stay NULL. Just row 2 has DELETED true and row 3 has it false; the
  // other four have no value, which the NOT case relies on.
  FilterTest() {
    Create("SCHEDULE.ADT",
           "DBID,AutoInc,0;USER_ID,Integer,0;VISITED,Logical,0;ENABLED,Logical,0;MISSED,Logical,0;"
           "IS_GROUP,Logical,0;DELETED,Logical,0;PANEL_ID,Integer,0;MD5,Char,32;DESCRIPTION,Char,40;");
    // Rows are numbered by DBID 1..6.
    AddRows("schedule", {
        {{"USER_ID", 0}, {"VISITED", false}, {"ENABLED", true}, {"MISSED", false}, {"IS_GROUP", false},
         {"PANEL_ID", 1}, {"MD5", "abc"}, {"DESCRIPTION", "it's"}},
        {{"USER_ID", 7}, {"VISITED", false}, {"ENABLED", true}, {"MISSED", false}, {"IS_GROUP", false},
         {"PANEL_ID", 1}, {"DELETED", true}, {"MD5", "abc"}},
        {{"USER_ID", 7}, {"VISITED", true}, {"ENABLED", true}, {"MISSED", false}, {"IS_GROUP", false},
         {"PANEL_ID", 2}, {"DELETED", false}, {"MD5", "def"}},
        {{"USER_ID", 0}, {"VISITED", false}, {"ENABLED", false}, {"MISSED", false}, {"IS_GROUP", true},
         {"PANEL_ID", 1}, {"DESCRIPTION", "true"}},
        {{"USER_ID", 12}, {"PANEL_ID", 1}, {"DESCRIPTION", "a'b"}},
        {{"USER_ID", 7}, {"VISITED", false}, {"ENABLED", true}, {"MISSED", false}, {"IS_GROUP", false},
         {"PANEL_ID", 1}},
    });
  }
  // Sets the filter before opening, so the first read already obeys it, and returns the DBIDs in
  // the order met. RecordCount must agree with the walk, which catches a count that ignores the
  // filter.
  QList<int> Ids(const QString& filter) {
    TAdsTable t(&conn);
    t.SetTableName("SCHEDULE.ADT");
    t.SetFilter(filter);
    t.SetFiltered(true);
    t.Open();
    t.AdsEnableEncryption(kPassword);
    QList<int> ids;
    for (t.First(); !t.Eof(); t.Next()) ids << t.FieldByName("DBID")->AsInteger();
    EXPECT_EQ(t.RecordCount(), ids.size()) << filter.toStdString();
    return ids;
  }
};

// PANEL_ID=1 holds for rows 1, 2, 4, 5 and 6, and NOT(DELETED=true) removes row 2 alone. Plain SQL
// would lose 1, 4, 5 and 6 as well, since NOT of NULL is NULL.
TEST_F(FilterTest, ExpressionsSelectTheRightRows) {
  const struct {
    const char* filter;
    QList<int> ids;
  } cases[] = {
      {"", {1, 2, 3, 4, 5, 6}},
      {"USER_ID=0", {1, 4}},
      {"USER_ID=07", {2, 3, 6}},   // a leading zero is still decimal
      {"VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND USER_ID=0 ", {1}},
      {"VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND USER_ID=7", {2, 6}},
      {"PANEL_ID=1 and NOT(DELETED=true)", {1, 4, 5, 6}},   // NULL DELETED counts as not deleted
      {"USER_ID=7 AND MD5='abc'", {2}},
      {"DESCRIPTION='it''s'", {1}},
      {"DESCRIPTION='true'", {4}},            // true inside quotes stays text
      {"DESCRIPTION='a''b'", {5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ids(c.filter), c.ids) << c.filter;
  }
  // Rows keep their table order, whichever term matched them.
  EXPECT_EQ(Ids("USER_ID=12 or USER_ID=0"), (QList<int>{1, 4, 5}));
}

TEST_F(FilterTest, BadFiltersFailAndRunNothing) {
  for (const char* bad : {"USER_ID=0 or 1=1; drop table x", "NOSUCH=1", "USER_ID=", "USER_ID=0 and",
                          "NOT(USER_ID=0", "USER_ID='x", "USER_ID=0; delete from schedule",
                          "USER_ID=(select 1)", "USER_ID LIKE '%'", "USER_ID=0 -- x", "USER_ID=0 /* x */"}) {
    TAdsTable t(&conn);
    t.SetTableName("schedule");
    t.Open();
    t.AdsEnableEncryption(kPassword);
    // Filtering is on before the text arrives, so a text that was accepted would show in the row
    // count.
    t.SetFiltered(true);
    try {
      t.SetFilter(bad);
      ADD_FAILURE() << "accepted: " << bad;
    } catch (const EADSDatabaseError& e) {
      EXPECT_TRUE(QString(e.what()).contains("filter")) << e.what();
    }
    EXPECT_EQ(t.RecordCount(), 6) << bad;   // the data set stays as it was
  }
  // Read through a fresh table: no statement hidden in a filter has removed a row.
  EXPECT_EQ(Ids(""), (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(FilterTest, FilteredWithEmptyTextShowsAllAndSwitchingReReads) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "schedule");
  t.SetFiltered(true);
  EXPECT_EQ(t.RecordCount(), 6);
  t.SetFilter("USER_ID=7");
  EXPECT_EQ(t.RecordCount(), 3);
  t.SetFiltered(false);
  EXPECT_EQ(t.RecordCount(), 6);
}

}  // namespace
