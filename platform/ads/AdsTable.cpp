/*
 * Backs a dataset with one table held in its own SQLite database file, encrypted or plain. Opening
 * resolves the file, takes the lock and decides whether a key is needed; an encrypted table stays
 * unreadable until EnsureSchemaAccess has keyed its handle. The structure is read next, and its
 * column list then drives the SQL for loading, inserting, updating and rereading rows. Every row
 * is addressed by its rowid, and prepared statements are cached until the structure is read again
 * or the table closes. Index, filter and master settings go into the one SELECT of LoadRecords, so
 * changing an index or master while browsing reads the rows again.
 */
#include "platform/ads/AdsTableImpl.h"
#include "platform/ads/PreparedTables.h"
#include "platform/core/Guard.h"
#include "platform/ads/AdsSql.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <map>
#include <cstdio>
#include <unistd.h>

using namespace velm::ads;

namespace velm::ads {

// Put before an index tag to form the index's name in the file: tag ORDER is looked up as
// ix_ORDER, without regard to letter case.
const QString kIndexPrefix = QStringLiteral("ix_");

// Accepts an ASCII letter or underscore followed by letters, digits or underscores: a_1 passes,
// while 1a, "a b" and an empty name do not.
bool ValidName(const QString& n) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(n).hasMatch();
}

namespace {
// One row ties the type name used in field lists to the dataset's type and to the declaration
// stored in the file, which TypeFromDecl must be able to turn back into the same type.
struct TypeSpec {
  const char* name;      // engine type name
  TFieldType type;
  const char* decl;      // declared SQL type: gives the right affinity
};
// Char has no fixed declaration because DeclForType builds one with the size in it. A new row
// needs a matching branch in TypeFromDecl, or the field comes back as another type once the table
// is reopened.
const TypeSpec kTypes[] = {
    {"Char", ftString, nullptr},  {"ShortInt", ftSmallint, "SHORTINT"}, {"Integer", ftInteger, "INTEGER"},
    {"Logical", ftBoolean, "LOGICAL"}, {"Double", ftFloat, "DOUBLE"}, {"Date", ftDate, "DATE"},
    {"Time", ftTime, "TIME"}, {"TimeStamp", ftDateTime, "TIMESTAMP"},
    {"AutoInc", ftAutoInc, "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"Binary", ftBlob, "BINARY BLOB"},
    {"Memo", ftMemo, "MEMO TEXT"},
};
}  // namespace

// Matches the name without regard to letter case. The size counts for Char only: Char with 30
// gives CHAR(30), Integer with 30 gives plain INTEGER. An unknown name yields ftUnknown and a null
// string, so callers have to test the type.
QString DeclForType(const QString& typeName, int size, TFieldType* type) {
  for (const TypeSpec& t : kTypes) {
    if (typeName.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0) continue;
    *type = t.type;
    return t.type == ftString ? QStringLiteral("CHAR(%1)").arg(size) : QLatin1String(t.decl);
  }
  *type = ftUnknown;
  return {};
}

// The reverse of DeclForType, and also a fallback for declarations it does not write. The exact
// names come first and the looser substring tests after them, so SHORTINT is not taken for a plain
// integer by the INT test. BIGINT, for example, passes the exact tests and ends as ftInteger.
TFieldType TypeFromDecl(const QString& declIn, bool pk, int* size) {
  const QString decl = declIn.toUpper().trimmed();
  *size = 0;
  // Only this branch sets a size: CHAR(30) gives 30, and CHAR without parentheses leaves it at 0.
  if (decl.startsWith(QLatin1String("CHAR"))) {
    static const QRegularExpression re(QStringLiteral("\\((\\d+)\\)"));
    auto m = re.match(decl);
    if (m.hasMatch()) *size = m.captured(1).toInt();
    return ftString;
  }
  // SQLite reports an AUTOINCREMENT column with the bare type INTEGER, so the primary key flag is
  // all that tells ftAutoInc from ftInteger.
  if (decl == QLatin1String("INTEGER")) return pk ? ftAutoInc : ftInteger;
  if (decl == QLatin1String("SHORTINT")) return ftSmallint;
  if (decl == QLatin1String("LOGICAL")) return ftBoolean;
  if (decl == QLatin1String("DOUBLE")) return ftFloat;
  if (decl == QLatin1String("DATE")) return ftDate;
  if (decl == QLatin1String("TIME")) return ftTime;
  if (decl == QLatin1String("TIMESTAMP")) return ftDateTime;
  // A column declared without a type has BLOB affinity in SQLite, hence the empty case here.
  if (decl.contains(QLatin1String("BLOB")) || decl.isEmpty()) return ftBlob;
  if (decl.contains(QLatin1String("TEXT")) || decl.contains(QLatin1String("CLOB"))) return ftMemo;
  if (decl.contains(QLatin1String("INT"))) return ftInteger;
  if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA")) || decl.contains(QLatin1String("DOUB")))
    return ftFloat;
  return ftString;
}

// Called once the file is known to be readable: right after opening for a plain table, after the
// key has been accepted for an encrypted one. The setting belongs to the handle, so a newly opened
// handle needs it again.
void SetConnectionPragmas(Database& db, const QString& ctx) {
  // WAL: readers and one writer at once; NORMAL: a commit is safe from a
  // crash of the program without a disk flush per Post.
  db.Exec(QStringLiteral("PRAGMA synchronous=NORMAL"), ctx);
}

}  // namespace velm::ads


