#include "platform/ads/TableSalvage.h"

#include "platform/ads/AdsError.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"

#include <QStringList>
#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace velm::ads {

namespace {

constexpr qint64 kFirstRow = std::numeric_limits<qint64>::min();
constexpr qint64 kLastRow = std::numeric_limits<qint64>::max();

qint64 Plus(qint64 a, qint64 b) { return a > kLastRow - b ? kLastRow : a + b; }

enum class Opened {
  Readable,    // its schema reads, with the key or plain
  SchemaLost,  // the key fits its first page, but the schema's other pages do not read (a file cut short)
  Unreadable,  // neither the key nor no key reads its first page
};

// Opens a table file for reading only with the key, or plain when it is a
// plain file. The file and its journal are left as they were found.
Opened OpenReadable(Database& db, const QString& path, const QByteArray& key, const QString& ctx) {
  // A file shorter than its header says (cut short) is refused whole unless
  // the engine takes its length as it is; nothing is written either way.
  const auto open = [&] {
    db.OpenReadOnly(path, ctx);
    db.Exec(QStringLiteral("PRAGMA writable_schema=ON"), ctx);
  };
  open();
  if (db.KeyAndVerify(key)) return Opened::Readable;
  // A page that fails its check (a wrong key) is "not a database"; a page
  // the key reads but whose tree is broken or missing is "malformed".
  const bool keyFits = sqlite3_errcode(db.get()) == SQLITE_CORRUPT;
  open();
  if (db.Verify()) return Opened::Readable;
  return keyFits ? Opened::SchemaLost : Opened::Unreadable;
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

// What an index that reads to its end tells of the table's rows.
struct IndexedRows {
  qint64 count = 0;            // entries, one per row
  std::vector<qint64> unseen;  // numbers of rows not seen yet
};

// Reads one index to its end; empty when it does not read to its end.
std::optional<IndexedRows> ReadIndex(sqlite3* db, const QString& sql, const std::function<bool(qint64)>& seen) {
  sqlite3_stmt* st = nullptr;
  std::optional<IndexedRows> out;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
    IndexedRows rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const qint64 row = sqlite3_column_int64(st, 0);
      ++rows.count;
      if (!seen(row)) rows.unseen.push_back(row);
    }
    if (rc == SQLITE_DONE) out = std::move(rows);
  }
  sqlite3_finalize(st);
  return out;
}

