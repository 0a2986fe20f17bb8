/*
 * Exercises table files through the table class: creation, encryption in place, index order,
 * locks, packing and the errors for files that cannot be read. The tests build files in the
 * fixture's folder, work on them through tables sharing one connection, then check what the tables
 * show or what the bytes on disk hold. An encrypted table is opened first and given its password
 * afterwards, so a wrong password shows up in the second step. The test of a locked file goes
 * below the tables, to the database handle and SQLite itself.
 */
#include "platform/ads/tests/AdsFixture.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include <QFile>

using namespace velm::test;

namespace {

const QString kDomainFields = QStringLiteral("DBID,AutoInc,0;DOMAIN,Char,100;ICO,Binary,1;");

class EngineTest : public AdsFixture {};

// Reads the bytes on disk past the engine, so a test can look for plain text or compare a file
// before and after. A file that does not open gives an empty array.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST_F(EngineTest, CreatedTableIsPlainUntilEncryptedInPlace) {
  AdsCreateTable(Path("DOMAIN.ADT"), ADS_ADT, ADS_ANSI, 9, kDomainFields);
  TAdsTable t(&conn);
  t.SetTableName("domain");
  t.Open();   // plain: readable at once
  t.Append();
  t.FieldByName("DOMAIN")->SetAsString("Example.com");
  t.Post();
  EXPECT_FALSE(t.AdsIsTableEncrypted());
  // The password alone converts nothing: the table counts as plain until AdsEncryptTable rewrites
  // it.
  t.AdsEnableEncryption(kPassword);
  EXPECT_FALSE(t.AdsIsTableEncrypted());
  t.AdsEncryptTable();
  EXPECT_TRUE(t.AdsIsTableEncrypted());
  EXPECT_EQ(t.FieldByName("DOMAIN")->AsString(), "Example.com");
  t.Close();
  EXPECT_FALSE(ReadAll(Path("DOMAIN.ADT")).contains("Example.com"));

  // The file was created as DOMAIN.ADT; a name finds it in either case, with or without the
  // extension.
  OpenEncrypted(t, "DOMAIN.adt");
  EXPECT_EQ(t.RecordCount(), 1);
  t.Append();
  t.FieldByName("DOMAIN")->SetAsString("b");
  t.Post();
  EXPECT_EQ(t.FieldByName("DBID")->AsInteger(), 2);   // the sequence survived the copy
}

TEST_F(EngineTest, IndexesAreListedAsCreatedAndOrderRows) {
  Create("DOMAIN.ADT", kDomainFields);
  // Added in an order that is not alphabetical, with one capital: sorting by bytes would put C.net
  // first, so the order checked below shows that LOWER is applied.
  AddRows("domain", {{{"DOMAIN", "b.org"}}, {{"DOMAIN", "C.net"}}, {{"DOMAIN", "a.com"}}});
  TAdsTable t(&conn);
  t.SetTableName("DOMAIN.ADT");
  t.SetExclusive(true);
  t.Open();   // no password: the key known to this process serves the engine calls
  t.AdsCreateIndex("", "DBID", "DBID", "", "", 0);
  t.AdsCreateIndex("", "DOMAIN", "LOWER(DOMAIN)", "", "", 0);
  // Tags are compared without regard to case, so dbid collides with DBID.
  EXPECT_THROW(t.AdsCreateIndex("", "dbid", "DBID", "", "", 0), EADSDatabaseError);   // tag exists
  // The expression must not carry further statements into the engine.
  EXPECT_THROW(t.AdsCreateIndex("", "X", "DOMAIN); drop table DOMAIN; --", "", "", 0), EADSDatabaseError);
  EXPECT_THROW(t.AdsCreateIndex("", "Y", "NOFIELD", "", "", 0), EADSDatabaseError);
  // The three refused calls may leave no tag behind, so just the two good ones are listed, in
  // order of creation.
  std::vector<ADSHANDLE> handles = t.AdsGetAllIndexes(100);
  QStringList names;
  for (ADSHANDLE h : handles) names << t.AdsGetIndexName(h);
  EXPECT_EQ(names, (QStringList{"DBID", "DOMAIN"}));
  t.Close();
  t.SetExclusive(false);

  // An index chosen on a closed table takes effect when it opens.
  t.SetIndexName("DOMAIN");
  OpenEncrypted(t, "domain");
  QStringList order;
  for (t.First(); !t.Eof(); t.Next()) order << t.FieldByName("DOMAIN")->AsString();
  EXPECT_EQ(order, (QStringList{"a.com", "b.org", "C.net"}));
  // An empty name goes back to the order in which the rows were added, without reopening.
  t.SetIndexName("");
  order.clear();
  for (t.First(); !t.Eof(); t.Next()) order << t.FieldByName("DOMAIN")->AsString();
  EXPECT_EQ(order, (QStringList{"b.org", "C.net", "a.com"}));
  // A refused name leaves the earlier choice, here none, in place.
  EXPECT_THROW(t.SetIndexName("NOSUCH"), EADSDatabaseError);
  EXPECT_EQ(t.IndexName(), "");
}