TAdsTable::TAdsTable(TAdsConnection* conn) : d_(std::make_unique<Impl>()) { SetAdsConnection(conn); }

// Closing has to happen here, because the overrides and the state behind them no longer exist when
// the base destructor runs. The connection is told last, and not at all if it has gone first and
// ConnectionDestroyed cleared the pointer.
TAdsTable::~TAdsTable() {
  velm::Guard(__LINE__, ": TAdsTable:: Exception:\n", [&] { Close(); });
  if (masterSource_) masterLink_.reset();
  if (conn_) conn_->Unregister(this);
}

// Names the table in messages by the best name at hand: the file path while one is open, then the
// table name, then the component's own name.
QString TAdsTable::Describe() const {
  QString n = path_.isEmpty() ? tableName_ : path_;
  return QStringLiteral("Table ") + (n.isEmpty() ? Name : n);
}

// Keeps the registration in step with the pointer: the table leaves the old connection before
// joining the new one, and null simply detaches it. The constructor comes through here too, so a
// table built with a connection is registered from the start.
void TAdsTable::SetAdsConnection(TAdsConnection* conn) {
  if (conn == conn_) return;
  CheckClosed("change the connection of");
  if (conn_) conn_->Unregister(this);
  conn_ = conn;
  if (conn_) conn_->Register(this);
}

// The argument is a verb phrase that completes the message, as in "cannot rename an open table".
void TAdsTable::CheckClosed(const char* what) const {
  if (Active()) Fail(QStringLiteral("cannot %1 an open table").arg(QLatin1String(what)));
}

// Setting the present value again is accepted even while open; only a real change needs a closed
// table. SetExclusive and SetReadOnly keep the same rule.
void TAdsTable::SetTableName(const QString& name) {
  if (name == tableName_) return;
  CheckClosed("rename");
  tableName_ = name;
}

// The flag is read when OpenCursor takes the lock, so a change on an open table would not match
// the lock it holds.
void TAdsTable::SetExclusive(bool on) {
  if (on == exclusive_) return;
  CheckClosed("change the exclusive use of");
  exclusive_ = on;
}

void TAdsTable::SetReadOnly(bool on) {
  if (on == readOnly_) return;
  CheckClosed("change the read-only use of");
  readOnly_ = on;
}