// The rows of the table by the first of its indexes that still reads to its
// end (scanned, never counted: a count takes the smallest index whatever
// index is named). Empty when none does.
std::optional<IndexedRows> RowsByIndex(Database& db, const QString& table, const QString& ctx,
                                       const std::function<bool(qint64)>& seen) {
  QStringList indexes;
  try {
    Statement st(db.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=?"), ctx);
    st.Bind(1, table);
    while (st.Step()) indexes << st.Text(0);
  } catch (const EADSDatabaseError&) {
    // Without the list of indexes no index can tell the rows.
  }
  for (const QString& index : indexes) {
    auto rows = ReadIndex(db.get(),
                          QStringLiteral("SELECT rowid FROM %1 INDEXED BY %2").arg(QuoteIdent(table), QuoteIdent(index)),
                          seen);
    if (rows) return rows;
  }
  return std::nullopt;
}

// The number of rows the table's own b-tree holds, when it reads to its end.
std::optional<qint64> RowsOfTableTree(sqlite3* db, const QString& table) {
  sqlite3_stmt* st = nullptr;
  std::optional<qint64> out;
  const QByteArray sql = QStringLiteral("SELECT count(*) FROM %1 NOT INDEXED").arg(QuoteIdent(table)).toUtf8();
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    out = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return out;
}

enum class Probe { Row, End, Fails };

// Runs a prepared statement bound to one row number to its first answer. It
// is reset at once unless it stands on a row, which the caller reads and then
// resets: a page that failed its check puts the file's reader in an error
// state until every read has ended.
Probe StepOnce(sqlite3_stmt* st, qint64 at, qint64* row) {
  sqlite3_bind_int64(st, 1, at);
  const int rc = sqlite3_step(st);
  Probe out = Probe::Fails;
  if (rc == SQLITE_ROW) {
    *row = sqlite3_column_int64(st, 0);
    out = Probe::Row;
  } else if (rc == SQLITE_DONE) {
    out = Probe::End;
  }
  if (out != Probe::Row) sqlite3_reset(st);
  return out;
}

// Seeks the first row at or after `at` by its number alone (no field is
// read): fails when the pages that lead there do not read.
Probe FirstRowFrom(sqlite3_stmt* probe, qint64 at, qint64* row) {
  Probe out = StepOnce(probe, at, row);
  sqlite3_reset(probe);
  // A damaged tree can answer with a row before the one sought: taken as
  // it comes, the salvage would go back and never end.
  if (out == Probe::Row && *row < at) out = Probe::Fails;
  return out;
}

// The first row number from which the table reads again after `from`, which
// does not: doubling steps find a number that reads, halving finds the first.
std::optional<qint64> NextReadable(sqlite3_stmt* probe, qint64 from) {
  qint64 bad = from, good = from, row = 0;
  for (qint64 step = 1;; step = step > kLastRow / 2 ? kLastRow : step * 2) {
    if (bad == kLastRow) return std::nullopt;
    good = Plus(bad, step);
    if (FirstRowFrom(probe, good, &row) != Probe::Fails) break;
    bad = good;
  }
  while (good - bad > 1) {
    const qint64 mid = bad + (good - bad) / 2;
    (FirstRowFrom(probe, mid, &row) == Probe::Fails ? bad : good) = mid;
  }
  return good;
}

// Past a row number that does not read, numbers are tried one at a time over
// this many before the search jumps by doubling steps: rows of one damaged
// page lie close together, and each try costs one walk down the tree.
constexpr qint64 kStepWindow = 4096;

// Copies rows into the fresh table. A row the table refuses (a number a
// damaged tree gives twice, a value a column does not take) is skipped and
// counted; the rows before and after it stay.
class RowCopier {
 public:
  RowCopier(sqlite3* into, sqlite3_stmt* insert, int fields, const std::function<bool()>& stop)
      : into_(into), insert_(insert), fields_(fields), stop_(stop) {}

  // Ends the copy with EAbort when a stop was asked for; asked every so many calls.
  void CheckStop() {
    if (stop_ && ++calls_ % kStopEvery == 0 && stop_()) throw EAbort();
  }

  // Inserts the row the statement `from` stands on; false when it was refused.
  bool Copy(sqlite3_stmt* from, const QString& ctx) {
    CheckStop();
    for (int i = 0; i < fields_; ++i) sqlite3_bind_value(insert_, i + 1, sqlite3_column_value(from, i));
    const int rc = sqlite3_step(insert_);
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    if (rc == SQLITE_DONE) {
      ++saved;
      return true;
    }
    if (rc == SQLITE_CONSTRAINT || rc == SQLITE_MISMATCH || rc == SQLITE_TOOBIG || rc == SQLITE_RANGE) {
      ++refused;
      return false;
    }
    ThrowSqlite(into_, rc, ctx);
  }

  qint64 saved = 0;
  qint64 refused = 0;

 private:
  static constexpr int kStopEvery = 256;
  sqlite3* into_;
  sqlite3_stmt* insert_;
  int fields_;
  const std::function<bool()>& stop_;
  unsigned calls_ = 0;
};

// The row numbers read so far, as ranges: every row of the table's b-tree
// inside a range has been seen (copied or refused).
class SeenRows {
 public:
  void Add(qint64 first, qint64 last) {
    if (first <= last) ranges_.push_back({first, last});
  }
  // Sorts and merges the ranges, so that each row lies in at most one.
  void Sort() {
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<qint64, qint64>> merged;
    for (const auto& range : ranges_) {
      if (!merged.empty() && range.first <= Plus(merged.back().second, 1))
        merged.back().second = std::max(merged.back().second, range.second);
      else
        merged.push_back(range);
    }
    ranges_ = std::move(merged);
  }
  // After Sort().
  bool Contains(qint64 row) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), std::make_pair(row, kLastRow));
    return it != ranges_.begin() && std::prev(it)->second >= row;
  }

 private:
  std::vector<std::pair<qint64, qint64>> ranges_;
};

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
    switch (OpenReadable(db, path, KeyForPassword(password), ctx)) {
      case Opened::Readable:
        break;
      case Opened::SchemaLost:
        if (problem) *problem = QStringLiteral("the file is cut short or its list of fields does not read");
        return TableFileState::Damaged;
      case Opened::Unreadable:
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

namespace {

// Walks a damaged table in row-number order and steps over what does not read.
class Walk {
 public:
  Walk(sqlite3_stmt* run, sqlite3_stmt* one, sqlite3_stmt* probe, RowCopier& copier, const QString& intoCtx)
      : run_(run), one_(one), probe_(probe), copier_(copier), intoCtx_(intoCtx) {}

  void All() {
    qint64 cursor = kFirstRow;
    for (;;) {
      // One run of rows from the cursor until the end or the first failure;
      // the statement is reset before anything else reads.
      bool any = false;
      qint64 last = cursor;
      int rc;
      sqlite3_bind_int64(run_, 1, cursor);
      while ((rc = sqlite3_step(run_)) == SQLITE_ROW) {
        const qint64 row = sqlite3_column_int64(run_, 0);
        copier_.Copy(run_, intoCtx_);
        // A damaged tree may answer out of order: such a row is seen on its own.
        if (row < cursor || (any && row <= last)) {
          seen.Add(row, row);
        } else {
          last = row;
          any = true;
        }
      }
      sqlite3_reset(run_);
      if (rc == SQLITE_DONE) {
        seen.Add(cursor, kLastRow);
        return;
      }
      if (any) seen.Add(cursor, last);
      if (any && last == kLastRow) return;
      const std::optional<qint64> resume = StepOver(any ? last + 1 : cursor);
      if (!resume) return;
      cursor = *resume;
    }
  }

  // Reads the row `row` alone and copies it; false when it does not read.
  bool CopyAlone(qint64 row) {
    qint64 found = 0;
    const bool read = StepOnce(one_, row, &found) == Probe::Row && found == row;
    if (read) {
      copier_.Copy(one_, intoCtx_);
      seen.Add(row, row);
    }
    sqlite3_reset(one_);
    return read;
  }

  SeenRows seen;

 private:
  // The row number from which a run reads again after `from`, which does not
  // read; rows read alone on the way are copied. Always past `from`.
  std::optional<qint64> StepOver(qint64 from) {
    qint64 row = 0;
    switch (FirstRowFrom(probe_, from, &row)) {
      case Probe::End:
        seen.Add(from, kLastRow);
        return std::nullopt;
      case Probe::Row:
        // The way to the row reads, so its own fields (a damaged overflow
        // page) or nothing failed: it is tried alone.
        if (row > from) seen.Add(from, row - 1);
        CopyAlone(row);
        if (row == kLastRow) return std::nullopt;
        return row + 1;
      case Probe::Fails:
        break;
    }
    const qint64 until = Plus(from, kStepWindow);
    for (qint64 n = from; n < until;) {
      ++n;
      copier_.CheckStop();
      switch (StepOnce(one_, n, &row)) {
        case Probe::Row:
          sqlite3_reset(one_);
          return n;  // it reads alone: the next run starts with it
        case Probe::End:
          // No row of that number, and the way to it reads: the next row
          // after it may read as well.
          seen.Add(n, n);
          switch (FirstRowFrom(probe_, n, &row)) {
            case Probe::Row:
              if (row > n) seen.Add(n, row - 1);
              return row;
            case Probe::End:
              seen.Add(n, kLastRow);
              return std::nullopt;
            case Probe::Fails:
              break;
          }
          break;
        case Probe::Fails:
          break;
      }
    }
    // A long run of numbers that do not read (a damaged page high in the
    // tree): the search jumps over it in a bounded number of tries.
    return until == kLastRow ? std::nullopt : NextReadable(probe_, until);
  }

  sqlite3_stmt* run_;
  sqlite3_stmt* one_;
  sqlite3_stmt* probe_;
  RowCopier& copier_;
  const QString& intoCtx_;
};

}  // namespace

SalvageCount SalvageRows(const QString& fromPath, const QString& intoPath, const QString& password,
                         const std::function<bool()>& stopRequested) {
  const QByteArray key = KeyForPassword(password);
  const QString fromCtx = QStringLiteral("Table ") + fromPath;
  const QString intoCtx = QStringLiteral("Table ") + intoPath;
  Database from;
  switch (OpenReadable(from, fromPath, key, fromCtx)) {
    case Opened::Readable:
      break;
    case Opened::SchemaLost: {
      // Not one row can be found without the table's description: none is
      // saved, and how many there were is not known.
      SalvageCount none;
      none.described = false;
      return none;
    }
    case Opened::Unreadable:
      throw EADSDatabaseError(fromCtx + QStringLiteral(" cannot be read: wrong password or damaged file"),
                              kErrWrongKey);
  }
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

  const QString quoted = QuoteIdent(fromTable);
  const QString fields = read.isEmpty() ? QString() : u',' + read.join(u',');
  Statement run(from.get(), QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid>=?1 ORDER BY rowid").arg(fields, quoted),
                fromCtx);
  Statement one(from.get(), QStringLiteral("SELECT rowid%1 FROM %2 WHERE rowid=?1").arg(fields, quoted), fromCtx);
  Statement probe(from.get(), QStringLiteral("SELECT rowid FROM %1 WHERE rowid>=?1 ORDER BY rowid LIMIT 1").arg(quoted),
                  fromCtx);
  QString places = QStringLiteral("?");
  for (qsizetype i = 0; i < write.size(); ++i) places += QStringLiteral(",?");
  Statement insert(into.get(),
                   QStringLiteral("INSERT INTO %1(rowid%2) VALUES(%3)")
                       .arg(QuoteIdent(intoTable), write.isEmpty() ? QString() : u',' + write.join(u','), places),
                   intoCtx);

  SalvageCount count;
  into.Exec(QStringLiteral("BEGIN"), intoCtx);
  try {
    RowCopier copier(into.get(), insert.get(), static_cast<int>(write.size()) + 1, stopRequested);
    Walk walk(run.get(), one.get(), probe.get(), copier, intoCtx);
    walk.All();
    if (const std::optional<qint64> rows = RowsOfTableTree(from.get(), fromTable)) {
      count.held = *rows;
    } else {
      walk.seen.Sort();
      const auto seen = [&](qint64 row) { return walk.seen.Contains(row); };
      if (std::optional<IndexedRows> indexed = RowsByIndex(from, fromTable, fromCtx, seen)) {
        // An index that reads names every row: a row the walk stepped over
        // that still reads alone is copied now.
        count.held = indexed->count;
        std::vector<qint64>& unseen = indexed->unseen;
        std::sort(unseen.begin(), unseen.end());
        unseen.erase(std::unique(unseen.begin(), unseen.end()), unseen.end());
        for (qint64 row : unseen) walk.CopyAlone(row);
      }
    }
    count.saved = copier.saved;
    count.refused = copier.refused;
    // New rows keep counting from where the damaged table's numbers ended,
    // so a number that other rows point to is never given out again.
    try {
      KeepSequence(from, fromTable, into, intoTable, fromCtx, intoCtx);
    } catch (const EADSDatabaseError& e) {
      // The fresh table then numbers new rows after its highest saved one.
      count.sequenceProblem = QString::fromUtf8(e.what());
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
