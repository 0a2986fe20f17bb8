// The Data Builder's exports of 100,000 rows of 10 columns against the same
// rows written straight through each library in the same run: the text file
// through QFile, our table through SQLCipher's C API, the dBase file through
// shapelib, the Paradox file through pxlib and the ODBC data source through
// unixODBC (in a process of its own, as the program's helper runs it). After
// its timer each side's output is read back through the format's library
// (QFile, SQLite, shapelib, pxlib): its row count and a checksum of its
// values must be the grid's.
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
#include <map>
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

// ---- reading an output back
// Rows and a checksum (FNV-1a over the trimmed values in order, with marks
// between values and rows).
struct Contents {
  long rows = 0;
  quint64 checksum = 14695981039346656037ull;
  void Add(const QStringList& values) {
    for (const QString& v : values) {
      for (const char c : v.trimmed().toUtf8()) Mix(c);
      Mix('\x1f');
    }
    Mix('\x1e');
    ++rows;
  }
  bool operator==(const Contents&) const = default;
  std::string Text() const { return std::to_string(rows) + " rows, checksum " + std::to_string(checksum); }

 private:
  void Mix(char c) {
    checksum ^= quint8(c);
    checksum *= 1099511628211ull;
  }
};

Contents GridContents(const ExportGridModel& g) {
  Contents contents;
  for (int r = 0; r < g.RowCount(); ++r) {
    QStringList values;
    for (int c = 0; c < g.ColumnCount(); ++c) values << g.Value(r, c);
    contents.Add(values);
  }
  return contents;
}

// Fails the side when what it wrote is not the grid.
void ExpectContents(const char* side, const Contents& read, const ExportGridModel& g) {
  static std::map<const ExportGridModel*, Contents> expected;
  if (!expected.count(&g)) expected[&g] = GridContents(g);
  if (!(read == expected[&g]))
    throw velm::bench::Failed(std::string(side) + "'s output read back: " + read.Text() + "; the grid: " +
                              expected[&g].Text());
}

Contents ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw velm::bench::Failed("cannot read " + path.toStdString());
  QList<QByteArray> lines = file.readAll().split('\n');
  Contents contents;
  for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line holds the captions
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() && i == lines.size() - 1) break;
    contents.Add(QString::fromUtf8(line).split(u'\t'));
  }
  return contents;
}

Contents ReadSqlite(const QString& path, const char* table) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw velm::bench::Failed("cannot open " + path.toStdString());
  }
  const std::string sql = std::string("SELECT F0,F1,F2,F3,F4,F5,F6,F7,F8,F9 FROM ") + table + " ORDER BY rowid";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw velm::bench::Failed("cannot read " + path.toStdString() + ": " + error);
  }
  Contents contents;
  while (sqlite3_step(st) == SQLITE_ROW) {
    QStringList values;
    for (int c = 0; c < kColumns; ++c)
      values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
    contents.Add(values);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return contents;
}

Contents ReadDbf(const QString& path) {
  DBFHandle h = DBFOpen(path.toUtf8(), "rb");
  if (!h) throw velm::bench::Failed("shapelib cannot open " + path.toStdString());
  Contents contents;
  for (int r = 0; r < DBFGetRecordCount(h); ++r) {
    QStringList values;
    for (int c = 0; c < kColumns; ++c) values << QString::fromUtf8(DBFReadStringAttribute(h, r, c));
    contents.Add(values);
  }
  DBFClose(h);
  return contents;
}

Contents ReadParadox(const QString& path) {
  pxdoc_t* doc = PX_new();
  if (PX_open_file(doc, path.toUtf8().constData()) < 0) {
    PX_delete(doc);
    throw velm::bench::Failed("pxlib cannot open " + path.toStdString());
  }
  PX_set_targetencoding(doc, "UTF-8");
  QByteArray data(20 * kColumns, '\0');
  Contents contents;
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    if (!PX_get_record(doc, r, data.data())) break;
    QStringList values;
    for (int c = 0; c < kColumns; ++c) {
      char* value = nullptr;
      if (PX_get_data_alpha(doc, data.data() + 20 * c, 20, &value) > 0 && value) {
        values << QString::fromUtf8(value);
        doc->free(doc, value);
      } else {
        values << QString();
      }
    }
    contents.Add(values);
  }
  PX_close(doc);
  PX_delete(doc);
  return contents;
}