// A tag and a field list exclude each other, so choosing a tag drops the list. While closed the
// tag is not checked; an unknown one fails in IndexExpression when the rows are loaded.
void TAdsTable::SetIndexName(const QString& tag) {
  if (tag == indexName_) return;
  const QString old = indexName_;
  indexName_ = tag;
  indexFieldNames_.clear();
  if (Active() && DataReadable()) {
    try {
      CheckBrowseMode();
      ReloadKeepingPosition();
    } catch (...) {
      indexName_ = old;
      throw;
    }
  }
}

// A non-empty list replaces the tag, while an empty one leaves the tag alone. An open, readable
// table is read again in the new order at its present position.
void TAdsTable::SetIndexFieldNames(const QString& fields) {
  if (fields == indexFieldNames_) return;
  const QString old = indexFieldNames_;
  indexFieldNames_ = fields;
  if (!fields.isEmpty()) indexName_.clear();
  if (Active() && DataReadable()) {
    try {
      CheckBrowseMode();
      ReloadKeepingPosition();
    } catch (...) {
      indexFieldNames_ = old;
      throw;
    }
  }
}

void TAdsTable::SetMasterSource(TDataSource* src) {
  if (src == masterSource_) return;
  // Deleting the link object cuts all its connections to the old source at once, since it is the
  // context object of each of them.
  masterLink_.reset();
  masterSource_ = src;
  if (src) {
    masterLink_ = std::make_unique<QObject>();
    QObject::connect(src, &TDataSource::Scrolled, masterLink_.get(), [this] { MasterChanged(); });
    QObject::connect(src, &TDataSource::DataSetChanged, masterLink_.get(), [this] { MasterChanged(); });
    // The source is not owned here, so its destruction must clear the pointer before LoadRecords
    // or DoOnNewRecord can follow it.
    QObject::connect(src, &QObject::destroyed, masterLink_.get(), [this] { masterSource_ = nullptr; });
  }
  MasterChanged();
}

void TAdsTable::SetMasterFields(const QString& fields) {
  if (fields == masterFields_) return;
  masterFields_ = fields;
  MasterChanged();
}

// Reloads in browse state only, so a move in the master does not throw away a detail record being
// edited or inserted. Tables that are closed or still waiting for a key read nothing.
void TAdsTable::MasterChanged() {
  if (!Active() || !DataReadable() || State() != dsBrowse) return;
  ReloadFirst();
}

// True from opening for a plain table, and for an encrypted one once EnsureSchemaAccess has
// accepted its key.
bool TAdsTable::DataReadable() const { return d_->keyed; }

// The AutoInc field is the file's row id.
bool TAdsTable::IsRowKey(int field) const { return field >= 0 && field == d_->autoIncField; }

