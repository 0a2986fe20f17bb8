#include "platform/ads/tests/AdsFixture.h"
#include <QFile>
#include <QSettings>
#include "platform/ads/TableFile.h"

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

// A name found in another letter case is kept; a rename or removal of its
// file is still followed.
TEST_F(ConnectionTest, TableNamesInAnotherCaseFollowRenames) {
  Create("HISTORY.ADT", "DBID,AutoInc,0;");
  const QString folder = home.dataFolder();
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "history"), folder + "/HISTORY.ADT");
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "History.adt"), folder + "/HISTORY.ADT");
  ASSERT_TRUE(QFile::rename(folder + "/HISTORY.ADT", folder + "/History.Adt"));
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "history"), folder + "/History.Adt");
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "HISTORY"), folder + "/History.Adt");
  ASSERT_TRUE(QFile::remove(folder + "/History.Adt"));
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "history"), QString());

  // A listing made for one name remembers the folder's other files: a file
  // gone since is not answered from it, one made since is still found.
  Create("EVENTS.ADT", "DBID,AutoInc,0;");
  Create("USERS.ADT", "DBID,AutoInc,0;");
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "users"), folder + "/USERS.ADT");
  ASSERT_TRUE(QFile::remove(folder + "/EVENTS.ADT"));
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "events"), QString());
  Create("Events.Adt", "DBID,AutoInc,0;");
  EXPECT_EQ(velm::ads::ResolveTableFile(folder, "EVENTS"), folder + "/Events.Adt");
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

// The lock files go with the last connection that used them; a table still
// open elsewhere keeps its own, and a later open still keeps programs apart.
TEST_F(ConnectionTest, DisconnectRemovesOnlyLockFilesNobodyHolds) {
  Create("USERS.ADT", "USERID,AutoInc,0;");
  Create("EVENT.ADT", "EVENT_ID,Integer,0;");
  auto locks = [&] {
    return QDir(home.dataFolder()).entryList({".*.lck"}, QDir::Files | QDir::Hidden, QDir::Name);
  };
  TAdsConnection other;
  other.SetConnectPath(home.dataFolder());
  other.Connect();
  TAdsTable held(&other);
  OpenEncrypted(held, "event");
  TAdsTable t(&conn);
  OpenEncrypted(t, "users");
  ASSERT_EQ(locks(), (QStringList{".EVENT.ADT.lck", ".USERS.ADT.lck"}));

  conn.Disconnect();
  EXPECT_EQ(locks(), QStringList{".EVENT.ADT.lck"});
  // The held table still excludes an exclusive open through a new lock file's place.
  conn.Connect();
  TAdsTable exclusive(&conn);
  exclusive.SetExclusive(true);
  exclusive.SetTableName("event");
  EXPECT_THROW(exclusive.Open(), EADSDatabaseError);
  conn.Disconnect();
  other.Disconnect();
  EXPECT_TRUE(locks().isEmpty());

  // Opening again after the removal locks as before.
  conn.Connect();
  OpenEncrypted(t, "users");
  TAdsTable second(&other);
  other.Connect();
  second.SetExclusive(true);
  second.SetTableName("users");
  EXPECT_THROW(second.Open(), EADSDatabaseError);
}

}  // namespace