void Expect(const ExportCounts& counts, int rows = kRows) {
  if (!counts.ok() || counts.written != rows || counts.skipped)
    throw velm::bench::Failed("the export wrote " + std::to_string(counts.written) + " rows: " +
                              counts.error.toStdString());
}

// ---- text
double TextOurs() {
  const QString file = Fresh("ours.txt");
  const double s = velm::bench::Seconds([&] { Expect(SaveGridText(Grid(), {QStringLiteral("\t"), false}, file)); });
  ExpectContents("ours", ReadText(file), Grid());
  return s;
}
double TextBaseline() {
  const QString file = Fresh("base.txt");
  const ExportGridModel& g = Grid();
  const double s = velm::bench::Seconds([&] {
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
  ExpectContents("the baseline", ReadText(file), g);
  return s;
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
  const double s = velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkAdvantage, folder + "/PEOPLE.ADT"), Grid(), Mapping()));
    targets.CloseAll();
  });
  ExpectContents("ours", ReadSqlite(folder + "/PEOPLE.ADT", "PEOPLE"), Grid());
  return s;
}
double AdsBaseline() {
  const QString folder = MakeOurTable("ads_base");
  const ExportGridModel& g = Grid();
  const double s = velm::bench::Seconds([&] {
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
  ExpectContents("the baseline", ReadSqlite(folder + "/PEOPLE.ADT", "PEOPLE"), g);
  return s;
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
  const double s = velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkDBase, path), Grid(), Mapping()));
    targets.CloseAll();
  });
  ExpectContents("ours", ReadDbf(path), Grid());
  return s;
}
double DbfBaseline() {
  const QString path = MakeDbf("base.dbf");
  const ExportGridModel& g = Grid();
  const double s = velm::bench::Seconds([&] {
    DBFHandle h = DBFOpen(path.toUtf8(), "rb+");
    for (int r = 0; r < g.RowCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!DBFWriteStringAttribute(h, r, c, g.Value(r, c).trimmed().toUtf8().constData()))
          throw velm::bench::Failed("shapelib refused a value");
    DBFClose(h);
  });
  ExpectContents("the baseline", ReadDbf(path), g);
  return s;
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
  const double s = velm::bench::Seconds([&] {
    ExportTargets targets;
    Expect(ExportIntoTable(*targets.OpenFile(etkParadox, path), ParadoxGrid(), Mapping()), kParadoxRows);
    targets.CloseAll();
  });
  ExpectContents("ours", ReadParadox(path), ParadoxGrid());
  return s;
}
double ParadoxBaseline() {
  const QString path = MakeParadox("base.db");
  const ExportGridModel& g = ParadoxGrid();
  const double s = velm::bench::Seconds([&] {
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
  ExpectContents("the baseline", ReadParadox(path), g);
  return s;
}

// ---- ODBC: a SQLite data source of the run's own (no system file is used).
const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// The data source `name`, its database in <name>.sqlite.
QString DataSourceFile(const QString& name) { return Dir().filePath(name + ".sqlite"); }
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
  const double s = velm::bench::Seconds([&] {
    ExportTargets targets;
    targets.Session().Helper = QStringLiteral(ODBC_HELPER);
    Expect(ExportIntoTable(*targets.OpenDataSourceTable(source, "people"), Grid(), Mapping()));
    targets.CloseAll();
  });
  ExpectContents("ours", ReadSqlite(DataSourceFile(source), "people"), Grid());
  return s;
}
double OdbcBaseline() {
  const QString source = MakeDataSource(QStringLiteral("base%1").arg(odbcRound++));
  QProcess p;
  p.start(QStringLiteral(ODBC_BASELINE), {source, QStringLiteral("people")});
  if (!p.waitForFinished(600000) || p.exitCode() != 0)
    throw velm::bench::Failed("odbc_baseline failed: " + std::to_string(p.exitCode()));
  const double s = p.readAllStandardOutput().trimmed().toDouble();
  ExpectContents("the baseline", ReadSqlite(DataSourceFile(source), "people"), Grid());
  return s;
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
  // A round of either side that meets a busy moment of the machine decided
  // the median of three: the short pair has as many rounds as the starts.
  velm::bench::PairOptions odbc = slow;
  odbc.rounds = 9;
  velm::bench::Pair("odbc_100000x10", OdbcOurs, OdbcBaseline, odbc);
  return velm::bench::Main(argc, argv);
}
