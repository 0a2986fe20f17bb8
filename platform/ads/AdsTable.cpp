#include "platform/ads/AdsTable.h"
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

namespace {

const QString kIndexPrefix = QStringLiteral("ix_");

bool ValidName(const QString& n) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(n).hasMatch();
}

struct TypeSpec {
  const char* name;      // engine type name
  TFieldType type;
  const char* decl;      // declared SQL type: gives the right affinity
};
const TypeSpec kTypes[] = {
    {"Char", ftString, nullptr},  {"ShortInt", ftSmallint, "SHORTINT"}, {"Integer", ftInteger, "INTEGER"},
    {"Logical", ftBoolean, "LOGICAL"}, {"Double", ftFloat, "DOUBLE"}, {"Date", ftDate, "DATE"},
    {"Time", ftTime, "TIME"}, {"TimeStamp", ftDateTime, "TIMESTAMP"},
    {"AutoInc", ftAutoInc, "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"Binary", ftBlob, "BINARY BLOB"},
    {"Memo", ftMemo, "MEMO TEXT"},
};

TFieldType TypeFromDecl(const QString& declIn, bool pk, int* size) {
  const QString decl = declIn.toUpper().trimmed();
  *size = 0;
  if (decl.startsWith(QLatin1String("CHAR"))) {
    static const QRegularExpression re(QStringLiteral("\\((\\d+)\\)"));
    auto m = re.match(decl);
    if (m.hasMatch()) *size = m.captured(1).toInt();
    return ftString;
  }
  if (decl == QLatin1String("INTEGER")) return pk ? ftAutoInc : ftInteger;
  if (decl == QLatin1String("SHORTINT")) return ftSmallint;
  if (decl == QLatin1String("LOGICAL")) return ftBoolean;
  if (decl == QLatin1String("DOUBLE")) return ftFloat;
  if (decl == QLatin1String("DATE")) return ftDate;
  if (decl == QLatin1String("TIME")) return ftTime;
  if (decl == QLatin1String("TIMESTAMP")) return ftDateTime;
  if (decl.contains(QLatin1String("BLOB")) || decl.isEmpty()) return ftBlob;
  if (decl.contains(QLatin1String("TEXT")) || decl.contains(QLatin1String("CLOB"))) return ftMemo;
  if (decl.contains(QLatin1String("INT"))) return ftInteger;
  if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA")) || decl.contains(QLatin1String("DOUB")))
    return ftFloat;
  return ftString;
}

void SetConnectionPragmas(Database& db, const QString& ctx) {
  // WAL: readers and one writer at once; NORMAL: a commit is safe from a
  // crash of the program without a disk flush per Post.
  db.Exec(QStringLiteral("PRAGMA synchronous=NORMAL"), ctx);
}

}  // namespace

struct TAdsTable::Impl {
  Database db;
  FileLock lock;
  FileKind kind = FileKind::Missing;
  bool keyed = false;          // the handle reads the file (plain, or keyed)
  QByteArray key;              // key of AdsEnableEncryption
  QString inner;               // table name inside the file
  QString orderBy;             // current ORDER BY text
  std::vector<QString> columns;    // data field names, stored form
  std::vector<TFieldType> types;
  int autoIncField = -1;
  Statement insertStmt, deleteStmt, rereadStmt;
  std::map<std::vector<bool>, Statement> updateStmts;
  std::map<int, Statement> blobStmts;
  QString ctx;

  void ResetStatements() {
    insertStmt = Statement();
    deleteStmt = Statement();
    rereadStmt = Statement();
    updateStmts.clear();
    blobStmts.clear();
  }
  QString SelectList() const {
    QStringList cols;
    for (size_t i = 0; i < columns.size(); ++i) {
      const QString c = QuoteIdent(columns[i]);
      cols << (types[i] == ftBlob ? c + QStringLiteral(" IS NOT NULL") : c);
    }
    return cols.join(QStringLiteral(", "));
  }
  QVariant ReadColumn(const Statement& st, int col, int field) const {
    if (st.IsNull(col)) return QVariant();
    switch (types[field]) {
      case ftBlob:   // present (read when asked for) or NULL
        return sqlite3_column_int(st.get(), col) ? QVariant(true) : QVariant();
      case ftString: case ftMemo: return st.Text(col);
      case ftFloat: case ftDate: case ftTime: case ftDateTime:
        return sqlite3_column_double(st.get(), col);
      case ftSmallint: case ftInteger: case ftAutoInc: case ftBoolean: case ftLargeint:
        if (sqlite3_column_type(st.get(), col) == SQLITE_INTEGER) return QVariant(st.Int64(col));
        return st.Column(col);
      default: return st.Column(col);
    }
  }
};

