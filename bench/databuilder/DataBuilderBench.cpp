// The Data Builder's exports of 100,000 rows of 10 columns against the same
// rows written straight through each library in the same run: the text file
// through QFile, our table through SQLCipher's C API, the dBase file through
// shapelib, the Paradox file through pxlib and the ODBC data source through
// unixODBC (in a process of its own, as the program's helper runs it).
#include "Rows.h"
#include "bench/support/BenchPair.h"
#include "platform/ads/AdsTable.h"
#include "research/ExportGridModel.h"
#include "research/ExportTableRegistry.h"
#include "research/ExportTarget.h"
#include "research/OdbcTable.h"
#include "research/ExportText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <shapefil.h>
#include <sqlcipher/sqlite3.h>
extern "C" {
#include <paradox.h>
}

using namespace databuilder_bench;
using namespace velm::research;

namespace {

QTemporaryDir& Dir() {
  static QTemporaryDir d;
  return d;
}

QString Fresh(const QString& name) {
  const QString path = Dir().filePath(name);
  QFile::remove(path);
  return path;
}

// The grid both sides start from (the baseline reads its texts from it too).
ExportGridModel* MakeGrid(int rows) {
  auto* g = new ExportGridModel;
  for (int c = 0; c < kColumns; ++c) g->AddColumn(QStringLiteral("F%1").arg(c));
  for (int r = 0; r < rows; ++r) {
    QStringList row;
    for (int c = 0; c < kColumns; ++c) row << QString::fromStdString(Cell(r, c));
    g->AppendRow(row);
  }
  return g;
}
ExportGridModel& Grid() {
  static ExportGridModel* grid = MakeGrid(kRows);
  return *grid;
}
// pxlib looks a record's block up from the first block on every write, so
// an append costs time in proportion to the table's size on both sides:
// the Paradox pair writes a tenth of the rows to stay within minutes.
constexpr int kParadoxRows = kRows / 10;
ExportGridModel& ParadoxGrid() {
  static ExportGridModel* grid = MakeGrid(kParadoxRows);
  return *grid;
}

QList<FieldMapping> Mapping() {
  QList<FieldMapping> mapping;
  for (int c = 0; c < kColumns; ++c) mapping.append({QStringLiteral("F%1").arg(c), c});
  return mapping;
}

void Expect(const ExportCounts& counts, int rows = kRows) {
  if (!counts.ok() || counts.written != rows || counts.skipped)
    throw velm::bench::Failed("the export wrote " + std::to_string(counts.written) + " rows: " +
                              counts.error.toStdString());
}

// ---- text
double TextOurs() {
  const QString file = Fresh("ours.txt");
  return velm::bench::Seconds([&] { Expect(SaveGridText(Grid(), {QStringLiteral("\t"), false}, file)); });
}
double TextBaseline() {
  const QString file = Fresh("base.txt");
  const ExportGridModel& g = Grid();
  return velm::bench::Seconds([&] {
    // Replaced whole, as the export replaces a file (written aside, then renamed).
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) throw velm::bench::Failed("cannot write");
    QByteArray line;
    for (int r = -1; r < g.RowCount(); ++r) {
      line.clear();
      for (int c = 0; c < g.ColumnCount(); ++c) {
        if (c) line += '\t';
        line += (r < 0 ? g.Caption(c) : g.Value(r, c)).toUtf8();
      }
      line += "\r\n";
      out.write(line);
    }
    if (!out.commit()) throw velm::bench::Failed("cannot write");
  });
}

// ---- our own table
QString MakeOurTable(const QString& name) {
  const QString folder = Dir().filePath(name);
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  QString fields;
  for (int c = 0; c < kColumns; ++c) fields += QStringLiteral("F%1,Char,20;").arg(c);
  AdsCreateTable(folder + "/PEOPLE.ADT", ADS_ADT, ADS_ANSI, 0, fields);
  return folder;
}
double AdsOurs() {
  const QString folder = MakeOurTable("ads_ours");
  return velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkAdvantage, folder + "/PEOPLE.ADT"), Grid(), Mapping()));
    targets.CloseAll();
  });
}
double AdsBaseline() {
  const QString folder = MakeOurTable("ads_base");
  const ExportGridModel& g = Grid();
  return velm::bench::Seconds([&] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder + "/PEOPLE.ADT").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO PEOPLE (F0,F1,F2,F3,F4,F5,F6,F7,F8,F9) VALUES (?,?,?,?,?,?,?,?,?,?)", -1,
                           &st, nullptr) != SQLITE_OK)
      throw velm::bench::Failed(sqlite3_errmsg(db));
    for (int r = 0; r < g.RowCount(); ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const QByteArray text = g.Value(r, c).trimmed().toUtf8();
        sqlite3_bind_text(st, c + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
      }
      if (sqlite3_step(st) != SQLITE_DONE) throw velm::bench::Failed(sqlite3_errmsg(db));
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  });
}

// ---- dBase
QString MakeDbf(const char* name) {
  const QString path = Fresh(name);
  DBFHandle h = DBFCreate(path.toUtf8());
  for (int c = 0; c < kColumns; ++c) DBFAddField(h, QStringLiteral("F%1").arg(c).toLatin1(), FTString, 20, 0);
  DBFClose(h);
  return path;
}
double DbfOurs() {
  const QString path = MakeDbf("ours.dbf");
  return velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkDBase, path), Grid(), Mapping()));
    targets.CloseAll();
  });
}
double DbfBaseline() {
  const QString path = MakeDbf("base.dbf");
  const ExportGridModel& g = Grid();
  return velm::bench::Seconds([&] {
    DBFHandle h = DBFOpen(path.toUtf8(), "rb+");
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!DBFWriteStringAttribute(h, r, c, g.Value(r, c).trimmed().toUtf8().constData()))
          throw velm::bench::Failed("shapelib refused a value");
    DBFClose(h);
  });
}

