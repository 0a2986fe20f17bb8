#include "platform/ads/tests/AdsFixture.h"
#include <QFile>
#include <QSettings>

using namespace velm::test;

namespace {

class ConnectionTest : public AdsFixture {};

TEST_F(ConnectionTest, AliasResolvesThroughTheAliasFile) {
  Create("USERS.ADT", "USERID,AutoInc,0;");
  {
    QSettings ini(home.programFolder() + "/aliases.ini", QSettings::IniFormat);
    ini.setValue("Aliases/ZEDiruZuz", "data");
  }
  TAdsConnection byAlias;
  byAlias.SetAliasName("ZEDiruZuz");
  byAlias.Connect();
  EXPECT_EQ(byAlias.Folder(), home.dataFolder());
  TAdsConnection unknown;
  unknown.SetAliasName("Nowhere");
  EXPECT_THROW(unknown.Connect(), EADSDatabaseError);
  TAdsConnection missing;
  missing.SetConnectPath(home.programFolder() + "/nodata");
  EXPECT_THROW(missing.Connect(), EADSDatabaseError);
}

TEST_F(ConnectionTest, DisconnectClosesItsDataSetsAndNamesMayCarryPaths) {
  Create("USERS.ADT", "USERID,AutoInc,0;");
  QDir().mkpath(home.programFolder() + "/mine");
  AdsCreateTable(home.programFolder() + "/mine/Own.adt", ADS_ADT, ADS_ANSI, 9, "A,Integer,0;");
  TAdsTable t(&conn);
  OpenEncrypted(t, "users");
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("users", kPassword);
  q.SQL.SetText("select * from users");
  q.Open();
  conn.Disconnect();
  EXPECT_FALSE(t.Active());
  EXPECT_FALSE(q.Active());
  TAdsConnection other;
  other.SetConnectPath(home.programFolder());
  TAdsTable own(&other);
  own.SetTableName("mine\\own.ADT");   // plain table, no password
  own.Open();
  EXPECT_EQ(own.FieldCount(), 1);
  own.Close();
  own.SetTableName("mine/../data/users");
  EXPECT_THROW(own.Open(), EADSDatabaseError);
}

}  // namespace