TAdsTable::TAdsTable(TAdsConnection* conn) : d_(std::make_unique<Impl>()) { SetAdsConnection(conn); }

TAdsTable::~TAdsTable() {
  try {
    Close();
  } catch (...) {
  }
  if (masterSource_) masterLink_.reset();
  if (conn_) conn_->Unregister(this);
}

QString TAdsTable::Describe() const {
  QString n = path_.isEmpty() ? tableName_ : path_;
  return QStringLiteral("Table ") + (n.isEmpty() ? Name : n);
}

void TAdsTable::SetAdsConnection(TAdsConnection* conn) {
  if (conn == conn_) return;
  CheckClosed("change the connection of");
  if (conn_) conn_->Unregister(this);
  conn_ = conn;
  if (conn_) conn_->Register(this);
}

void TAdsTable::CheckClosed(const char* what) const {
  if (Active()) Fail(QStringLiteral("cannot %1 an open table").arg(QLatin1String(what)));
}

void TAdsTable::SetTableName(const QString& name) {
  if (name == tableName_) return;
  CheckClosed("rename");
  tableName_ = name;
}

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
  masterLink_.reset();
  masterSource_ = src;
  if (src) {
    masterLink_ = std::make_unique<QObject>();
    QObject::connect(src, &TDataSource::Scrolled, masterLink_.get(), [this] { MasterChanged(); });
    QObject::connect(src, &TDataSource::DataSetChanged, masterLink_.get(), [this] { MasterChanged(); });
    QObject::connect(src, &QObject::destroyed, masterLink_.get(), [this] { masterSource_ = nullptr; });
  }
  MasterChanged();
}

void TAdsTable::SetMasterFields(const QString& fields) {
  if (fields == masterFields_) return;
  masterFields_ = fields;
  MasterChanged();
}

void TAdsTable::MasterChanged() {
  if (!Active() || !DataReadable() || State() != dsBrowse) return;
  ReloadFirst();
}

bool TAdsTable::DataReadable() const { return d_->keyed; }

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
  encryptionEnabled_ = false;
  try {
    d.kind = InspectFile(path_);
    if (d.kind == FileKind::Empty)
      throw EADSDatabaseError(QStringLiteral("Table file %1 is empty or damaged").arg(path_), kErrWrongKey);
    d.lock.Acquire(path_, exclusive_);
    d.db.Open(path_, false, d.ctx);
    if (d.kind == FileKind::Plain) {
      if (!d.db.Verify())
        throw EADSDatabaseError(QStringLiteral("Table file %1 is damaged").arg(path_), kErrWrongKey);
      SetConnectionPragmas(d.db, d.ctx);
      d.keyed = true;
    }
  } catch (...) {
    d.db.Close();
    d.lock.Release();
    path_.clear();
    throw;
  }
}

void TAdsTable::EnsureSchemaAccess() {
  Impl& d = *d_;
  if (d.keyed) return;
  const QByteArray key = KnownFileKey(QFileInfo(path_).canonicalFilePath());
  if (key.isEmpty())
    Fail(QStringLiteral("is encrypted and its password has not been given"), kErrNotReadable);
  d.db.Open(path_, false, d.ctx);
  if (!d.db.KeyAndVerify(key))
    Fail(QStringLiteral("cannot be read: wrong password or damaged file"), kErrWrongKey);
  SetConnectionPragmas(d.db, d.ctx);
  d.keyed = true;
}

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
  d.ResetStatements();
}

void TAdsTable::CloseCursor() {
  Impl& d = *d_;
  d.ResetStatements();
  d.db.Close();
  d.lock.Release();
  d.keyed = false;
  d.key.clear();
  encryptionEnabled_ = false;
  path_.clear();
}

void TAdsTable::ConnectionDestroyed() {
  try {
    Close();
  } catch (...) {
  }
  conn_ = nullptr;
}