// Finds and locks the file and opens a handle, but reads no rows. A plain table leaves here
// readable; an encrypted one opens without error and waits for its key. Failures before path_ is
// set leave nothing to undo, and later ones are unwound below.
void TAdsTable::OpenCursor() {
  if (!conn_) Fail(QStringLiteral("has no connection"), kErrNotConnected);
  if (!conn_->Connected()) conn_->Connect();
  if (tableName_.trimmed().isEmpty()) Fail(QStringLiteral("has no table name"), kErrTableNotFound);
  const QString file = ResolveTableFile(conn_->Folder(), tableName_);
  if (file.isEmpty())
    throw EADSDatabaseError(QStringLiteral("Table file %1 not found")
                                .arg(QDir(conn_->Folder()).filePath(tableName_)), kErrTableNotFound);
  path_ = file;
  Impl& d = *d_;
  d.ctx = QStringLiteral("Table ") + path_;
  d.inner = InnerTableName(path_);
  d.keyed = false;
  d.key.clear();
  d.preparedKey.clear();
  encryptionEnabled_ = false;
  try {
    // SQLite takes a zero-length file for a new, empty database, so this case is ruled out before
    // a handle is opened.
    if (IsEmptyFile(path_))
      throw EADSDatabaseError(QStringLiteral("Table file %1 is empty or damaged").arg(path_), kErrWrongKey);
    // Queries of this thread that kept the file attached let go of it first.
    if (exclusive_) velm::ads::LetGoForExclusiveUse(velm::ads::IdentityOf(path_));
    // Taken before this table opens its own handle, and given back after the handle is closed,
    // both in the handler below and in CloseCursor.
    d.lock.Acquire(path_, exclusive_);
    d.unread = false;
    // A handle that was opened and keyed beforehand is taken over if there is one. The table still
    // counts as not keyed, so EnsureSchemaAccess has to run before its rows can be read.
    if (velm::ads::TakePreparedHandle(path_, &d.db, &d.preparedKey)) {
      d.kind = FileKind::Encrypted;   // it read with a key, and only with one
    } else {
      d.db.Open(path_, false, d.ctx);
      // A plain table reads without a key; anything else waits for its password
      // (a damaged file shows as such when the key does not read it either).
      // An encrypted file's first bytes are random: the handle that looked at
      // them has read nothing else, and takes the key when it comes.
      d.unread = !d.db.HeaderIsPlain();
      // Verify runs only when the header looks plain, which leaves an unread handle untouched for
      // its key. A plain-looking file that fails Verify is treated as encrypted, and its handle
      // has then been used.
      d.kind = !d.unread && d.db.Verify() ? FileKind::Plain : FileKind::Encrypted;
    }
    if (d.kind == FileKind::Plain) {
      SetConnectionPragmas(d.db, d.ctx);
      d.keyed = true;
    }
    d.Hold(path_, exclusive_);
  } catch (...) {
    // Undoes the steps in reverse order, then passes the error on. Clearing the path makes
    // Describe fall back to the table name.
    d.LetGo();
    d.db.Close();
    d.lock.Release();
    path_.clear();
    throw;
  }
}

// Gives an encrypted table its key, looked up by the canonical path so that different spellings of
// one file share it. It returns at once when the table is readable already, and a missing password
// and a wrong one raise different error codes.
void TAdsTable::EnsureSchemaAccess() {
  Impl& d = *d_;
  if (d.keyed) return;
  const QByteArray key = KnownFileKey(CanonicalTablePath(path_));
  if (key.isEmpty())
    Fail(QStringLiteral("is encrypted and its password has not been given"), kErrNotReadable);
  d.preparedKey.clear();
  // SQLCipher needs the key before the first read of the database. A handle that has read
  // something is therefore opened afresh, while one that saw only the header is keyed as it
  // stands.
  if (!d.unread) d.db.Open(path_, false, d.ctx);
  d.unread = false;
  if (!d.db.KeyAndVerify(key))
    Fail(QStringLiteral("cannot be read: wrong password or damaged file"), kErrWrongKey);
  SetConnectionPragmas(d.db, d.ctx);
  d.keyed = true;
}

// Settles the inner table's name, then fills the column names and types side by side: index i
// means the same field in both lists and in a record's values. The file must be readable by now.
void TAdsTable::ReadStructure(std::vector<FieldDef>& defs) {
  Impl& d = *d_;
  // The table inside carries the file's base name; a file renamed by hand
  // still opens when it holds exactly one table.
  {
    Statement st(d.db.get(),
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"),
                 d.ctx);
    QStringList names;
    while (st.Step()) names << st.Text(0);
    QString found;
    for (const QString& n : names)
      if (n.compare(d.inner, Qt::CaseInsensitive) == 0) found = n;
    // If orders.adt was renamed to old.adt, no table is called old, but the single table orders is
    // taken. With two tables inside and no match, opening fails.
    if (found.isEmpty() && names.size() == 1) found = names[0];
    if (found.isEmpty())
      throw EADSDatabaseError(QStringLiteral("Table file %1 holds no table %2").arg(path_, d.inner), kErrWrongKey);
    d.inner = found;
  }
  d.columns.clear();
  d.types.clear();
  d.autoIncField = -1;
  Statement st(d.db.get(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(d.inner)), d.ctx);
  while (st.Step()) {
    int size = 0;
    const QString name = st.Text(1);
    const TFieldType t = TypeFromDecl(st.Text(2), st.Int64(5) == 1, &size);
    if (t == ftAutoInc) d.autoIncField = int(d.columns.size());
    d.columns.push_back(name);
    d.types.push_back(t);
    defs.push_back({name, t, size});
  }
  // Cached statements were built from the former column list and would bind or read the wrong
  // fields.
  d.ResetStatements();
}

