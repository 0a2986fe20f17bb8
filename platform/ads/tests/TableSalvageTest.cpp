#include "platform/ads/TableSalvage.h"

#include "platform/ads/AdsError.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "platform/ads/tests/AdsFixture.h"

#include <QFile>
#include <functional>
#include <set>

namespace velm::test {
namespace {

using ads::Database;
using ads::Statement;

const QString kHistoryFields =
    "DBID,AutoInc,0;USER_ID,Integer,0;URL,Char,200;LAST_VISITED,TimeStamp,0;VISITED,Integer,0;TIME_SPEND,Integer,0;";

QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

void Overwrite(const QString& path, qint64 at, int size) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_GT(f.size(), at + size);
  ASSERT_TRUE(f.seek(at));
  ASSERT_EQ(f.write(QByteArray(size, '\x5a')), size);
}

class TableSalvageTest : public AdsFixture {
 protected:
  // A history table as the program keeps it: encrypted, six indexes, rows
  // appended one after another.
  void MakeHistory(const QString& file, int rows) {
    Create(file, kHistoryFields);
    {
      TAdsTable t(&conn);
      t.SetExclusive(true);
      OpenEncrypted(t, file);
      for (const char* tag : {"USER_ID", "LAST_VISITED", "VISITED", "TIME_SPEND", "DBID", "URL"})
        t.AdsCreateIndex(QString(), tag, tag, QString(), QString(), 0);
    }
    Database db;
    db.Open(Path(file), false, "test");
    ASSERT_TRUE(db.KeyAndVerify(ads::KeyForPassword(kPassword)));
    db.Exec("BEGIN", "test");
    Statement insert(db.get(),
                     "INSERT INTO HISTORY(USER_ID,URL,VISITED) VALUES(7,?1,?2)",
                     "test");
    for (int i = 0; i < rows; ++i) {
      insert.Bind(1, QString("http://site%1.example/").arg(i) + QString(30, u'p'));
      insert.Bind(2, i);
      insert.Step();
      insert.Reset();
    }
    db.Exec("COMMIT", "test");
  }