QString TAdsTable::IndexExpression(const QString& tag) {
  Impl& d = *d_;
  Statement st(d.db.get(), QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"),
               d.ctx);
  while (st.Step()) {
    if (st.Text(0).compare(kIndexPrefix + tag, Qt::CaseInsensitive) != 0) continue;
    const QString sql = st.Text(1);
    const int on = sql.indexOf(QLatin1String(" ON "), 0, Qt::CaseInsensitive);
    const int open = sql.indexOf(QLatin1Char('('), on);
    const int close = sql.lastIndexOf(QLatin1Char(')'));
    if (on < 0 || open < 0 || close <= open) break;
    return sql.mid(open + 1, close - open - 1);
  }
  Fail(QStringLiteral("index tag '%1' not found").arg(tag), kErrFieldNotFound);
}

QString TAdsTable::OrderClause() {
  QStringList parts;
  if (!indexFieldNames_.trimmed().isEmpty()) {
    for (const QString& f : indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts))
      parts << QuoteIdent(FieldByName(f.trimmed())->FieldName());
  } else if (!indexName_.trimmed().isEmpty()) {
    parts << IndexExpression(indexName_.trimmed());
  }
  parts << QStringLiteral("rowid");
  return parts.join(QStringLiteral(", "));
}

void TAdsTable::LoadRecords(std::vector<Record>& rows) {
  Impl& d = *d_;
  QStringList where;
  std::vector<QVariant> binds;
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
  if (masterSource_ && !masterFields_.trimmed().isEmpty()) {
    const QStringList masterNames = masterFields_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList detailNames;
    if (!indexFieldNames_.trimmed().isEmpty()) {
      detailNames = indexFieldNames_.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else if (!indexName_.trimmed().isEmpty()) {
      QString expr = IndexExpression(indexName_.trimmed());
      for (QString part : expr.split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.startsWith(QLatin1Char('"'))) part = part.mid(1, part.size() - 2);
        detailNames << part;
      }
    }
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
  QString sql = QStringLiteral("SELECT rowid, %1 FROM %2").arg(d.SelectList(), QuoteIdent(d.inner));
  if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
  d.orderBy = OrderClause();
  sql += QStringLiteral(" ORDER BY ") + d.orderBy;
  Statement st(d.db.get(), sql, d.ctx);
  for (size_t i = 0; i < binds.size(); ++i) st.Bind(int(i) + 1, binds[i]);
  const int n = int(d.columns.size());
  while (st.Step()) {
    Record r;
    r.key = st.Int64(0);
    r.values.resize(n);
    for (int i = 0; i < n; ++i) r.values[i] = d.ReadColumn(st, i + 1, i);
    rows.push_back(std::move(r));
  }
}

bool TAdsTable::BlobIsLazy(int field) const {
  return field >= 0 && field < int(d_->types.size()) && d_->types[field] == ftBlob;
}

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
  st.Reset();
  return out;
}

namespace {
QVariant StoredForm(const QVariant& v, TFieldType t) {
  if (!v.isValid() || v.isNull()) return QVariant();
  if (t == ftMemo && v.typeId() == QMetaType::QString) return v;
  return v;
}
}  // namespace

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
    QString sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(d.inner))
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(QuoteIdent(d.inner), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    d.insertStmt = Statement(d.db.get(), sql, d.ctx);
  }
  Statement& st = d.insertStmt;
  st.Reset();
  int p = 1;
  for (int i = 0; i < n; ++i) {
    if (i == d.autoIncField) continue;
    st.Bind(p++, StoredForm(rec.values[i], d.types[i]));
  }
  st.Step();
  st.Reset();
  rec.key = sqlite3_last_insert_rowid(d.db.get());
  if (d.autoIncField >= 0) rec.values[d.autoIncField] = QVariant(rec.key);
}

void TAdsTable::DoUpdate(const Record& rec, const std::vector<bool>& changed) {
  Impl& d = *d_;
  const int n = int(d.columns.size());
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
    if (mask[i]) st.Bind(p++, StoredForm(rec.values[i], d.types[i]));
  st.Bind(p, rec.key);
  st.Step();
  st.Reset();
  if (sqlite3_changes(d.db.get()) == 0) Fail(QStringLiteral("the record was deleted by another user"));
}