// A tag has to be unique within its own table only.
TEST_F(EngineTest, TagsRepeatAcrossTables) {
  Create("DOMAIN.ADT", kDomainFields);
  Create("XRAY.ADT", "DBID,AutoInc,0;USER_ID,Integer,0;SUBDOMAIN,Char,50;");
  for (const QString& name : {QString("DOMAIN.ADT"), QString("XRAY.ADT")}) {
    TAdsTable t(&conn);
    OpenEncrypted(t, name);
    t.AdsCreateIndex("", "DBID", "DBID", "", "", 0);
    EXPECT_EQ(t.IndexNames(), QStringList{"DBID"});
  }
}

TEST_F(EngineTest, ExclusiveUseAndPackingFailWhileTheTableIsHeld) {
  Create("EVENT.ADT", "DBID,AutoInc,0;EVENT_ID,Integer,0;");
  AddRows("event", {{{"EVENT_ID", 1}}, {{"EVENT_ID", 2}}});
  TAdsTable shared(&conn);
  OpenEncrypted(shared, "event");
  TAdsTable excl(&conn);
  excl.SetTableName("event");
  excl.SetExclusive(true);
  try {
    excl.Open();
    ADD_FAILURE() << "exclusive open while shared";
  } catch (const EADSDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, velm::ads::kErrLocked);
    // The message gives the file's name even though the table was named without extension and in
    // lower case.
    EXPECT_TRUE(QString(e.what()).contains("EVENT.ADT")) << e.what();
  }
  {
    // The peer's hold ends with this block; if it lasted longer, the exclusive open below would
    // fail.
    TAdsTable peer(&conn);
    OpenEncrypted(peer, "EVENT");
    EXPECT_THROW(shared.AdsPackTable(), EADSDatabaseError);   // another holder
  }
  shared.Close();

  // The same object whose open failed above is used again; it still asks for exclusive use.
  OpenEncrypted(excl, "event");
  TAdsTable other(&conn);
  other.SetTableName("event");
  EXPECT_THROW(other.Open(), EADSDatabaseError);   // the reverse
  // Removes the row with EVENT_ID 1. Packing works now because the packing table is the sole
  // holder, and the row with EVENT_ID 2 must remain.
  excl.First();
  excl.Delete();
  excl.AdsPackTable();
  EXPECT_EQ(excl.RecordCount(), 1);
  excl.Close();
  OpenEncrypted(other, "event");
  EXPECT_EQ(other.FieldByName("EVENT_ID")->AsInteger(), 2);
}

