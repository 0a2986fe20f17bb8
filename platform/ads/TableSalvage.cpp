#include "platform/ads/TableSalvage.h"

#include "platform/ads/AdsError.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"

#include <QStringList>
#include <algorithm>
#include <limits>
#include <optional>

namespace velm::ads {

namespace {

constexpr qint64 kFirstRow = std::numeric_limits<qint64>::min();
constexpr qint64 kLastRow = std::numeric_limits<qint64>::max();

qint64 Plus(qint64 a, qint64 b) { return a > kLastRow - b ? kLastRow : a + b; }

// Opens a table file with the key, or plain when it is a plain file.
// False when it reads neither way.
bool OpenReadable(Database& db, const QString& path, const QByteArray& key, const QString& ctx) {
  db.Open(path, false, ctx);
  if (db.KeyAndVerify(key)) return true;
  db.Open(path, false, ctx);
  return db.Verify();
}

// The one table a table file holds (its name may differ from the file's).
QString OnlyTable(Database& db, const QString& ctx) {
  Statement st(db.get(),
               QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"), ctx);
  QStringList names;
  while (st.Step()) names << st.Text(0);
  if (names.size() != 1)
    throw EADSDatabaseError(ctx + QStringLiteral(": the file does not hold exactly one table"), kErrBadDefinition);
  return names.first();
}

QStringList Columns(Database& db, const QString& table, const QString& ctx) {
  Statement st(db.get(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table)), ctx);
  QStringList out;
  while (st.Step()) out << st.Text(1);
  return out;
}

// Runs a statement of one value; empty when it does not read to its end.
std::optional<qint64> ReadCount(sqlite3* db, const QString& sql) {
  sqlite3_stmt* st = nullptr;
  std::optional<qint64> out;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return out;
}

// The row count by any b-tree that still reads to its end: the table itself
// or one of its indexes (each index holds one entry per row).
qint64 RowsHeld(Database& db, const QString& table, const QString& ctx) {
  const QString from = QStringLiteral("SELECT count(*) FROM ") + QuoteIdent(table);
  QStringList tries{from, from + QStringLiteral(" NOT INDEXED")};
  try {
    Statement st(db.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?"), ctx);
    st.Bind(1, table);
    while (st.Step()) tries << from + QStringLiteral(" INDEXED BY ") + QuoteIdent(st.Text(0));
  } catch (const EADSDatabaseError&) {
    // Without the list of indexes only the table itself can be counted.
  }
  for (const QString& sql : tries)
    if (auto n = ReadCount(db.get(), sql)) return *n;
  return -1;
}

enum class Probe { Row, End, Fails };

// Seeks the first row at or after `at` by its number alone (no field is
// read): fails when the pages that lead there do not read.
Probe FirstRowFrom(sqlite3* db, const QByteArray& sql, qint64 at, qint64* row) {
  sqlite3_stmt* st = nullptr;
  Probe out = Probe::Fails;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int64(st, 1, at);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *row = sqlite3_column_int64(st, 0);
      // A damaged tree can answer with a row before the one sought: taken as
      // it comes, the salvage would go back and never end.
      out = *row >= at ? Probe::Row : Probe::Fails;
    } else if (rc == SQLITE_DONE) {
      out = Probe::End;
    }
  }
  sqlite3_finalize(st);
  return out;
}

// The first row number from which the table reads again after `from`, which
// does not: doubling steps find a number that reads, halving finds the first.
// The unreadable numbers form one range (the keys of a damaged page).
std::optional<qint64> NextReadable(sqlite3* db, const QByteArray& probe, qint64 from) {
  qint64 bad = from, good = from, row = 0;
  for (qint64 step = 1;; step = step > kLastRow / 2 ? kLastRow : step * 2) {
    if (bad == kLastRow) return std::nullopt;
    good = Plus(bad, step);
    if (FirstRowFrom(db, probe, good, &row) != Probe::Fails) break;
    bad = good;
  }
  while (good - bad > 1) {
    const qint64 mid = bad + (good - bad) / 2;
    (FirstRowFrom(db, probe, mid, &row) == Probe::Fails ? bad : good) = mid;
  }
  return good;
}

// New rows keep counting from where the damaged table's numbers ended, so a
// number that other rows point to is never given out again.
void KeepSequence(Database& from, const QString& fromTable, Database& into, const QString& intoTable,
                  const QString& fromCtx, const QString& intoCtx) {
  Statement exists(from.get(), QStringLiteral("SELECT 1 FROM sqlite_master WHERE name='sqlite_sequence'"), fromCtx);
  if (!exists.Step()) return;
  Statement seq(from.get(), QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name=?"), fromCtx);
  seq.Bind(1, fromTable);
  if (!seq.Step()) return;
  const qint64 last = seq.Int64(0);
  Statement keep(into.get(),
                 QStringLiteral("INSERT INTO sqlite_sequence(name,seq) SELECT ?1,?2 WHERE NOT EXISTS"
                                "(SELECT 1 FROM sqlite_sequence WHERE name=?1)"),
                 intoCtx);
  keep.Bind(1, intoTable);
  keep.Bind(2, last);
  keep.Step();
  Statement up(into.get(), QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq,?2) WHERE name=?1"), intoCtx);
  up.Bind(1, intoTable);
  up.Bind(2, last);
  up.Step();
}

}  // namespace

TableFileState InspectTableFile(const QString& path, const QString& password, QString* problem) {
  const QString ctx = QStringLiteral("Table ") + path;
  Database db;
  try {
    if (!OpenReadable(db, path, KeyForPassword(password), ctx)) {
      if (problem) *problem = QStringLiteral("the file does not read with the table's password");
      return TableFileState::Unreadable;
    }
  } catch (const EADSDatabaseError& e) {
    if (problem) *problem = QString::fromUtf8(e.what());
    return TableFileState::Unreadable;
  }
  try {
    Statement st(db.get(), QStringLiteral("PRAGMA quick_check(1)"), ctx);
    while (st.Step())
      if (st.Text(0) != QLatin1String("ok")) {
        if (problem) *problem = st.Text(0);
        return TableFileState::Damaged;
      }
  } catch (const EADSDatabaseError& e) {
    if (problem) *problem = QString::fromUtf8(e.what());
    return TableFileState::Damaged;
  }
  return TableFileState::Sound;
}

SalvageCount SalvageRows(const QString& fromPath, const QString& intoPath, const QString& password) {
  const QByteArray key = KeyForPassword(password);
  const QString fromCtx = QStringLiteral("Table ") + fromPath;
  const QString intoCtx = QStringLiteral("Table ") + intoPath;
  Database from;
  if (!OpenReadable(from, fromPath, key, fromCtx))
    throw EADSDatabaseError(fromCtx + QStringLiteral(" cannot be read: wrong password or damaged file"), kErrWrongKey);
  Database into;
  into.Open(intoPath, false, intoCtx);
  if (!into.KeyAndVerify(key))
    throw EADSDatabaseError(intoCtx + QStringLiteral(" cannot be read with the table's password"), kErrWrongKey);

  const QString fromTable = OnlyTable(from, fromCtx);
  const QString intoTable = OnlyTable(into, intoCtx);
  const QStringList intoColumns = Columns(into, intoTable, intoCtx);
  QStringList read, write;
  for (const QString& column : Columns(from, fromTable, fromCtx))
    for (const QString& target : intoColumns)
      if (target.compare(column, Qt::CaseInsensitive) == 0) {
        read << QuoteIdent(column);
        write << QuoteIdent(target);
      }

  SalvageCount count;
  count.held = RowsHeld(from, fromTable, fromCtx);
  const QString quoted = QuoteIdent(fromTable);
  const QByteArray probe =
      QStringLiteral("SELECT rowid FROM %1 WHERE rowid>=?1 ORDER BY rowid LIMIT 1").arg(quoted).toUtf8();
  const QByteArray rows = QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid>=?1 ORDER BY rowid")
                              .arg(read.isEmpty() ? QString() : u',' + read.join(u','), quoted)
                              .toUtf8();
  QString places = QStringLiteral("?");
  for (qsizetype i = 0; i < write.size(); ++i) places += QStringLiteral(",?");
  Statement insert(into.get(),
                   QStringLiteral("INSERT INTO %1(rowid%2) VALUES(%3)")
                       .arg(QuoteIdent(intoTable), write.isEmpty() ? QString() : u',' + write.join(u','), places),
                   intoCtx);
  const int fields = static_cast<int>(write.size()) + 1;

  into.Exec(QStringLiteral("BEGIN"), intoCtx);
  try {
    qint64 cursor = kFirstRow;
    for (;;) {
      // One run of rows from the cursor until the end or the first failure;
      // the statement ends before any probe so each read starts afresh.
      sqlite3_stmt* st = nullptr;
      int rc = sqlite3_prepare_v2(from.get(), rows.constData(), -1, &st, nullptr);
      bool any = false;
      qint64 last = 0;
      if (rc == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, cursor);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
          for (int i = 0; i < fields; ++i) sqlite3_bind_value(insert.get(), i + 1, sqlite3_column_value(st, i));
          insert.Step();
          insert.Reset();
          last = sqlite3_column_int64(st, 0);
          any = true;
          ++count.saved;
        }
      }
      sqlite3_finalize(st);
      if (rc == SQLITE_DONE) break;
      if (any && last == kLastRow) break;
      const qint64 failedFrom = any ? std::max(last + 1, cursor) : cursor;
      qint64 row = 0;
      const Probe next = FirstRowFrom(from.get(), probe, failedFrom, &row);
      if (next == Probe::End) break;
      if (next == Probe::Row) {
        // The way to the row reads, its fields do not (a damaged overflow page): it alone is lost.
        if (row == kLastRow) break;
        cursor = row + 1;
        continue;
      }
      const std::optional<qint64> resume = NextReadable(from.get(), probe, failedFrom);
      if (!resume) break;
      cursor = *resume;
    }
    // New rows keep counting from where the damaged table's numbers ended,
    // so a number that other rows point to is never given out again.
    try {
      KeepSequence(from, fromTable, into, intoTable, fromCtx, intoCtx);
    } catch (const EADSDatabaseError&) {
      // A fresh table without a sequence of its own numbers rows by their maximum.
    }
    into.Exec(QStringLiteral("COMMIT"), intoCtx);
  } catch (...) {
    try {
      into.Exec(QStringLiteral("ROLLBACK"), intoCtx);
    } catch (const EADSDatabaseError&) {
    }
    throw;
  }
  return count;
}

}  // namespace velm::ads
