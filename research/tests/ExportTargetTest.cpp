#include "platform/ads/AdsTable.h"
#include "platform/registry/Registry.h"
#include "research/ExportGridModel.h"
#include "research/ExportTableRegistry.h"
#include "research/ExportTarget.h"
#include "research/OdbcTable.h"
#include "research/odbc/OdbcProtocol.h"
#include "research/ParadoxTable.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
extern "C" {
#include <paradox.h>
}
#include <shapefil.h>
#include <sqlcipher/sqlite3.h>

using namespace velm::research;

namespace {

const char* kOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

// Name, City, Age over three rows; the last age is not a number.
void People(ExportGridModel& grid) {
  grid.AddColumn("Name");
  grid.AddColumn("City");
  grid.AddColumn("Age");
  grid.AppendRow({" Ann ", "Rome", "31"});
  grid.AppendRow({"Bartholomew", " Oslo", "47"});
  grid.AppendRow({"Cy", "Nice", "old"});
}

const QList<FieldMapping> kMapping{{"NAME", 0}, {"CITY", 1}, {"AGE", 2}};
const QStringList kExpected{"Ann|Rome|31", "Bartholomew|Oslo|47", "Cy|Nice|"};

// An empty dBase file of NAME (8), CITY (20) and AGE (3 digits).
QByteArray CreatePeopleDbf(const QString& path) {
  const QByteArray file = path.toUtf8();
  DBFHandle h = DBFCreate(file);
  DBFAddField(h, "NAME", FTString, 8, 0);
  DBFAddField(h, "CITY", FTString, 20, 0);
  DBFAddField(h, "AGE", FTInteger, 3, 0);
  DBFClose(h);
  return file;
}

QStringList Read(TDataSet& table) {
  QStringList rows;
  for (table.First(); !table.Eof(); table.Next())
    rows << QStringList{table.FieldByName("NAME")->AsString(), table.FieldByName("CITY")->AsString(),
                        table.FieldByName("AGE")->IsNull() ? QString() : table.FieldByName("AGE")->AsString()}
                .join(u'|');
  return rows;
}

}  // namespace

TEST(ExportTarget, MappingCellsAndTablePaths) {
  ExportGridModel grid;
  grid.AddColumn("Name");
  grid.AddColumn("URL");
  EXPECT_EQ(MappingItems(grid), (QStringList{"", "0: Name", "1: URL"}));
  EXPECT_EQ(MappedColumn("1: URL"), 1);
  EXPECT_EQ(MappedColumn(""), -1);
  EXPECT_EQ(MappedColumn("x: URL"), -1);
  EXPECT_EQ(SplitTablePath("/home/ann/data/sub/people.adt"), (QPair<QString, QString>{"/home/ann/data/sub", "people.adt"}));
  EXPECT_EQ(SplitTablePath("people.adt"), (QPair<QString, QString>{".", "people.adt"}));
}

TEST(ExportTarget, RegisteredTablesAreNumberedAndRewritten) {
  velm::test::TempHome home;
  TRegistry registry;
  QList<LocalTable> tables{{"/t/a.dbf", etkDBase}, {"/t/b.dbf", etkDBase}, {"/t/c.db", etkParadox}};
  ASSERT_TRUE(WriteRegisteredTables(registry, etkDBase, tables));
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Tables\\dbase", false));
  EXPECT_EQ(registry.GetValueNames(), (QStringList{"0000", "0001"}));
  registry.WriteString("0002", "   ");  // only blanks: no table
  registry.CloseKey();
  EXPECT_EQ(ReadRegisteredTables(registry, etkDBase), (QStringList{"/t/a.dbf", "/t/b.dbf"}));

  tables.removeFirst();
  ASSERT_TRUE(WriteRegisteredTables(registry, etkDBase, tables));
  ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Tables\\dbase", false));
  EXPECT_EQ(registry.GetValueNames(), QStringList{"0000"});
  EXPECT_EQ(registry.ReadString("0000"), "/t/b.dbf");
  EXPECT_TRUE(ReadRegisteredTables(registry, etkParadox).isEmpty());  // the key is made on the way
  EXPECT_TRUE(registry.KeyExists("\\Software\\Quillmarsh\\Velmorant\\Tables\\paradox"));
  EXPECT_EQ(TableValueName(10000), "10000");
}