  // The rows of a table file that read one at a time, by number.
  std::set<qint64> ReadableAlone(const QString& path, qint64 upTo) {
    Database db;
    db.OpenReadOnly(path, "test");
    db.Exec("PRAGMA writable_schema=ON", "test");  // a file cut short reads as far as it goes
    EXPECT_TRUE(db.KeyAndVerify(ads::KeyForPassword(kPassword)));
    std::set<qint64> rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM HISTORY WHERE rowid=?1", -1, &st, nullptr);
    for (qint64 n = 1; n <= upTo; ++n) {
      sqlite3_bind_int64(st, 1, n);
      if (sqlite3_step(st) == SQLITE_ROW) rows.insert(n);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return rows;
  }

  // The rows of a table file, by number, with their URL.
  std::map<qint64, QString> Rows(const QString& file) {
    std::map<qint64, QString> rows;
    Database db;
    db.Open(Path(file), false, "test");
    EXPECT_TRUE(db.KeyAndVerify(ads::KeyForPassword(kPassword)));
    Statement st(db.get(), "SELECT rowid, URL FROM " + ads::InnerTableName(Path(file)), "test");
    while (st.Step()) rows[st.Int64(0)] = st.Text(1);
    return rows;
  }
};

// A page's worth of bytes overwritten in the middle of a table of 6,000 rows:
// every row that still reads on its own is copied, with its values, and the
// number lost is told.
TEST_F(TableSalvageTest, EveryRowThatReadsAloneIsSaved) {
  constexpr int kRows = 6000;
  MakeHistory("HISTORY.ADT", kRows);
  Overwrite(Path("HISTORY.ADT"), 631808, 8192);
  ASSERT_TRUE(QFile::rename(Path("HISTORY.ADT"), Path("HISTORY.ADT.damaged")));
  const std::set<qint64> readable = ReadableAlone(Path("HISTORY.ADT.damaged"), kRows);
  ASSERT_LT(readable.size(), size_t(kRows));  // the damage reached the rows
  ASSERT_GT(readable.size(), size_t(kRows - 200));
  Create("HISTORY.ADT", kHistoryFields);

  const ads::SalvageCount count = ads::SalvageRows(Path("HISTORY.ADT.damaged"), Path("HISTORY.ADT"), kPassword);
  EXPECT_EQ(count.saved, qint64(readable.size()));
  EXPECT_EQ(count.refused, 0);
  EXPECT_EQ(count.Lost(), kRows - qint64(readable.size()));
  const std::map<qint64, QString> rows = Rows("HISTORY.ADT");
  std::set<qint64> saved;
  for (const auto& [row, url] : rows) {
    saved.insert(row);
    EXPECT_TRUE(url.startsWith(QString("http://site%1.example/").arg(row - 1))) << row;
  }
  EXPECT_EQ(saved, readable);
}

// Damage across many pages, in the table and in every index: the walk ends
// and saves every row that reads alone.
TEST_F(TableSalvageTest, DamageEverywhereSavesEveryRowThatReadsAlone) {
  constexpr int kRows = 3000;
  MakeHistory("HISTORY.ADT", kRows);
  const qint64 size = QFileInfo(Path("HISTORY.ADT")).size();
  for (qint64 at = 8 * 4096; at + 4096 < size; at += 5 * 4096) Overwrite(Path("HISTORY.ADT"), at, 64);
  ASSERT_TRUE(QFile::rename(Path("HISTORY.ADT"), Path("HISTORY.ADT.damaged")));
  const std::set<qint64> readable = ReadableAlone(Path("HISTORY.ADT.damaged"), kRows);
  Create("HISTORY.ADT", kHistoryFields);
  const ads::SalvageCount count = ads::SalvageRows(Path("HISTORY.ADT.damaged"), Path("HISTORY.ADT"), kPassword);
  EXPECT_EQ(count.saved, qint64(readable.size()));
  EXPECT_LT(count.saved, kRows);
}

// The damaged file is only read: its bytes, and the journal found beside it
// with committed rows, stay as they were, and the journal's rows are saved.
TEST_F(TableSalvageTest, KeptFileAndItsJournalStayAsFound) {
  MakeHistory("HISTORY.ADT", 2000);
  QByteArray file, journal;
  {
    // Rows committed to the journal only, as a program that ended without
    // closing the table leaves them.
    Database db;
    db.Open(Path("HISTORY.ADT"), false, "test");
    ASSERT_TRUE(db.KeyAndVerify(ads::KeyForPassword(kPassword)));
    db.Exec("PRAGMA wal_autocheckpoint=0", "test");
    db.Exec("INSERT INTO HISTORY(USER_ID,URL) VALUES(8,'http://journal.example/')", "test");
    file = Bytes(Path("HISTORY.ADT"));
    journal = Bytes(Path("HISTORY.ADT-wal"));
    ASSERT_FALSE(journal.isEmpty());
  }
  ASSERT_TRUE(QFile::remove(Path("HISTORY.ADT")));
  QFile::remove(Path("HISTORY.ADT-wal"));
  QFile::remove(Path("HISTORY.ADT-shm"));
  file.replace(file.size() / 2, 8192, QByteArray(8192, '\x5a'));
  const QString aside = Path("HISTORY.ADT.damaged");
  WriteBytes(aside, file);
  WriteBytes(aside + "-wal", journal);
  Create("HISTORY.ADT", kHistoryFields);

  const ads::SalvageCount count = ads::SalvageRows(aside, Path("HISTORY.ADT"), kPassword);
  EXPECT_GT(count.saved, 1000);
  EXPECT_EQ(Bytes(aside), file);
  EXPECT_EQ(Bytes(aside + "-wal"), journal);
  EXPECT_FALSE(QFile::exists(aside + "-shm"));
  const std::map<qint64, QString> rows = Rows("HISTORY.ADT");
  ASSERT_TRUE(rows.count(2001));
  EXPECT_EQ(rows.at(2001), "http://journal.example/");

  // Without a journal the file is read as it lies, and nothing is made beside it.
  ASSERT_TRUE(QFile::remove(aside + "-wal"));
  EXPECT_EQ(ads::InspectTableFile(aside, kPassword), ads::TableFileState::Damaged);
  EXPECT_EQ(QDir(home.dataFolder()).entryList({"HISTORY.ADT.damaged*"}, QDir::Files),
            QStringList{"HISTORY.ADT.damaged"});
  EXPECT_EQ(Bytes(aside), file);
}

// What a file says about itself decides its path: a damaged file or one cut
// short (its first page whole) is salvaged, and one that does not read with
// the password at all is left alone. Cut to its first page, nothing reads:
// no row is saved and the number lost is unknown.
TEST_F(TableSalvageTest, FileStatesAreToldApart) {
  MakeHistory("HISTORY.ADT", 3000);
  const QByteArray whole = Bytes(Path("HISTORY.ADT"));
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> spoil;
    QString password;
    ads::TableFileState state;
  };
  const std::vector<Case> cases = {
      {"whole", [](QByteArray b) { return b; }, kPassword, ads::TableFileState::Sound},
      {"a page overwritten", [](QByteArray b) { return b.replace(b.size() / 2, 1024, QByteArray(1024, 'x')); },
       kPassword, ads::TableFileState::Damaged},
      {"cut to half", [](QByteArray b) { return b.left(b.size() / 2); }, kPassword, ads::TableFileState::Damaged},
      {"cut by a quarter", [](QByteArray b) { return b.left(b.size() / 4 * 3); }, kPassword,
       ads::TableFileState::Damaged},
      {"cut to its first page", [](QByteArray b) { return b.left(1024); }, kPassword, ads::TableFileState::Damaged},
      {"another password", [](QByteArray b) { return b; }, "another", ads::TableFileState::Unreadable},
      {"its first page overwritten", [](QByteArray b) { return b.replace(0, 1024, QByteArray(1024, 'x')); },
       kPassword, ads::TableFileState::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString aside = Path("HISTORY.ADT.damaged");
    WriteBytes(aside, c.spoil(whole));
    const QByteArray found = Bytes(aside);
    EXPECT_EQ(ads::InspectTableFile(aside, c.password), c.state);
    if (c.state == ads::TableFileState::Damaged) {
      QFile::remove(Path("COPY.ADT"));
      Create("COPY.ADT", kHistoryFields);
      const ads::SalvageCount count = ads::SalvageRows(aside, Path("COPY.ADT"), kPassword);
      if (QString(c.name) == "cut to its first page") {
        EXPECT_EQ(count.saved, 0);
        EXPECT_EQ(count.Lost(), -1);
      } else {
        EXPECT_EQ(count.saved, qint64(ReadableAlone(aside, 3000).size()));
      }
    }
    EXPECT_EQ(Bytes(aside), found);
  }
}

// A damaged tree that gives a row number twice: the second row is refused by
// the new table, skipped and counted; every other row, before and after it, stays.
TEST_F(TableSalvageTest, RowGivenTwiceIsSkippedAndCounted) {
  const QString from = Path("PLAIN.ADT");
  {
    Database db;
    db.Open(from, true, "test");
    db.Exec("PRAGMA page_size=4096", "test");
    db.Exec("CREATE TABLE PLAIN(DBID INTEGER PRIMARY KEY AUTOINCREMENT, URL CHAR(50), VISITED INTEGER)", "test");
    db.Exec("BEGIN", "test");
    for (int i = 1; i <= 20; ++i)
      db.Exec(QString("INSERT INTO PLAIN(URL,VISITED) VALUES('row %1',%1)").arg(i), "test");
    db.Exec("COMMIT", "test");
    Statement root(db.get(), "SELECT rootpage FROM sqlite_master WHERE name='PLAIN'", "test");
    ASSERT_TRUE(root.Step());
    ASSERT_EQ(root.Int64(0), 2);
  }
  // Row 6's number becomes 5 in its cell of the one leaf page (page 2):
  // size and number are one byte each in so small a row.
  QByteArray bytes = Bytes(from);
  const int page = 4096;
  ASSERT_EQ(uchar(bytes[page]), 0x0d);
  const int cell = (uchar(bytes[page + 8 + 2 * 5]) << 8) | uchar(bytes[page + 8 + 2 * 5 + 1]);
  ASSERT_EQ(bytes[page + cell + 1], char(6));
  bytes[page + cell + 1] = char(5);
  WriteBytes(from, bytes);
  Create("COPY.ADT", "DBID,AutoInc,0;URL,Char,50;VISITED,Integer,0;");

  const ads::SalvageCount count = ads::SalvageRows(from, Path("COPY.ADT"), kPassword);
  EXPECT_EQ(count.saved, 19);
  EXPECT_EQ(count.refused, 1);
  EXPECT_EQ(count.Lost(), 0);
  const std::map<qint64, QString> rows = Rows("COPY.ADT");
  EXPECT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows.at(5), "row 5");
  EXPECT_EQ(rows.at(20), "row 20");
}

}  // namespace
}  // namespace velm::test