// ---- Paradox
QString MakeParadox(const char* name) {
  const QString path = Fresh(name);
  PX_boot();
  pxdoc_t* doc = PX_new();
  auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, kColumns * sizeof(pxfield_t), "bench"));
  for (int c = 0; c < kColumns; ++c)
    fields[c] = {PX_strdup(doc, QStringLiteral("F%1").arg(c).toLatin1().constData()), pxfAlpha, 20, 0};
  if (PX_create_file(doc, fields, kColumns, path.toUtf8().constData(), pxfFileTypNonIndexDB) < 0)
    throw velm::bench::Failed("pxlib cannot create the table");
  PX_close(doc);
  PX_delete(doc);
  return path;
}
double ParadoxOurs() {
  const QString path = MakeParadox("ours.db");
  return velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkParadox, path), ParadoxGrid(), Mapping()), kParadoxRows);
    targets.CloseAll();
  });
}
double ParadoxBaseline() {
  const QString path = MakeParadox("base.db");
  const ExportGridModel& g = ParadoxGrid();
  return velm::bench::Seconds([&] {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, path.toUtf8().constData()) < 0) throw velm::bench::Failed("pxlib cannot open");
    PX_set_inputencoding(doc, "UTF-8");
    PX_set_targetencoding(doc, "UTF-8");
    QByteArray data(20 * kColumns, '\0');
    for (int r = 0; r < g.RowCount(); ++r) {
      data.fill('\0');
      for (int c = 0; c < kColumns; ++c) {
        QByteArray text = g.Value(r, c).trimmed().toUtf8();
        PX_put_data_alpha(doc, data.data() + 20 * c, 20, text.data());
      }
      if (PX_put_recordn(doc, data.data(), PX_get_num_records(doc)) < 0) throw velm::bench::Failed("pxlib refused");
    }
    PX_close(doc);
    PX_delete(doc);
  });
}

// ---- ODBC: a SQLite data source of the run's own (no system file is used).
const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
QString MakeDataSource(const QString& name) {
  const QString database = Fresh(name + ".sqlite");
  sqlite3* db = nullptr;
  sqlite3_open(database.toUtf8(), &db);
  QString create = QStringLiteral("CREATE TABLE people (");
  for (int c = 0; c < kColumns; ++c) create += QStringLiteral("%1F%2 varchar(20)").arg(c ? "," : "").arg(c);
  sqlite3_exec(db, (create + ")").toUtf8(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  QFile drivers(Dir().filePath("odbcinst.ini")), sources(Dir().filePath("odbc.ini"));
  drivers.open(QIODevice::WriteOnly);
  drivers.write(QByteArray("[SQLite3]\nDriver = ") + kDriver + "\n");
  sources.open(QIODevice::Append);
  // Without a disk flush per row on either side: what is compared is the path
  // of each row, not the disk's flush time.
  sources.write(
      QStringLiteral("[%1]\nDriver = SQLite3\nDatabase = %2\nSyncPragma = OFF\n\n").arg(name, database).toUtf8());
  qputenv("ODBCSYSINI", Dir().path().toUtf8());
  qputenv("ODBCINI", sources.fileName().toUtf8());
  return name;
}
int odbcRound = 0;
double OdbcOurs() {
  if (!QFile::exists(kDriver)) throw velm::bench::Failed("the SQLite ODBC driver is not installed");
  const QString source = MakeDataSource(QStringLiteral("ours%1").arg(odbcRound++));
  return velm::bench::Seconds([&] {
    ExportTargets targets;
    targets.Session().Helper = QStringLiteral(ODBC_HELPER);
    Expect(ExportIntoTable(*targets.OpenDataSourceTable(source, "people"), Grid(), Mapping()));
    targets.CloseAll();
  });
}
double OdbcBaseline() {
  const QString source = MakeDataSource(QStringLiteral("base%1").arg(odbcRound++));
  QProcess p;
  p.start(QStringLiteral(ODBC_BASELINE), {source, QStringLiteral("people")});
  if (!p.waitForFinished(600000) || p.exitCode() != 0)
    throw velm::bench::Failed("odbc_baseline failed: " + std::to_string(p.exitCode()));
  return p.readAllStandardOutput().trimmed().toDouble();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);  // the ODBC helper runs as a child process
  Grid();
  velm::bench::PairOptions slow;
  slow.rounds = 5;
  velm::bench::Pair("text_100000x10", TextOurs, TextBaseline, slow);
  velm::bench::Pair("ours_100000x10", AdsOurs, AdsBaseline, slow);
  velm::bench::Pair("dbase_100000x10", DbfOurs, DbfBaseline, slow);
  velm::bench::PairOptions fewer = slow;
  fewer.rounds = 3;
  velm::bench::Pair("paradox_10000x10", ParadoxOurs, ParadoxBaseline, fewer);
  velm::bench::Pair("odbc_100000x10", OdbcOurs, OdbcBaseline, fewer);
  return velm::bench::Main(argc, argv);
}
