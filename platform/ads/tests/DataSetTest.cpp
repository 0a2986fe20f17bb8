#include "platform/ads/DayNumber.h"
#include "platform/ads/tests/AdsFixture.h"
#include <QFile>

using namespace velm::test;

namespace {

const QString kFavFields = QStringLiteral(
    "DBID,AutoInc,0;PARENTID,Integer,0;TITLE,Char,10;USERID,Integer,0;PRIVATE,ShortInt,0;"
    "IS_FOLDER,Logical,0;CREATION_TIME,TimeStamp,0;ORDER,Integer,0;ICO,Binary,1;NOTE,Memo,1;");

class TableTest : public AdsFixture {
 protected:
  TableTest() { Create("FAVORITES.ADT", kFavFields); }
};

TEST_F(TableTest, AppendPostReadsBackWithAutoIncAndTypes) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 10));
  t.Append();
  t.FieldByName("TITLE")->SetAsString("it's \"quoted\" and long");
  t.FieldByName("PARENTID")->SetAsInteger(0);
  t.FieldByName("IS_FOLDER")->SetAsBoolean(true);
  t.FieldByName("CREATION_TIME")->SetAsDateTime(when);
  t.FieldByName("ICO")->SetAsBytes(QByteArray("BM\0\1\2", 5));
  t.FieldByName("NOTE")->SetAsString("line1\nline2");
  t.Post();
  const int id = t.FieldByName("DBID")->AsInteger();
  EXPECT_GT(id, 0);
  t.Append();
  t.FieldByName("TITLE")->SetAsString("second   ");
  t.Post();
  EXPECT_EQ(t.FieldByName("DBID")->AsInteger(), id + 1);
  t.Close();

  OpenEncrypted(t, "FAVORITES.ADT");
  ASSERT_EQ(t.RecordCount(), 2);
  t.First();
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "it's \"quot");   // cut to size 10
  EXPECT_TRUE(t.FieldByName("IS_FOLDER")->AsBoolean());
  EXPECT_EQ(t.FieldByName("CREATION_TIME")->AsDateTime(), when);
  EXPECT_EQ(t.FieldByName("ICO")->AsBytes(), QByteArray("BM\0\1\2", 5));
  EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "line1\nline2");
  EXPECT_TRUE(t.FieldByName("PRIVATE")->IsNull());    // never assigned
  EXPECT_EQ(t.FieldByName("PRIVATE")->AsInteger(), 0);
  t.Next();
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "second");   // trailing blanks dropped
  EXPECT_TRUE(t.FieldByName("ICO")->IsNull());
  EXPECT_TRUE(t.FieldByName("IS_FOLDER")->IsNull());
  t.Next();
  EXPECT_TRUE(t.Eof());
}

TEST_F(TableTest, EmptyTextIsNotNull) {
  TAdsTable t(&conn);
  OpenEncrypted(t, "favorites");
  t.Append();
  t.FieldByName("TITLE")->SetAsString("");
  t.Post();
  t.Refresh();
  EXPECT_FALSE(t.FieldByName("TITLE")->IsNull());
  t.Edit();
  t.FieldByName("TITLE")->Clear();
  t.Post();
  t.Refresh();
  EXPECT_TRUE(t.FieldByName("TITLE")->IsNull());
}

TEST_F(TableTest, RecordsAreUnreadableUntilEncryptionIsEnabled) {
  AddRows("favorites", {{{"TITLE", "a"}}});
  TAdsTable t(&conn);
  int afterOpen = 0;
  t.AfterOpen = [&](TDataSet*) { ++afterOpen; };
  t.SetTableName("favorites");
  t.Open();
  EXPECT_EQ(afterOpen, 0);
  EXPECT_THROW(t.First(), EADSDatabaseError);
  EXPECT_TRUE(t.AdsIsTableEncrypted());
  EXPECT_FALSE(t.AdsIsEncryptionEnabled());
  t.AdsEnableEncryption(kPassword);
  EXPECT_EQ(afterOpen, 1);
  EXPECT_TRUE(t.AdsIsEncryptionEnabled());
  EXPECT_EQ(t.FieldByName("TITLE")->AsString(), "a");
  t.AdsDisableEncryption();
  EXPECT_FALSE(t.AdsIsEncryptionEnabled());
  t.Close();
}

}  // namespace
