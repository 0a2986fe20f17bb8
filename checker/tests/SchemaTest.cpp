/*
 * Checks the table and index description lines and the functions that parse them. Each table line
 * holds a file name followed by NAME=code/size parts, and each index line starts with the
 * zero-based position of its table in TableSchema. That position is the only link between the two
 * lists, so inserting a table in the middle means renumbering the index lines after it. The tests
 * pin counts and positions, which therefore change together with the schema.
 */
#include "checker/Schema.h"

#include <gtest/gtest.h>
#include <QSet>

namespace {

TEST(Schema, HoldsEveryTableAndIndexLine) {
  ASSERT_EQ(TableSchema().size(), 31);
  ASSERT_EQ(IndexSchema().size(), 92);
  EXPECT_EQ(TableSchema().first(),
            "Admin.adt;ADMIN_PASSWORD=1/32;HISTORY_DOMAIN_DEPTH=3/0;SESSION_TIMEOUT=10/0;"
            "SESSION_ALLOW_UNEXPIRED=5/0;");
  EXPECT_EQ(velm::TableFileName(TableSchema().at(14)), "linkExclude.adt");
  EXPECT_EQ(velm::TableFileName(TableSchema().at(26)), "users.ADT");
  EXPECT_EQ(IndexSchema().at(0), "1=USER_ID|USER_ID||1|0|0|0");
  EXPECT_EQ(IndexSchema().at(2), "1=MD5|MD5||1|0|0|0");
  EXPECT_EQ(IndexSchema().last(), "30=LINK_ID|LINK_ID||1|0|0|0");
  // The advertisement rules, like the pop-up rules: MODE is a 32-bit integer here.
  EXPECT_EQ(TableSchema().at(29), "ADS.ADT;DBID=14/0;USER_ID=3/0;MODE=3/0;TEXT=1/100;");
  // Each user's own answers to the "#smart#" values of log-in favourites.
  EXPECT_EQ(TableSchema().last(), "login_values.adt;DBID=14/0;USER_ID=3/0;LINK_ID=3/0;NAME=1/80;VALUE=16/1;");
}

// Every table line ends with ";" and uses only codes that have a type name;
// every index tag names a field of its own table.
TEST(Schema, LinesAreConsistent) {
  int indexCount = 0;
  for (int i = 0; i < TableSchema().size(); ++i) {
    const QString& line = TableSchema().at(i);
    EXPECT_TRUE(line.endsWith(u';')) << line.toStdString();
    const velm::SchemaTable table = velm::ParseTableLine(line);
    QSet<QString> names;
    for (const auto& field : table.fields) {
      EXPECT_FALSE(AdsTypeName(field.code).isEmpty()) << field.name.toStdString();
      names.insert(field.name);
    }
    // The loop position doubles as the table number, so a shifted table line shows up here as a
    // tag its table lacks.
    for (const auto& index : velm::TableIndexes(IndexSchema(), i)) {
      EXPECT_TRUE(names.contains(index.tag)) << i << " " << index.tag.toStdString();
      EXPECT_TRUE(index.condition.isEmpty());
      ++indexCount;
    }
  }
  // The total matches the size of IndexSchema, so every index line is reached through some table;
  // one numbered 31 would be missed by the loop.
  EXPECT_EQ(indexCount, 92);
}

TEST(Schema, TypeNames) {
  const std::vector<std::pair<int, QString>> cases = {
      {1, "Char"},  {2, "ShortInt"},   {3, "Integer"}, {5, "Logical"}, {6, "Double"},
      {9, "Date"},  {10, "Time"},      {11, "TimeStamp"}, {14, "AutoInc"}, {15, "Binary"},
      {16, "Memo"}, {0, ""},           {4, ""},        {7, ""},        {12, ""},
      {17, ""},     {-1, ""}};
  for (const auto& [code, name] : cases) EXPECT_EQ(AdsTypeName(code), name) << code;
}

TEST(Schema, FieldListLeavesOutUnknownCodes) {
  EXPECT_EQ(velm::TableFieldList(TableSchema().at(28)),
            "DBID,AutoInc,0;USER_ID,Integer,0;SUBDOMAIN,Char,50;");
  // B is dropped because code 7 has no type name, the part before "=3/0" has no field name, and
  // the code of C is no number.
  EXPECT_EQ(velm::TableFieldList("T.adt;A=1/5;B=7/0;;=3/0;C=x/y;D=16/1;"), "A,Char,5;D,Memo,1;");
  // The parser itself is more lenient: it skips the empty part but keeps C with code and size 0,
  // and only TableFieldList leaves it out.
  const velm::SchemaTable t = velm::ParseTableLine("T.adt;A=1/5;;C=x/y;");
  ASSERT_EQ(t.fields.size(), 2u);
  EXPECT_EQ(t.fields[1].code, 0);
  EXPECT_EQ(t.fields[1].size, 0);
}

TEST(Schema, IndexLinesAreSelectedByExactNumber) {
  const auto audit = velm::TableIndexes(IndexSchema(), 1);
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0].tag, "USER_ID");
  EXPECT_EQ(audit[2].tag, "MD5");
  const auto domain = velm::TableIndexes(IndexSchema(), 2);
  ASSERT_EQ(domain.size(), 2u);
  EXPECT_EQ(domain[1].tag, "DOMAIN");
  EXPECT_EQ(domain[1].expression, "LOWER(DOMAIN)");
  EXPECT_EQ(velm::TableIndexes(IndexSchema(), 12).back().expression, "LOWER(TEXT)");
  // Table 3 has no index although lines starting with "30=" exist, so a match on the leading digit
  // alone would fail here.
  for (int none : {0, 3, 18, 25}) EXPECT_TRUE(velm::TableIndexes(IndexSchema(), none).empty());
  EXPECT_EQ(velm::TableIndexes(IndexSchema(), 26).size(), 9u);
}

}  // namespace