TEST(ExportTarget, OurOwnTable) {
  velm::test::TempHome home;
  QTemporaryDir dir;
  const QString path = dir.filePath("people.adt");
  AdsCreateTable(path, ADS_ADT, ADS_ANSI, 0, "NAME,Char,20;CITY,Char,20;AGE,Integer,4;NOTE,Char,10");
  ExportGridModel grid;
  People(grid);
  ExportTargets targets;
  TDataSet* table = targets.OpenFile(etkAdvantage, path);
  const ExportCounts counts = ExportIntoTable(*table, grid, kMapping);
  EXPECT_EQ(counts.written, 3);
  EXPECT_EQ(counts.skipped, 0);
  targets.CloseAll();

  TAdsConnection conn;
  conn.SetConnectPath(dir.path());
  TAdsTable check(&conn);
  check.SetTableName("people");
  check.Open();
  EXPECT_EQ(Read(check), kExpected);
}

TEST(ExportTarget, DBaseFileReadBackByShapelib) {
  QTemporaryDir dir;
  const QByteArray path = CreatePeopleDbf(dir.filePath("people.dbf"));

  ExportGridModel grid;
  People(grid);
  grid.AppendRow({"Dee", "Rome", "12345"});  // wider than AGE: the row is skipped whole
  ExportTargets targets;
  const ExportCounts counts = ExportIntoTable(*targets.OpenFile(etkDBase, path), grid, kMapping);
  EXPECT_EQ(counts.written, 3);
  EXPECT_EQ(counts.skipped, 1);
  targets.CloseAll();

  DBFHandle dbf = DBFOpen(path, "rb");
  ASSERT_TRUE(dbf);
  ASSERT_EQ(DBFGetRecordCount(dbf), 3);
  EXPECT_STREQ(DBFReadStringAttribute(dbf, 0, 0), "Ann");
  EXPECT_STREQ(DBFReadStringAttribute(dbf, 1, 0), "Bartholo");  // cut to the field's width
  EXPECT_STREQ(DBFReadStringAttribute(dbf, 1, 1), "Oslo");
  EXPECT_EQ(DBFReadIntegerAttribute(dbf, 1, 2), 47);
  EXPECT_TRUE(DBFIsAttributeNULL(dbf, 2, 2));
  DBFClose(dbf);
}