void TAdsTable::DoDelete(const Record& rec) {
  Impl& d = *d_;
  if (!d.deleteStmt)
    d.deleteStmt = Statement(d.db.get(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(QuoteIdent(d.inner)), d.ctx);
  d.deleteStmt.Reset();
  d.deleteStmt.Bind(1, rec.key);
  d.deleteStmt.Step();
  d.deleteStmt.Reset();
}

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
    if (mf && df && df->DataType() != ftAutoInc) df->SetValue(mf->Value());
  }
}

// ---- encryption ---

void TAdsTable::AdsEnableEncryption(const QString& password) {
  CheckActive();
  Impl& d = *d_;
  const QByteArray key = KeyForPassword(password);
  if (encryptionEnabled_ && key == d.key) return;
  if (d.kind == FileKind::Plain) {
    // A plain table stays readable; the key waits for AdsEncryptTable.
    d.key = key;
    encryptionEnabled_ = true;
    return;
  }
  const QString canonical = QFileInfo(path_).canonicalFilePath();
  bool ok = false;
  try {
    d.ResetStatements();
    d.db.Open(path_, false, d.ctx);
    ok = d.db.KeyAndVerify(key);
    if (ok) SetConnectionPragmas(d.db, d.ctx);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    const QString path = path_;
    Close();   // nothing half-open stays behind; the file is not touched
    throw EADSDatabaseError(QStringLiteral("Table %1 cannot be read: wrong password or damaged file").arg(path),
                            kErrWrongKey);
  }
  RememberFileKey(canonical, key);
  d.key = key;
  d.keyed = true;
  encryptionEnabled_ = true;
  try {
    DataBecameReadable();
  } catch (...) {
    Close();
    throw;
  }
}

void TAdsTable::AdsDisableEncryption() {
  encryptionEnabled_ = false;
  d_->key.clear();
}

bool TAdsTable::AdsIsTableEncrypted() const {
  CheckActive();
  return InspectFile(path_) == FileKind::Encrypted;
}

void TAdsTable::AdsEncryptTable() {
  CheckActive();
  Impl& d = *d_;
  if (InspectFile(path_) == FileKind::Encrypted) return;
  if (!encryptionEnabled_ || d.key.isEmpty())
    Fail(QStringLiteral("cannot be encrypted before its password is given"), kErrNotReadable);
  if (State() == dsEdit || State() == dsInsert) Fail(QStringLiteral("cannot be encrypted while a record is edited"));
  if (!d.lock.TryUpgrade())
    Fail(QStringLiteral("is in use by another program; it cannot be encrypted now"), kErrLocked);
  const QString tmp = path_ + QStringLiteral(".encrypting");
  QFile::remove(tmp);
  d.ResetStatements();
  try {
    {
      // The handle opens without create rights; the empty file is a new database.
      QFile empty(tmp);
      if (!empty.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("cannot be encrypted: %1 cannot be written").arg(tmp), kErrLocked);
    }
    d.db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), d.ctx);
    {
      Statement at(d.db.get(), QStringLiteral("ATTACH DATABASE ? AS velm_enc KEY ?"), d.ctx);
      at.Bind(1, tmp);
      at.Bind(2, QString::fromLatin1(d.key));
      at.Step();
    }
    d.db.Exec(QStringLiteral("SELECT sqlcipher_export('velm_enc')"), d.ctx);
    d.db.Exec(QStringLiteral("PRAGMA velm_enc.journal_mode=WAL"), d.ctx);
    d.db.Exec(QStringLiteral("DETACH DATABASE velm_enc"), d.ctx);
  } catch (...) {
    try { d.db.Exec(QStringLiteral("DETACH DATABASE velm_enc"), d.ctx); } catch (...) {}
    QFile::remove(tmp);
    if (!exclusive_) d.lock.Downgrade();
    throw;
  }
  d.db.Close();
  QFile::remove(path_ + QStringLiteral("-wal"));
  QFile::remove(path_ + QStringLiteral("-shm"));
  if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path_).constData()) != 0) {
    QFile::remove(tmp);
    const QString path = path_;
    Close();
    throw EADSDatabaseError(QStringLiteral("Table %1 could not be replaced by its encrypted copy").arg(path), kErrLocked);
  }
  // The lock followed the old file: take it on the new one.
  d.lock.Acquire(path_, exclusive_);
  d.db.Open(path_, false, d.ctx);
  if (!d.db.KeyAndVerify(d.key)) {
    const QString path = path_;
    Close();
    throw EADSDatabaseError(QStringLiteral("Table %1 does not read after encryption").arg(path), kErrWrongKey);
  }
  SetConnectionPragmas(d.db, d.ctx);
  RememberFileKey(QFileInfo(path_).canonicalFilePath(), d.key);
  d.kind = FileKind::Encrypted;
  d.keyed = true;
  ReloadKeepingPosition();
}