TEST_F(EngineTest, BadFilesGiveClearErrorsAndStayUntouched) {
  Create("GOOD.ADT", "DBID,AutoInc,0;TEXT,Char,20;");
  AddRows("good", {{{"TEXT", "x"}}});
  const QByteArray good = ReadAll(Path("GOOD.ADT"));
  auto write = [&](const QString& file, const QByteArray& bytes) {
    QFile f(Path(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("GARBAGE.ADT", QByteArray(4096, 'g'));
  // Cuts the file at an uneven place: 12,288 bytes, for example, would keep 4,196.
  write("TRUNCATED.ADT", good.left(good.size() / 3 + 100));
  write("EMPTY.ADT", QByteArray());
  // The length of 16 is given because the signature ends in a zero byte, where a plain C string
  // would stop. The start is that of a real SQLite file; what follows is not.
  write("PLAINJUNK.ADT", QByteArray("SQLite format 3\0", 16) + QByteArray(2000, '\xee'));
  for (const QString name : {"garbage", "truncated", "empty", "plainjunk"}) {
    const QByteArray before = ReadAll(Path(name.toUpper() + ".ADT"));
    TAdsTable t(&conn);
    t.SetTableName(name);
    try {
      // Which of the three calls throws depends on the damage, so the test accepts an error from
      // whichever comes first.
      t.Open();
      t.AdsEnableEncryption(kPassword);
      t.First();
      ADD_FAILURE() << "opened " << name.toStdString();
    } catch (const EADSDatabaseError& e) {
      EXPECT_TRUE(QString(e.what()).contains(name.toUpper() + ".ADT")) << e.what();
    }
    EXPECT_FALSE(t.Active());
    // A failed open must not write either. SQLite takes an empty file for a new database, so
    // EMPTY.ADT would be the first to change.
    EXPECT_EQ(ReadAll(Path(name.toUpper() + ".ADT")), before) << name.toStdString();
  }
  TAdsTable wrong(&conn);
  wrong.SetTableName("good");
  wrong.Open();
  try {
    wrong.AdsEnableEncryption("Qw8m;%");
    ADD_FAILURE();
  } catch (const EADSDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, velm::ads::kErrWrongKey);
    EXPECT_TRUE(QString(e.what()).contains("wrong password")) << e.what();
  }
  EXPECT_EQ(ReadAll(Path("GOOD.ADT")), good);

  TAdsTable missing(&conn);
  missing.SetTableName("nothere");
  try {
    missing.Open();
    ADD_FAILURE();
  } catch (const EADSDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, velm::ads::kErrTableNotFound);
    EXPECT_TRUE(QString(e.what()).contains("nothere")) << e.what();
  }
  TAdsTable escape(&conn);
  escape.SetTableName("../GOOD.ADT");
  EXPECT_THROW(escape.Open(), EADSDatabaseError);
}

// A table another program holds locked is not a table of another password:
// only a header or a page that does not read makes the check fail.
TEST_F(EngineTest, ALockedTableReadsAsLockedNotAsAWrongPassword) {
  Create("GOOD.ADT", "DBID,AutoInc,0;TEXT,Char,20;");
  AddRows("good", {{{"TEXT", "x"}}});
  const QByteArray key = velm::ads::KeyForPassword(kPassword);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(Path("GOOD.ADT")).constData(), &holder), SQLITE_OK);
  sqlite3_key(holder, key.constData(), int(key.size()));
  // With a write-ahead journal, BEGIN EXCLUSIVE alone still lets others read. The exclusive
  // locking mode, set before it, keeps readers out too, so the check below really meets the lock.
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(holder);

  velm::ads::Database db;
  db.Open(Path("GOOD.ADT"), false, "Table GOOD.ADT");
  // No waiting: the lock is reported at once instead of after a timeout.
  sqlite3_busy_timeout(db.get(), 0);
  try {
    db.KeyAndVerify(key);
    ADD_FAILURE() << "a locked table passed its check";
  } catch (const EADSDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, SQLITE_BUSY) << e.what();
    EXPECT_TRUE(QString(e.what()).contains("locked")) << e.what();
  }

  sqlite3_exec(holder, "ROLLBACK; PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  for (const auto& [password, reads] : {std::pair{QString("Qw8m;%"), false}, std::pair{kPassword, true}}) {
    // Opened anew on each turn, because a key has to go to a handle that has read nothing. With
    // the lock gone, a wrong password is answered by false, not by an exception.
    db.Open(Path("GOOD.ADT"), false, "Table GOOD.ADT");
    EXPECT_EQ(db.KeyAndVerify(velm::ads::KeyForPassword(password)), reads) << password.toStdString();
  }
}

// The bytes after an encrypted file's salt are random; one write of its first
// page in 65,536 leaves them reading as the engine's own page size. A handle
// that has tried such a file without its key reads it no more with the key:
// the table must be keyed on a handle that has read nothing yet.
TEST_F(EngineTest, ATableWhoseHeaderReadsAsAPageSizeOpensWithItsPassword) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(VELM_ADS_TEST_DATA "/PAGE1.ADT"), Path("PAGE1.ADT")));
  // A copy takes over the permissions of its source, which may be read-only.
  QFile::setPermissions(Path("PAGE1.ADT"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // SQLite keeps the page size in bytes 16 and 17, high byte first: 04 00 reads as 1024.
  ASSERT_EQ(ReadAll(Path("PAGE1.ADT")).mid(16, 2), QByteArray("\x04\x00", 2)) << "the file no longer shows the case";
  TAdsTable t(&conn);
  OpenEncrypted(t, "PAGE1.ADT");
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("TEXT")->AsString(), "kept");
}