// Appended records leave in large writes, not one seek per record: the file
// must still be byte for byte what shapelib writes by itself, after a first
// export into an empty file (more than one write buffer) and a second one
// that appends behind the records already there.
TEST(ExportTarget, DBaseFileSameBytesAsShapelibWrites) {
  QTemporaryDir dir;
  const QByteArray ours = CreatePeopleDbf(dir.filePath("ours.dbf")), plain = CreatePeopleDbf(dir.filePath("plain.dbf"));
  ExportGridModel grid;
  People(grid);
  for (int r = 0; r < 3000; ++r) grid.AppendRow({QString::number(r), "City " + QString::number(r % 7), QString::number(r % 100)});
  const auto plainAppend = [&] {
    DBFHandle h = DBFOpen(plain, "rb+");
    for (int r = 0; r < grid.RowCount(); ++r) {
      const int at = DBFGetRecordCount(h);
      DBFWriteStringAttribute(h, at, 0, grid.Value(r, 0).trimmed().left(8).toUtf8().constData());
      DBFWriteStringAttribute(h, at, 1, grid.Value(r, 1).trimmed().toUtf8().constData());
      bool number = false;
      const int age = grid.Value(r, 2).toInt(&number);
      if (number) DBFWriteIntegerAttribute(h, at, 2, age);
      else DBFWriteNULLAttribute(h, at, 2);
    }
    DBFClose(h);
  };
  const auto readAll = [](const QByteArray& path) {
    QFile f(QString::fromUtf8(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  for (int pass = 0; pass < 2; ++pass) {
    ExportTargets targets;
    const ExportCounts counts = ExportIntoTable(*targets.OpenFile(etkDBase, ours), grid, kMapping);
    EXPECT_EQ(counts.written, grid.RowCount());
    targets.Finish();
    targets.CloseAll();
    plainAppend();
    const QByteArray bytes = readAll(ours);
    EXPECT_EQ(bytes.size(), readAll(plain).size()) << "pass " << pass;
    EXPECT_TRUE(bytes == readAll(plain)) << "pass " << pass;
    EXPECT_EQ(bytes.back(), '\x1a') << "pass " << pass;
  }
}

TEST(ExportTarget, ParadoxFileReadBackByPxlib) {
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("people.db").toUtf8();
  PX_boot();
  {
    pxdoc_t* doc = PX_new();
    pxfield_t* fields = static_cast<pxfield_t*>(doc->malloc(doc, 3 * sizeof(pxfield_t), "test"));
    fields[0] = {PX_strdup(doc, "NAME"), pxfAlpha, 20, 0};
    fields[1] = {PX_strdup(doc, "CITY"), pxfAlpha, 20, 0};
    fields[2] = {PX_strdup(doc, "AGE"), pxfLong, 4, 0};
    ASSERT_EQ(PX_create_file(doc, fields, 3, path, pxfFileTypNonIndexDB), 0);
    PX_close(doc);
    PX_delete(doc);
  }
  ExportGridModel grid;
  People(grid);
  ExportTargets targets;
  EXPECT_EQ(ExportIntoTable(*targets.OpenFile(etkParadox, path), grid, kMapping).written, 3);
  targets.CloseAll();

  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, path), 0);
  ASSERT_EQ(PX_get_num_records(doc), 3);
  pxval_t** values = PX_retrieve_record(doc, 1);
  ASSERT_TRUE(values);
  EXPECT_EQ(QByteArray(values[0]->value.str.val), "Bartholomew");
  EXPECT_EQ(QByteArray(values[1]->value.str.val), "Oslo");
  EXPECT_EQ(values[2]->value.lval, 47);
  PX_close(doc);
  PX_delete(doc);
  // A value that did not convert is left empty.
  TParadoxTable check;
  check.SetTableName(path);
  check.Open();
  EXPECT_EQ(Read(check), kExpected);
}

// A data source of the test's own over a new SQLite file (no system file is
// read or touched) with unique names: people(NAME, CITY, AGE integer).
void MakeDataSource(const QTemporaryDir& dir, const char* name) {
  const QString database = dir.filePath(QString::fromLatin1(name) + ".sqlite");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.toUtf8(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table people(NAME varchar(40) unique, CITY varchar(40), AGE integer)", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  QFile drivers(dir.filePath("odbcinst.ini")), sources(dir.filePath("odbc.ini"));
  ASSERT_TRUE(drivers.open(QIODevice::WriteOnly) && sources.open(QIODevice::WriteOnly));
  drivers.write(QByteArray("[SQLite3]\nDriver = ") + kOdbcDriver + "\n");
  // No disk flush per commit: a refused row makes its batch run row by row.
  sources.write(QStringLiteral("[%1]\nDriver = SQLite3\nDatabase = %2\nSyncPragma = OFF\n").arg(name, database).toUtf8());
  drivers.close();
  sources.close();
  qputenv("ODBCSYSINI", dir.path().toUtf8());
  qputenv("ODBCINI", sources.fileName().toUtf8());
}

TEST(ExportTarget, OdbcDataSourceReadBackThroughTheDriver) {
  if (!QFile::exists(kOdbcDriver)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  QTemporaryDir dir;
  MakeDataSource(dir, "velmtest");
  if (HasFailure()) return;

  ExportGridModel grid;
  People(grid);
  grid.AppendRow({"Ann", "Lyon", "52"});  // refused by the data source: the names are unique
  ExportTargets targets;
  EXPECT_TRUE(targets.Session().DataSourceNames().contains("velmtest"));
  targets.Session().Connect("velmtest");
  EXPECT_EQ(targets.Session().TableNames(), QStringList{"people"});
  const ExportCounts counts = ExportIntoTable(*targets.OpenDataSourceTable("velmtest", "people"), grid, kMapping);
  EXPECT_EQ(counts.written, 3);
  EXPECT_EQ(counts.skipped, 1);
  targets.CloseAll();

  OdbcSession session;
  session.Connect("velmtest");
  const QList<QVariantList> rows = session.Rows("people", {"NAME", "CITY", "AGE"});
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[1], (QVariantList{"Bartholomew", "Oslo", "47"}));
  EXPECT_TRUE(rows[2][2].isNull());
  // A table name is an identifier, never SQL.
  EXPECT_THROW(session.Rows("people; drop table people", {"NAME"}), EDatabaseError);
  EXPECT_EQ(session.Rows("people", {"NAME"}).size(), 3);
}

// The data sources of ~/.odbc.ini are listed when HOME is not the home the
// password file names (the driver manager's own choice) and ODBCINI is unset.
TEST(ExportTarget, OdbcDataSourcesOfTheHomeInUse) {
  if (!QFile::exists(kOdbcDriver)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  QTemporaryDir dir;
  MakeDataSource(dir, "velmhome");
  if (HasFailure()) return;
  ASSERT_TRUE(QFile::rename(dir.filePath("odbc.ini"), dir.filePath(".odbc.ini")));
  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", dir.path().toUtf8());
  qunsetenv("ODBCINI");
  QStringList names;
  {
    OdbcSession session;
    names = session.DataSourceNames();
  }
  qputenv("HOME", home);
  EXPECT_TRUE(names.contains("velmhome")) << names.join(", ").toStdString();
}

// Batches are answered while the next one is made: refusals in every batch,
// and in a batch cut short by a row with other fields (no age), still count.
TEST(ExportTarget, OdbcRefusalsCountedAcrossBatches) {
  if (!QFile::exists(kOdbcDriver)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  QTemporaryDir dir;
  MakeDataSource(dir, "velmbatches");
  if (HasFailure()) return;
  ExportGridModel grid;
  for (const char* column : {"Name", "City", "Age"}) grid.AddColumn(column);
  int refused = 0;
  QList<QVariantList> expected;
  for (int r = 0; r < 3500; ++r) {
    // Some rows repeat the name of the row before them; the rows of the
    // second thousand alternate with rows without an age.
    const bool again = r % 300 == 299;
    refused += again;
    const bool noAge = r / 1000 == 1 && r % 2;
    const QString age = noAge ? QString() : QString::number(r % 90);
    grid.AppendRow({QString::number(again ? r - 1 : r), "City", noAge ? "old" : age});
    if (!again) expected.append({QString::number(r), noAge ? QVariant() : QVariant(age)});
  }
  ExportTargets targets;
  const ExportCounts counts = ExportIntoTable(*targets.OpenDataSourceTable("velmbatches", "people"), grid, kMapping);
  EXPECT_EQ(counts.skipped, refused);
  EXPECT_EQ(counts.written, 3500 - refused);
  // The session answers its next request after the export's batches; every
  // row went in once, in the grid's order, with its own values.
  EXPECT_EQ(targets.Session().Rows("people", {"NAME", "AGE"}), expected);
  targets.CloseAll();
}

// The rows of a batch come back value for value, nulls and empty texts
// apart; bytes that are not the values announced are refused.
TEST(ExportTarget, OdbcBatchValuesRoundTripAndDamagedBytesAreRefused) {
  using namespace velm::research::odbc;
  QByteArray rows;
  const QVariantList sent{QStringLiteral("Zoë"), QVariant(), QString(""), QStringLiteral("a\0b")};
  for (const QVariant& v : sent) AppendValue(rows, v);
  std::vector<Value> values;
  ASSERT_TRUE(SplitValues(rows, sent.size(), values));
  ASSERT_EQ(values.size(), size_t(sent.size()));
  EXPECT_EQ(QString::fromUtf8(values[0].data, values[0].size), QStringLiteral("Zoë"));
  EXPECT_EQ(values[1].data, nullptr);
  EXPECT_TRUE(values[2].data != nullptr && values[2].size == 0);
  EXPECT_EQ(QByteArray(values[3].data, values[3].size), QByteArray("a\0b", 3));
  EXPECT_FALSE(SplitValues(rows, sent.size() - 1, values));  // more values than announced
  EXPECT_FALSE(SplitValues(rows, sent.size() + 1, values));  // fewer
  EXPECT_FALSE(SplitValues(rows.left(rows.size() - 1), sent.size(), values));  // cut short
  QByteArray negative = rows;
  qToBigEndian(qint32(-7), negative.data());
  EXPECT_FALSE(SplitValues(negative, sent.size(), values));
}

TEST(ExportTarget, NoMappingWritesNothingAndAMissingFileIsAnError) {
  QTemporaryDir dir;
  ExportTargets targets;
  EXPECT_THROW(targets.OpenFile(etkDBase, dir.filePath("none.dbf")), EDatabaseError);
  QFile junk(dir.filePath("junk.db"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a table at all");
  junk.close();
  EXPECT_THROW(targets.OpenFile(etkParadox, junk.fileName()), EDatabaseError);
  EXPECT_EQ(targets.Current(), nullptr);
}
