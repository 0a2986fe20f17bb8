/*
 * Tests how the password of a table is chosen and how encrypted tables are opened and closed with
 * it. TablePassword takes a table name without extension, in upper or lower case, and a non-empty
 * string stored in the settings wins over the built-in default. The later tests build real
 * encrypted tables in a temporary data folder and run OpenEncryptedTable and CloseEncryptedTable
 * on them.
 */
#include "checker/TableAccess.h"

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

namespace {

// Names without a password of their own, the empty one included, share the common default.
// "admin.adt" is among them, since the extension is not stripped here.
TEST(TablePassword, FollowsTheTableName) {
  velm::test::TempHome home;
  const std::vector<std::pair<QString, QString>> cases = {
      {"link_element", "Qw8m;%"}, {"LINK_ELEMENT", "Qw8m;%"}, {"Link_Element", "Qw8m;%"},
      {"admin", "t7&2:P"},        {"ADMIN", "t7&2:P"},        {"favorites", "Nine2Ten"},
      {"schedule", "Nine2Ten"},   {"linkexclude", "Nine2Ten"}, {"", "Nine2Ten"},
      {"ads", "Nine2Ten"},        {"admin.adt", "Nine2Ten"}};
  for (const auto& [name, password] : cases) EXPECT_EQ(TablePassword(name), password) << name.toStdString();
}

TEST(TablePassword, SettingsReplaceTheDefaults) {
  velm::test::TempHome home;
  {
    // The inner scope ends the writing registry object before TablePassword looks the values up.
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\TablePasswords", true));
    registry.WriteString("admin", "other admin");
    registry.WriteString("common", "");           // empty: the default stays
    registry.WriteInteger("link_element", 7);     // not a string: the default stays
  }
  EXPECT_EQ(TablePassword("Admin"), "other admin");
  EXPECT_EQ(TablePassword("users"), "Nine2Ten");
  EXPECT_EQ(TablePassword("link_element"), "Qw8m;%");
}

// Looking up a password must not create the settings key as a side effect.
TEST(TablePassword, ReadingWritesNothing) {
  velm::test::TempHome home;
  TablePassword("admin");
  TRegistry registry;
  EXPECT_FALSE(registry.KeyExists("\\Software\\Quillmarsh\\Velmorant\\TablePasswords"));
}

}  // namespace

#include <QDir>

#include "platform/ads/AdsTable.h"

namespace {

// Fixture with two tables encrypted under different passwords, so that a password kept from the
// previous table would be noticed.
class EncryptedTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(home.dataFolder()));
    conn.SetConnectPath(home.dataFolder());
    // Two tables with different passwords, each holding one row.
    for (const auto& [file, fields, name] :
         {std::tuple<QString, QString, QString>{"Admin.adt", "ADMIN_PASSWORD,Char,32;", "admin"},
          {"SCHEDULE.ADT", "DBID,AutoInc,0;DESCRIPTION,Char,100;", "schedule"}}) {
      AdsCreateTable(home.dataFolder() + "/" + file, ADS_ADT, ADS_ANSI, 9, fields);
      // Encryption is enabled with the password before the table is encrypted, and the row is
      // added afterwards, so it is written to an encrypted table.
      TAdsTable t(&conn);
      t.SetTableName(file);
      t.Open();
      t.AdsEnableEncryption(TablePassword(name));
      t.AdsEncryptTable();
      t.Append();
      // The last field is the text field in both tables: index 0 in Admin.adt, index 1 after DBID
      // in SCHEDULE.ADT.
      t.Fields(t.FieldCount() - 1)->SetAsString("row of " + name);
      t.Post();
      t.Close();
    }
  }
  // Declared before conn, so the connection is destroyed first and the temporary folder after it.
  velm::test::TempHome home;
  TAdsConnection conn;
};

TEST_F(EncryptedTableTest, SharedComponentReadsEachTableWithItsOwnPassword) {
  TAdsTable tbl(&conn);
  // The names alternate between the tables and come with and without extension, in both cases,
  // through one component.
  for (const QString name : {"SCHEDULE.ADT", "admin", "schedule", "Admin.adt"}) {
    // The table is closed before its name changes; on the first turn nothing has been opened yet.
    CloseEncryptedTable(tbl);
    tbl.SetTableName(name);
    OpenEncryptedTable(tbl);
    ASSERT_TRUE(tbl.AdsIsEncryptionEnabled());
    tbl.First();
    const QString table = name.toLower().startsWith("admin") ? "admin" : "schedule";
    EXPECT_EQ(tbl.Fields(tbl.FieldCount() - 1)->AsString(), "row of " + table);
  }
  CloseEncryptedTable(tbl);
  EXPECT_FALSE(tbl.Active());
  CloseEncryptedTable(tbl);  // closing a closed table is harmless
}

TEST_F(EncryptedTableTest, EnabledEncryptionStaysInForce) {
  TAdsTable tbl(&conn);
  tbl.SetTableName("schedule");
  OpenEncryptedTable(tbl);
  // Opening again and enabling again changes nothing: the rows stay readable.
  OpenEncryptedTable(tbl);
  EnableTableEncryption(tbl);
  tbl.First();
  EXPECT_EQ(tbl.FieldByName("DESCRIPTION")->AsString(), "row of schedule");
  CloseEncryptedTable(tbl);
  // Closing also ends the encryption state, so the next table opened starts without the old
  // password.
  EXPECT_FALSE(tbl.AdsIsEncryptionEnabled());
}

// SetUp has already encrypted the table with the default, so the setting written here makes the
// password wrong only for opening.
TEST_F(EncryptedTableTest, WrongPasswordFailsAndLeavesTheTableClosed) {
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\TablePasswords", true));
    registry.WriteString("admin", "not it");
  }
  TAdsTable tbl(&conn);
  tbl.SetTableName("admin");
  EXPECT_THROW(OpenEncryptedTable(tbl), EADSDatabaseError);
  EXPECT_FALSE(tbl.Active());
}

}  // namespace