// The order matters: statements go before the handle they belong to, and the lock goes last, so
// that no one gets exclusive use while this handle is open. A transaction still running is rolled
// back by closing the handle.
void TAdsTable::CloseCursor() {
  Impl& d = *d_;
  inTransaction_ = false;
  appendOnly_ = false;
  d.ResetStatements();
  d.LetGo();
  d.db.Close();
  d.lock.Release();
  d.keyed = false;
  d.unread = false;
  d.key.clear();
  d.preparedKey.clear();
  encryptionEnabled_ = false;
  path_.clear();
}

// Closes while the connection pointer is still set, then drops it. The destructor then has no
// connection to unregister from.
void TAdsTable::ConnectionDestroyed() {
  velm::Guard(__LINE__, ": TAdsTable:: Exception:\n", [&] { Close(); });
  conn_ = nullptr;
}

// Recovers the key of an index from its stored CREATE INDEX text. For ... ON "t" (LOWER("NAME"))
// it returns LOWER("NAME"), ready for ORDER BY. Indexes that SQLite makes by itself have no text
// and are left out by the query.
QString TAdsTable::IndexExpression(const QString& tag) {
  Impl& d = *d_;
  Statement st(d.db.get(), QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
               d.ctx);
  while (st.Step()) {
    if (st.Text(0).compare(kIndexPrefix + tag, Qt::CaseInsensitive) != 0) continue;
    const QString sql = st.Text(1);
    const int on = sql.indexOf(QLatin1String(" ON "), 0, Qt::CaseInsensitive);
    const int open = sql.indexOf(QLatin1Char('('), on);
    // The last closing parenthesis is the one wanted, because the key may hold parentheses of its
    // own. Text that does not fit this shape ends in the same error as an unknown tag.
    const int close = sql.lastIndexOf(QLatin1Char(')'));
    if (on < 0 || open < 0 || close <= open) break;
    return sql.mid(open + 1, close - open - 1);
  }
  Fail(QStringLiteral("index tag '%1' not found").arg(tag), kErrFieldNotFound);
}