void TAdsTable::AdsPackTable() {
  CheckActive();
  Impl& d = *d_;
  if (State() == dsEdit || State() == dsInsert) Fail(QStringLiteral("cannot be packed while a record is edited"));
  EnsureSchemaAccess();
  if (!d.lock.TryUpgrade())
    Fail(QStringLiteral("is in use by another program; it cannot be packed"), kErrLocked);
  d.ResetStatements();
  try {
    d.db.Exec(QStringLiteral("VACUUM"), d.ctx);
    d.db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), d.ctx);
  } catch (...) {
    if (!exclusive_) d.lock.Downgrade();
    throw;
  }
  if (!exclusive_) d.lock.Downgrade();
  if (DataReadable()) ReloadKeepingPosition();
}

// ---- indexes ---

void TAdsTable::AdsCreateIndex(const QString& fileName, const QString& tag, const QString& expression,
                               const QString& condition, const QString& whileExpression, unsigned options) {
  CheckActive();
  Impl& d = *d_;
  if (!fileName.isEmpty() && QFileInfo(fileName).completeBaseName().compare(d.inner, Qt::CaseInsensitive) != 0)
    Fail(QStringLiteral("indexes live in the table's own file; '%1' is not supported").arg(fileName), kErrBadDefinition);
  if (!condition.trimmed().isEmpty() || !whileExpression.trimmed().isEmpty() || options != 0)
    Fail(QStringLiteral("index '%1': conditions and options are not supported").arg(tag), kErrBadDefinition);
  if (!ValidName(tag)) Fail(QStringLiteral("bad index tag '%1'").arg(tag), kErrBadDefinition);
  EnsureSchemaAccess();
  // Columns of the file, read directly: the data may still be unreadable.
  QStringList columns;
  {
    Statement st(d.db.get(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(d.inner)), d.ctx);
    while (st.Step()) columns << st.Text(1);
  }
  auto column = [&](const QString& name) -> QString {
    for (const QString& c : columns)
      if (c.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return QuoteIdent(c);
    Fail(QStringLiteral("index '%1': unknown field '%2'").arg(tag, name.trimmed()), kErrBadDefinition);
  };
  static const QRegularExpression fn(QStringLiteral("^\\s*(LOWER|UPPER)\\s*\\(\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*\\)\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
  QStringList keys;
  for (const QString& part : expression.split(QRegularExpression(QStringLiteral("[;+]")), Qt::SkipEmptyParts)) {
    auto m = fn.match(part);
    if (m.hasMatch()) keys << m.captured(1).toLower() + QLatin1Char('(') + column(m.captured(2)) + QLatin1Char(')');
    else if (ValidName(part.trimmed())) keys << column(part);
    else Fail(QStringLiteral("index '%1': key expression '%2' is not supported").arg(tag, expression), kErrBadDefinition);
  }
  if (keys.isEmpty()) Fail(QStringLiteral("index '%1' has no key").arg(tag), kErrBadDefinition);
  for (const QString& existing : IndexNames())
    if (existing.compare(tag, Qt::CaseInsensitive) == 0)
      Fail(QStringLiteral("index tag '%1' already exists").arg(tag), kErrBadDefinition);
  d.ResetStatements();
  d.db.Exec(QStringLiteral("CREATE INDEX %1 ON %2(%3)")
                .arg(QuoteIdent(kIndexPrefix + tag), QuoteIdent(d.inner), keys.join(QStringLiteral(", "))),
            d.ctx);
}

QStringList TAdsTable::IndexNames() {
  CheckActive();
  EnsureSchemaAccess();
  Impl& d = *d_;
  QStringList out;
  Statement st(d.db.get(),
               QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name=? ORDER BY rowid"), d.ctx);
  st.Bind(1, d.inner);
  while (st.Step()) {
    const QString n = st.Text(0);
    if (n.startsWith(kIndexPrefix)) out << n.mid(kIndexPrefix.size());
  }
  return out;
}

std::vector<ADSHANDLE> TAdsTable::AdsGetAllIndexes(int maxCount) {
  indexHandles_ = IndexNames();
  std::vector<ADSHANDLE> out;
  for (int i = 0; i < indexHandles_.size() && i < maxCount; ++i) out.push_back(ADSHANDLE(i + 1));
  return out;
}

QString TAdsTable::AdsGetIndexName(ADSHANDLE index) const {
  if (index == 0 || index > ADSHANDLE(indexHandles_.size()))
    Fail(QStringLiteral("invalid index handle"), kErrBadDefinition);
  return indexHandles_[int(index - 1)];
}

// ---- creating tables ---

void AdsCreateTable(const QString& path, int tableType, int /*charType*/, int /*memoBlockSize*/,
                    const QString& fields) {
  if (tableType != ADS_ADT)
    throw EADSDatabaseError(QStringLiteral("Table %1: only ADT tables are supported").arg(path), kErrBadDefinition);
  const QFileInfo fi(path);
  if (fi.exists())
    throw EADSDatabaseError(QStringLiteral("Table %1 already exists").arg(path), kErrBadDefinition);
  if (!fi.dir().exists())
    throw EADSDatabaseError(QStringLiteral("Table %1: folder %2 not found").arg(path, fi.dir().path()), kErrTableNotFound);
  QStringList cols;
  QSet<QString> seen;
  bool autoInc = false;
  for (const QString& entry : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (entry.trimmed().isEmpty()) continue;
    const QStringList parts = entry.split(QLatin1Char(','));
    const QString name = parts.value(0).trimmed();
    const QString type = parts.value(1).trimmed();
    bool sizeOk = true;
    const int size = parts.size() > 2 ? parts[2].trimmed().toInt(&sizeOk) : 0;
    if (!ValidName(name) || parts.size() < 2 || !sizeOk || size < 0)
      throw EADSDatabaseError(QStringLiteral("Table %1: bad field definition '%2'").arg(path, entry), kErrBadDefinition);
    if (seen.contains(name.toUpper()))
      throw EADSDatabaseError(QStringLiteral("Table %1: field %2 defined twice").arg(path, name), kErrBadDefinition);
    seen.insert(name.toUpper());
    const TypeSpec* spec = nullptr;
    for (const TypeSpec& t : kTypes)
      if (type.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) spec = &t;
    if (!spec)
      throw EADSDatabaseError(QStringLiteral("Table %1: field %2 has unknown type '%3'").arg(path, name, type), kErrBadDefinition);
    QString decl;
    if (spec->type == ftString) {
      if (size <= 0)
        throw EADSDatabaseError(QStringLiteral("Table %1: field %2 needs a size").arg(path, name), kErrBadDefinition);
      decl = QStringLiteral("CHAR(%1)").arg(size);
    } else {
      decl = QLatin1String(spec->decl);
    }
    if (spec->type == ftAutoInc) {
      if (autoInc)
        throw EADSDatabaseError(QStringLiteral("Table %1: only one AutoInc field is allowed").arg(path), kErrBadDefinition);
      autoInc = true;
    }
    cols << QuoteIdent(name) + QLatin1Char(' ') + decl;
  }
  if (cols.isEmpty())
    throw EADSDatabaseError(QStringLiteral("Table %1: no fields given").arg(path), kErrBadDefinition);
  // Built beside the target and renamed into place: no half-made table stays.
  const QString tmp = path + QStringLiteral(".creating");
  QFile::remove(tmp);
  {
    Database db;
    const QString ctx = QStringLiteral("Table ") + path;
    try {
      db.Open(tmp, true, ctx);
      db.Exec(QStringLiteral("PRAGMA journal_mode=WAL"), ctx);
      db.Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QuoteIdent(InnerTableName(path)), cols.join(QStringLiteral(", "))), ctx);
      db.Close();
    } catch (...) {
      db.Close();
      QFile::remove(tmp);
      QFile::remove(tmp + QStringLiteral("-wal"));
      QFile::remove(tmp + QStringLiteral("-shm"));
      throw;
    }
  }
  QFile::remove(tmp + QStringLiteral("-wal"));
  QFile::remove(tmp + QStringLiteral("-shm"));
  if (::link(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
    QFile::remove(tmp);
    throw EADSDatabaseError(QStringLiteral("Table %1 could not be created (it may exist already)").arg(path), kErrBadDefinition);
  }
  QFile::remove(tmp);
}
