#include "platform/ads/tests/AdsFixture.h"
#include "platform/ads/PreparedTables.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "platform/core/BackgroundWork.h"
#include "testsupport/WaitUntil.h"
#include <QDir>
#include <QFile>

#include <chrono>
#include <future>

using namespace velm::test;

namespace {

const QString kOther = QStringLiteral("Eleven12");

class PreparedTablesTest : public AdsFixture {
 protected:
  PreparedTablesTest() {
    Create("A.ADT", "DBID,AutoInc,0;TEXT,Char,20;");
    AddRows("a", {{{"TEXT", "first"}}, {{"TEXT", "second"}}});
    Create("PLAIN.ADT", "DBID,AutoInc,0;", true);
    // Encrypted with another password than the one the preparation is given.
    AdsCreateTable(Path("OTHER.ADT"), ADS_ADT, ADS_ANSI, 9, "DBID,AutoInc,0;");
    TAdsTable t(&conn);
    t.SetTableName("other");
    t.Open();
    t.AdsEnableEncryption(kOther);
    t.AdsEncryptTable();
  }
  ~PreparedTablesTest() override { velm::ads::DropPreparedHandles(); }

  // Returns once the worker has been through every file: a take of a file it
  // has not come to yet opens the file itself.
  void Prepare(const QStringList& names) {
    velm::ads::PrepareTableHandles(conn.Folder(), names, [](const QString&) { return kPassword; });
    ASSERT_TRUE(WaitUntil([] { return velm::ads::PreparedHandlesInProgress() == 0; }, velm::test::kWaitLimitMs, 1));
  }
  QString File(const QString& name) { return velm::ads::ResolveTableFile(conn.Folder(), name); }
};

TEST_F(PreparedTablesTest, OnlyAHandleReadWithThePasswordsKeyIsHandedOut) {
  Prepare({"a", "plain", "other", "missing", "a"});
  for (const auto& [name, ready] : std::vector<std::pair<QString, bool>>{
           {"A.ADT", true}, {"PLAIN.ADT", false}, {"OTHER.ADT", false}, {"A.ADT", true}, {"A.ADT", false}}) {
    velm::ads::Database db;
    QByteArray key;
    EXPECT_EQ(velm::ads::TakePreparedHandle(File(name), &db, &key), ready) << name.toStdString();
    if (!ready) continue;
    EXPECT_EQ(key, velm::ads::KeyForPassword(kPassword));
    velm::ads::Statement st(db.get(), QStringLiteral("SELECT count(*) FROM a"), QStringLiteral("test"));
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.Int64(0), 2);
  }
}

TEST_F(PreparedTablesTest, TablesOpenAsWithoutPreparationWhateverTheyTake) {
  Prepare({"a", "a", "plain", "other"});
  TAdsTable a1(&conn), a2(&conn), plain(&conn), other(&conn), wrong(&conn);
  OpenEncrypted(a1, "a");
  OpenEncrypted(a2, "A.ADT");
  for (TAdsTable* t : {&a1, &a2}) {
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("TEXT")->AsString(), "first");
  }
  a1.Edit();
  a1.FieldByName("TEXT")->SetAsString("changed");
  a1.Post();
  a2.Refresh();
  EXPECT_EQ(a2.FieldByName("TEXT")->AsString(), "changed");

  plain.SetTableName("plain");
  plain.Open();
  EXPECT_FALSE(plain.AdsIsTableEncrypted());

  // The password given to the table counts, not the preparation's.
  wrong.SetTableName("other");
  wrong.Open();
  EXPECT_THROW(wrong.AdsEnableEncryption(kPassword), EADSDatabaseError);
  other.SetTableName("other");
  other.Open();
  other.AdsEnableEncryption(kOther);
  EXPECT_EQ(other.RecordCount(), 0);
}

TEST_F(PreparedTablesTest, AFileTheWorkerHasNotComeToIsLeftToItsTable) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  velm::ads::PrepareTableHandles(conn.Folder(), {"plain", "a"}, [released](const QString&) {
    released.wait();   // the worker stays on the first file
    return kPassword;
  });
  auto take = std::async(std::launch::async, [&] {
    velm::ads::Database db;
    QByteArray key;
    return velm::ads::TakePreparedHandle(File("a"), &db, &key);
  });
  // A take that waits for the worker never returns while the worker is held:
  // the deadline only has to outlast a busy machine.
  const bool waited = take.wait_for(std::chrono::milliseconds(kWaitLimitMs)) != std::future_status::ready;
  release.set_value();
  ASSERT_FALSE(waited) << "the take waited for a file the worker had not begun";
  EXPECT_FALSE(take.get());
  ASSERT_TRUE(WaitUntil([] { return velm::ads::PreparedHandlesInProgress() == 0; }, velm::test::kWaitLimitMs, 1));
  TAdsTable a(&conn);
  OpenEncrypted(a, "a");
  EXPECT_EQ(a.RecordCount(), 2);
}

TEST_F(PreparedTablesTest, WhatIsNotTakenIsClosedOnDrop) {
  Prepare({"a"});
  // The prepared handle has read the file: its journal is there.
  ASSERT_TRUE(QFile::exists(Path("A.ADT-wal")));
  velm::ads::DropPreparedHandles();
  EXPECT_FALSE(QFile::exists(Path("A.ADT-wal")));
  velm::ads::Database db;
  QByteArray key;
  EXPECT_FALSE(velm::ads::TakePreparedHandle(File("a"), &db, &key));
}

// Threads of this process with the name a worker gave itself.
int ThreadsNamed(const QByteArray& name) {
  int n = 0;
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + task + "/comm");
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++n;
  }
  return n;
}

// What main does on its way out, while the preparation waits before its
// tables (far longer than the test may take) and keys are still being
// derived: the worker stops without finishing its wait, and the keys are
// there afterwards without being derived again.
TEST_F(PreparedTablesTest, TheEndOfBackgroundWorkStopsThePreparationAndKeepsTheKeys) {
  const QByteArray delayName = "VELMORANT_TABLE_PREPARATION_DELAY_MS";
  qputenv(delayName, "3600000");
  velm::ads::PrepareTableHandles(conn.Folder(), {"a"}, [](const QString&) { return kPassword; });
  qunsetenv(delayName);
  ASSERT_TRUE(WaitUntil([] { return ThreadsNamed("table-prepare") == 1; }, kWaitLimitMs, 1));
  const int before = velm::ads::KeyDerivationsSoFar();
  velm::ads::PrepareKeys({"first of two", "second of two"});

  velm::EndBackgroundWork();
  // Joined; the kernel may list the ended thread a moment longer.
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("table-prepare") == 0; }, kWaitLimitMs, 1));
  EXPECT_EQ(velm::ads::PreparedHandlesInProgress(), 0);
  EXPECT_EQ(velm::ads::KeyDerivationsSoFar(), before + 2);
  velm::ads::KeyForPassword("first of two");
  velm::ads::KeyForPassword("second of two");
  EXPECT_EQ(velm::ads::KeyDerivationsSoFar(), before + 2);
  // The table opens as it would have without the preparation.
  TAdsTable a(&conn);
  OpenEncrypted(a, "a");
  EXPECT_EQ(a.RecordCount(), 2);
}

}  // namespace