TEST_F(EngineTest, CreateTableRefusesBadDefinitionsAndExistingFiles) {
  Create("A.ADT", "DBID,AutoInc,0;");
  for (const char* fields : {"DBID,AutoInc,0;", ""}) {
    EXPECT_THROW(AdsCreateTable(Path("A.ADT"), ADS_ADT, ADS_ANSI, 9, fields), EADSDatabaseError);
  }
  for (const char* fields : {"X,Nonsense,0;", "X,Char,0;", "A,Integer,0;A,Integer,0;", "A,AutoInc,0;B,AutoInc,0;",
                             "bad name,Integer,0;", "\"x\",Integer,0;"}) {
    EXPECT_THROW(AdsCreateTable(Path("B.ADT"), ADS_ADT, ADS_ANSI, 9, fields), EADSDatabaseError) << fields;
    // A leftover file would also make the next definition fail for the wrong reason, because the
    // file exists.
    EXPECT_FALSE(QFile::exists(Path("B.ADT"))) << fields;
  }
  TAdsTable t(&conn);
  OpenEncrypted(t, "a");
  EXPECT_EQ(t.FieldCount(), 1);
}

TEST_F(EngineTest, KeyIsDerivedOncePerPassword) {
  Create("A.ADT", "DBID,AutoInc,0;");
  Create("B.ADT", "DBID,AutoInc,0;");
  // Counted after both tables exist, when the fixture's password has already been derived. The ten
  // opens below must add nothing.
  const int before = velm::ads::KeyDerivationsSoFar();
  for (int i = 0; i < 5; ++i)
    for (const char* name : {"a", "b"}) {
      TAdsTable t(&conn);
      OpenEncrypted(t, name);
    }
  EXPECT_EQ(velm::ads::KeyDerivationsSoFar(), before);
}

}  // namespace

namespace {

// The order in which the checker repairs a data folder: create plain, open
// plainly, then open with the password and encrypt, then add indexes on an
// exclusive open that gives no password.
TEST_F(EngineTest, RepairSequenceOfTheChecker) {
  const QString path = Path("XRAY.ADT");
  AdsCreateTable(path, ADS_ADT, ADS_ANSI, 9, "DBID,AutoInc,0;USER_ID,Integer,0;SUBDOMAIN,Char,50;");
  TAdsTable tbl(&conn);
  tbl.SetTableName("XRAY.ADT");
  tbl.Open();
  tbl.Close();

  tbl.Open();
  tbl.AdsEnableEncryption(kPassword);
  ASSERT_FALSE(tbl.AdsIsTableEncrypted());
  tbl.AdsEncryptTable();
  const QStringList before = tbl.IndexNames();
  EXPECT_TRUE(before.isEmpty());
  for (const char* tag : {"DBID", "USER_ID", "SUBDOMAIN"}) {
    tbl.SetIndexName("");
    tbl.Close();
    tbl.SetExclusive(true);
    tbl.Open();
    tbl.AdsCreateIndex("", tag, tag, "", "", 0);
    // The reopen below must find the new tag in the file to use it as the order. The name is
    // cleared again before the shared open.
    tbl.SetIndexName(tag);
    tbl.Close();
    tbl.Open();
    tbl.Close();
    tbl.SetIndexName("");
    tbl.SetExclusive(false);
    tbl.Open();
    tbl.Close();
  }
  tbl.Open();
  tbl.AdsEnableEncryption(kPassword);
  EXPECT_TRUE(tbl.AdsIsTableEncrypted());
  EXPECT_EQ(tbl.IndexNames(), (QStringList{"DBID", "USER_ID", "SUBDOMAIN"}));
  tbl.Close();
  tbl.SetExclusive(true);
  tbl.Open();
  tbl.AdsEnableEncryption(kPassword);
  // Packing with nothing deleted has to succeed too; the test passes if nothing throws.
  tbl.AdsPackTable();
}

}  // namespace