// A field list wins over an index tag, and with neither the rows come in rowid order.
QString TAdsTable::OrderClause() {
  QStringList parts;
  if (!indexFieldNames_.trimmed().isEmpty()) {
    for (const QString& f : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      parts << QuoteIdent(FieldByName(f.trimmed())->FieldName());
  } else if (!indexName_.trimmed().isEmpty()) {
    parts << IndexExpression(indexName_.trimmed());
  }
  // Breaks ties between equal keys, so that the order is complete and the same on each load.
  parts << QStringLiteral("rowid");
  return parts.join(QStringLiteral(", "));
}

// Builds one SELECT from the filter, the master link and the order. Conditions and bound values
// are appended in step, filter first and master second, because the parameters are bound by
// position.
void TAdsTable::LoadRecords(std::vector<Record>& rows) {
  Impl& d = *d_;
  QStringList where;
  std::vector<QVariant> binds;
  // The lookup ignores letter case and hands back the stored name. Types that are not text,
  // logical or date and time count as numbers here, AutoInc and Binary included.
  if (FilterActive()) {
    const SqlCondition c = ParseFilter(
        Filter(),
        [&](const QString& name, QString* stored, char* kind) {
          for (size_t i = 0; i < d.columns.size(); ++i) {
            if (d.columns[i].compare(name, Qt::CaseInsensitive) != 0) continue;
            *stored = d.columns[i];
            const TFieldType t = d.types[i];
            *kind = t == ftString || t == ftMemo ? 's' : t == ftBoolean ? 'b'
                    : (t == ftDate || t == ftTime || t == ftDateTime) ? 'd' : 'n';
            return true;
          }
          return false;
        },
        path_);
    if (!c.sql.isEmpty()) {
      where << c.sql;
      binds.insert(binds.end(), c.binds.begin(), c.binds.end());
    }
  }
  // Master and detail fields pair up by position. With master fields ID and index fields PARENTID,
  // a master row whose ID is 7 adds the condition "PARENTID" = ? with 7 bound.
  if (masterSource_ && !masterFields_.trimmed().isEmpty()) {
    const QStringList masterNames = masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList detailNames;
    if (!indexFieldNames_.trimmed().isEmpty()) {
      detailNames = indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else if (!indexName_.trimmed().isEmpty()) {
      QString expr = IndexExpression(indexName_.trimmed());
      for (QString part : expr.split(QLatin1Char(','))) {
        part = part.trimmed();
        // Index keys hold quoted names, while the field lookup wants them bare: "PARENTID" is 10
        // characters with its quotes, and mid(1, 8) leaves PARENTID.
        if (part.startsWith(QLatin1Char('"'))) part = part.mid(1, part.size() - 2);
        detailNames << part;
      }
    }
    // Too few detail names to pair up, or none at all, means the fields are taken to have the same
    // names in both tables.
    if (detailNames.size() < masterNames.size()) detailNames = masterNames;
    TDataSet* master = masterSource_->DataSet();
    for (int i = 0; i < masterNames.size(); ++i) {
      QVariant v;
      if (master && master->Active() && !master->IsEmpty()) {
        if (TField* mf = master->FindField(masterNames[i].trimmed())) v = mf->Value();
      }
      where << QuoteIdent(FieldByName(detailNames[i].trimmed())->FieldName()) + QStringLiteral(" = ?");
      binds.push_back(v);   // NULL matches nothing: an empty master shows no details
    }
  }
  // The rowid comes first, so field i is result column i + 1 in the loop below.
  QString sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(d.SelectList(), QuoteIdent(d.inner));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  d.orderBy = OrderClause();
  sql += QStringLiteral(" ORDER BY ") + d.orderBy;
  Statement st(d.db.get(), sql, d.ctx);
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(int(i) + 1, binds[i]);
  const int n = int(d.columns.size());
  const auto texts = size_t(std::count_if(d.types.begin(), d.types.end(),
                                          [](TFieldType t) { return t == ftString || t == ftMemo; }));
  while (st.Step()) {
    std::pmr::memory_resource* memory = RowMemory();
    Record& r = rows.emplace_back(memory);
    r.key = st.Int64(0);
    r.values.reserve(size_t(std::max(n, FieldCount())));   // room for calculated fields too
    // Rows on the heap (a small read) make their strings at once.
    const bool keep = texts && memory != std::pmr::new_delete_resource();
    // One slot for each text or memo column, taken from the same memory as the row, so that
    // strings can be made later.
    if (keep) r.pending = static_cast<PendingText*>(memory->allocate(texts * sizeof(PendingText), alignof(PendingText)));
    for (int i = 0; i < n; ++i) d.AppendColumn(st, i + 1, i, r.values, keep ? &r : nullptr);
  }
}

// Only Binary fields are lazy; memo text is not. The range test keeps calculated fields, which
// have no column, from being looked up.
bool TAdsTable::BlobIsLazy(int field) const {
  return field >= 0 && field < int(d_->types.size()) && d_->types[field] == ftBlob;
}

// Reads one field of one row by rowid, with a statement kept per field. NULL, an empty value and a
// row that is gone all give an empty array.
QByteArray TAdsTable::FetchBlob(const Record& rec, int field) {
  Impl& d = *d_;
  auto it = d.blobStmts.find(field);
  if (it == d.blobStmts.end())
    it = d.blobStmts.emplace(field, Statement(d.db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                                              .arg(QuoteIdent(d.columns[field]), QuoteIdent(d.inner)),
                                              d.ctx)).first;
  Statement& st = it->second;
  st.Reset();
  st.Bind(1, rec.key);
  QByteArray out;
  if (st.Step() && !st.IsNull(0)) out = st.Column(0).toByteArray();
  // A statement left on its row keeps a read transaction open, so it is reset as soon as the value
  // has been copied out.
  st.Reset();
  return out;
}

// Writes all columns but the AutoInc one, whatever was assigned, so a single cached statement
// serves every insert. SQLite then chooses the number, which goes into both the record's key and
// its AutoInc field.
void TAdsTable::DoInsert(Record& rec, const std::vector<bool>&) {
  Impl& d = *d_;
  const int n = int(d.columns.size());
  if (!d.insertStmt) {
    QStringList cols, marks;
    for (int i = 0; i < n; ++i) {
      if (i == d.autoIncField) continue;
      cols << QuoteIdent(d.columns[i]);
      marks << QStringLiteral("?");
    }
    // A table whose only column is the AutoInc one has nothing to list, and SQL does not allow an
    // empty column list.
    QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(d.inner))
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(QuoteIdent(d.inner), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    d.insertStmt = Statement(d.db.get(), sql, d.ctx);
  }
  Statement& st = d.insertStmt;
  // Every parameter is bound afresh, so the bindings need no clearing.
  int p = 1;
  for (int i = 0; i < n; ++i) {
    if (i == d.autoIncField) continue;
    st.Bind(p++, rec.values[i]);
  }
  st.Step();
  sqlite3_reset(st.get());
  // SQLite keeps this number per handle, so a row added by another user at the same moment cannot
  // be mistaken for this one.
  rec.key = sqlite3_last_insert_rowid(d.db.get());
  if (d.autoIncField >= 0) rec.values[d.autoIncField] = QVariant(rec.key);
}

// Writes the changed columns only, so other users' changes to the remaining fields survive. One
// statement is cached for each combination of changed columns.
void TAdsTable::DoUpdate(const Record& rec, const std::vector<bool>& changed) {
  Impl& d = *d_;
  const int n = int(d.columns.size());
  // Cuts off flags of calculated fields and pads a short list. With 3 columns, flags 0,1,0,1
  // become 0,1,0: the second column is bound as parameter 1 and the rowid as parameter 2.
  std::vector<bool> mask(changed.begin(), changed.begin() + std::min<size_t>(n, changed.size()));
  mask.resize(n, false);
  if (std::none_of(mask.begin(), mask.end(), [](bool b) { return b; })) return;
  auto it = d.updateStmts.find(mask);
  if (it == d.updateStmts.end()) {
    QStringList sets;
    for (int i = 0; i < n; ++i)
      if (mask[i]) sets << QuoteIdent(d.columns[i]) + QStringLiteral("=?");
    it = d.updateStmts.emplace(mask, Statement(d.db.get(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?")
                                                               .arg(QuoteIdent(d.inner), sets.join(QStringLiteral(", "))),
                                               d.ctx)).first;
  }
  Statement& st = it->second;
  st.Reset();
  int p = 1;
  for (int i = 0; i < n; ++i)
    if (mask[i]) st.Bind(p++, rec.values[i]);
  st.Bind(p, rec.key);
  st.Step();
  st.Reset();
  // SQLite counts a matched row even when its values stay the same, so zero means that the rowid
  // no longer exists.
  if (sqlite3_changes(d.db.get()) == 0) Fail(QStringLiteral("the record was deleted by another user"));
}

// A row that someone else has deleted already is not an error here, unlike in DoUpdate.
void TAdsTable::DoDelete(const Record& rec) {
  Impl& d = *d_;
  if (!d.deleteStmt)
    d.deleteStmt = Statement(d.db.get(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(QuoteIdent(d.inner)), d.ctx);
  d.deleteStmt.Reset();
  d.deleteStmt.Bind(1, rec.key);
  d.deleteStmt.Step();
  d.deleteStmt.Reset();
}

// Returns false if the row is gone and then leaves the record as it was. This SELECT has no
// leading rowid, so field i is column i, not i + 1 as in LoadRecords. Values beyond the file's
// columns are not touched.
bool TAdsTable::DoReread(Record& rec) {
  Impl& d = *d_;
  if (!d.rereadStmt)
    d.rereadStmt = Statement(d.db.get(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(d.SelectList(), QuoteIdent(d.inner)),
                             d.ctx);
  Statement& st = d.rereadStmt;
  st.Reset();
  st.Bind(1, rec.key);
  if (!st.Step()) {
    st.Reset();
    return false;
  }
  for (int i = 0; i < int(d.columns.size()); ++i) rec.values[i] = d.ReadColumn(st, i, i);
  st.Reset();
  return true;
}

// Copies the master's key into a new detail record, using the same pairing of names as
// LoadRecords, so that the posted row meets the condition that selects this master's details.
void TAdsTable::DoOnNewRecord() {
  if (!masterSource_ || masterFields_.trimmed().isEmpty()) return;
  TDataSet* master = masterSource_->DataSet();
  if (!master || !master->Active() || master->IsEmpty()) return;
  const QStringList masterNames = masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  QStringList detailNames;
  if (!indexFieldNames_.trimmed().isEmpty()) {
    detailNames = indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  } else if (!indexName_.trimmed().isEmpty()) {
    for (QString part : IndexExpression(indexName_.trimmed()).split(QLatin1Char(','))) {
      part = part.trimmed();
      if (part.startsWith(QLatin1Char('"'))) part = part.mid(1, part.size() - 2);
      detailNames << part;
    }
  }
  if (detailNames.size() < masterNames.size()) detailNames = masterNames;
  for (int i = 0; i < masterNames.size(); ++i) {
    TField* mf = master->FindField(masterNames[i].trimmed());
    TField* df = FindField(detailNames[i].trimmed());
    // Names that either side lacks are skipped silently, and an AutoInc field is left out because
    // DoInsert lets the file number it.
    if (mf && df && df->DataType() != ftAutoInc) df->SetValue(mf->Value());
  }
}


void TAdsTable::StartTransaction(AppendedRows appended) {
  CheckActive();
  CheckReadable();
  if (inTransaction_) Fail(QStringLiteral("is already in a transaction"));
  // A bulk load keeps its pages in memory instead of spilling them to the
  // journal as the default cache fills.
  d_->db.Exec(QStringLiteral("PRAGMA cache_size=-65536"), d_->ctx);
  // Takes the write lock at once, so a busy file shows here and not halfway through the posts. The
  // flags below are set only after this has succeeded.
  d_->db.Exec(QStringLiteral("BEGIN IMMEDIATE"), d_->ctx);
  inTransaction_ = true;
  appendOnly_ = appended == AppendedRows::LastOnly;
}

// The flag is cleared after COMMIT has gone through, so after a failure the transaction can still
// be rolled back. The cache then returns to 2000 KiB from the 65536 KiB of the bulk load; negative
// sizes are in KiB, not pages.
void TAdsTable::Commit() {
  if (!inTransaction_) Fail(QStringLiteral("is not in a transaction"));
  d_->db.Exec(QStringLiteral("COMMIT"), d_->ctx);
  inTransaction_ = false;
  d_->db.Exec(QStringLiteral("PRAGMA cache_size=-2000"), d_->ctx);
  if (appendOnly_) {
    // Cleared before the reload, so that inserted rows are kept again from here on.
    appendOnly_ = false;
    ReloadFirst();  // the rows posted meanwhile were not kept
  }
}

// Does nothing outside a transaction, where Commit would raise an error.
void TAdsTable::Rollback() {
  if (!inTransaction_) return;
  try {
    d_->db.Exec(QStringLiteral("ROLLBACK"), d_->ctx);
  } catch (...) {
    // closing below undoes the transaction all the same
  }
  inTransaction_ = false;
  appendOnly_ = false;
  Close();
}
