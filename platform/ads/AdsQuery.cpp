#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsSettings.h"
#include "platform/core/Guard.h"
#include "platform/ads/AdsSql.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/HeldFiles.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace velm::ads;

namespace {
QString PasswordKey(const QString& tableName) {
  QString n = tableName.trimmed().toLower();
  n.remove(QStringLiteral(".adt"));
  return n;
}
}  // namespace

void TParam::SetAsDateTime(const QDateTime& v) {
  value_ = v.isValid() ? QVariant(velm::ToDayNumber(v)) : QVariant();
}

void TSqlText::Changed() {
  ++version_;
  lastSet_.clear();
  if (owner_ && owner_->Active()) owner_->Close();
}
void TSqlText::SetText(const QString& text) {
  if (!text.isEmpty() && text == lastSet_) {
    // The same text again (a store reusing its query) keeps its parse.
    if (owner_ && owner_->Active()) owner_->Close();
    return;
  }
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines)
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  if (text.isEmpty()) lines.clear();
  if (lines == lines_) {
    // The same text again (a store reusing its query) keeps its parse.
    if (owner_ && owner_->Active()) owner_->Close();
    return;
  }
  lines_ = std::move(lines);
  Changed();
  lastSet_ = text;
}
void TSqlText::Add(const QString& line) {
  lines_ << line;
  Changed();
}
void TSqlText::Clear() {
  lines_.clear();
  Changed();
}

namespace velm::ads {
struct AttachedFile {
  QString path;
  QByteArray encodedPath;   // for the checks of the file standing under the name
  QString schema;
  std::unique_ptr<FileLock> lock;
  FileIdentity identity;   // the file that was attached
  Statement dataVersion;   // kept prepared for KeptFilesVersion
};
}  // namespace velm::ads

namespace {

using Attached = AttachedFile;

void DetachAll(Database& db, std::vector<Attached>& attached, const QString& ctx) {
  for (auto& a : attached) {
    // A file made anew under the name since it was attached: the engine
    // would remove the journal files by name on the last close, and those
    // names now belong to the new file.
    if (db.IsOpen() && !(IdentityOf(a.encodedPath) == a.identity)) {
      int keep = 1;
      sqlite3_file_control(db.get(), a.schema.toUtf8().constData(), SQLITE_FCNTL_PERSIST_WAL, &keep);
    }
    a.dataVersion = Statement();
    try {
      db.Exec(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(a.schema)), ctx);
    } catch (...) {
      db.Close();   // a handle that cannot detach is dropped whole
    }
  }
  attached.clear();
}

void OpenMemoryHandle(Database& db, const QString& ctx) {
  if (db.IsOpen()) return;
  db.Open(QStringLiteral(":memory:"), true, ctx);
  db.Exec(QStringLiteral("PRAGMA case_sensitive_like=ON"), ctx);
}

// SQLite attaches at most this many files to one handle.
constexpr int kMaxAttached = 10;

}  // namespace

struct TAdsQuery::Impl {
  Database db;
  RewrittenSql parsed;
  int parsedVersion = -1;
  bool textEmpty = true;   // of the parsed text
  Statement stmt;
  std::vector<Attached> attached;
  int passwordsVersion = 0;     // changes with every password set or cleared
  int attachedPasswords = -1;   // the version the files were attached with
  int listener = 0;
  QString ctx;
  qint64 generation = 0;   // changes with every attach and every write of this handle
  int ctxVersion = -1;
  QString ctxName;
  // The files the tables of the last attach resolved to, in that folder: a
  // kept file is the one the program's open tables hold under that name.
  QString resolvedFolder;
  QStringList resolvedTables, resolvedFiles;

  // Files an open query keeps after its rows are read though no table holds
  // them: they go when it closes, when control returns to the event loop, or
  // when a table of this thread needs one exclusively.
  bool lingering = false;
  bool letGoPending = false;
  std::unique_ptr<QObject> letGoContext;   // cancels a pending let-go with the query

  ~Impl() { RemoveReleaseListener(listener); }
  // The last statement, reset, kept with the files for the same text.
  Statement kept;
  int keptVersion = -1;
  // The columns of the statement in stmt (or kept), read once per prepare.
  std::vector<TDataSet::FieldDef> columns;
  bool columnsKnown = false;

  void LetGoOfFiles() {
    lingering = false;
    stmt = Statement();
    kept = Statement();
    columnsKnown = false;
    resolvedTables.clear();
    resolvedFiles.clear();
    DetachAll(db, attached, ctx);
  }
  // Files stay attached between statements while an open table of this
  // process holds each of them (see HeldFiles.h), or, for a query left open
  // on its rows (`linger`), until control returns to the event loop: the
  // statements of one sequence (a start, a log-in) then attach each file
  // once. Their locks always go.
  void EndStatement(bool linger = false) {
    bool held = !attached.empty();
    for (auto& a : attached) {
      a.lock->Release();
      held = held && TableFileHeld(a.identity);
    }
    if (!held) {
      if (!linger || attached.empty()) return LetGoOfFiles();
      lingering = true;
      ScheduleLetGo();
    }
    if (stmt) {
      stmt.Reset();
      kept = std::move(stmt);
      keptVersion = parsedVersion;
    }
  }
  void ScheduleLetGo() {
    if (letGoPending) return;
    if (!letGoContext) letGoContext = std::make_unique<QObject>();
    letGoPending = true;
    QTimer::singleShot(0, letGoContext.get(), [this] {
      letGoPending = false;
      if (lingering && !stmt) LetGoOfFiles();
    });
  }
  // Whether the attached files serve a statement on `files`: each still the
  // file that was attached, held (or kept by this open query), with the
  // passwords of then; their locks are taken again.
  bool ReuseAttached(const QStringList& files) {
    if (!db.IsOpen() || attached.empty() || attachedPasswords != passwordsVersion ||
        files.size() != int(attached.size()))
      return false;
    bool allShared = true;
    for (const auto& a : attached) {
      if (!files.contains(a.path) || !(IdentityOf(a.encodedPath) == a.identity)) return false;
      const FileHold hold = HoldOf(a.identity);
      if (hold == FileHold::None && !lingering) return false;
      allShared = allShared && hold == FileHold::Shared;
    }
    if (allShared) return true;   // the tables' locks serve
    for (auto& a : attached) {
      if (TableFileHeldShared(a.identity)) continue;
      try {
        a.lock->Acquire(a.path, false);
      } catch (...) {
        for (auto& b : attached) b.lock->Release();
        throw;
      }
    }
    return true;
  }
};

TAdsQuery::TAdsQuery(TAdsConnection* conn) : d_(std::make_unique<Impl>()) {
  // The last table holding a file lets go: the file goes from this query too
  // (unless a statement runs on it now; it goes when that one ends).
  d_->listener = AddReleaseListener([d = d_.get()](const FileIdentity& file) {
    if (d->stmt) return;
    for (const auto& a : d->attached)
      if (a.identity == file) return d->LetGoOfFiles();
  });
  SetAdsConnection(conn);
}

TAdsQuery::~TAdsQuery() {
  velm::Guard(__LINE__, ": TAdsQuery:: Exception:\n", [&] { Close(); });
  d_->LetGoOfFiles();
  if (conn_) conn_->Unregister(this);
}

void TAdsQuery::ConnectionDestroyed() {
  velm::Guard(__LINE__, ": TAdsQuery:: Exception:\n", [&] { Close(); });
  d_->LetGoOfFiles();
  conn_ = nullptr;
}

QString TAdsQuery::Describe() const {
  return QStringLiteral("Query ") + (Name.isEmpty() ? QString() : Name + QLatin1Char(' ')) + QLatin1Char('"') +
         SQL.Text().simplified().left(200) + QLatin1Char('"');
}

void TAdsQuery::SetAdsConnection(TAdsConnection* conn) {
  if (conn == conn_) return;
  if (Active()) Fail(QStringLiteral("cannot change the connection of an open query"));
  if (conn_) conn_->Unregister(this);
  d_->LetGoOfFiles();
  conn_ = conn;
  if (conn_) conn_->Register(this);
}

void TAdsQuery::AdsStmtSetTablePassword(const QString& tableName, const QString& password) {
  const QString key = PasswordKey(tableName);
  const auto it = passwords_.constFind(key);
  if (it != passwords_.constEnd() && *it == password) return;
  passwords_.insert(key, password);
  ++d_->passwordsVersion;
}

void TAdsQuery::AdsStmtClearTablePasswords() {
  if (passwords_.isEmpty()) return;
  passwords_.clear();
  ++d_->passwordsVersion;
}

void TAdsQuery::SyncParams() {
  if (d_->parsedVersion == SQL.version_) return;
  const QString text = SQL.Text();
  d_->textEmpty = text.trimmed().isEmpty();
  d_->parsed = RewriteSql(text);
  d_->parsedVersion = SQL.version_;
  std::vector<std::unique_ptr<TParam>> next;
  for (const QString& name : d_->parsed.paramNames) {
    auto p = std::unique_ptr<TParam>(new TParam(name));
    for (auto& old : params_)
      if (old && old->name_ == name) p->value_ = old->value_;   // values survive a text change
    next.push_back(std::move(p));
  }
  params_ = std::move(next);
}

int TAdsQuery::ParamCount() {
  SyncParams();
  return int(params_.size());
}

TParam* TAdsQuery::Params(int index) {
  SyncParams();
  if (index < 0 || index >= int(params_.size()))
    Fail(QStringLiteral("parameter index %1 out of range").arg(index), kErrBadSql);
  return params_[index].get();
}

TParam* TAdsQuery::ParamByName(const QString& name) {
  SyncParams();
  for (auto& p : params_)
    if (p->name_.compare(name, Qt::CaseInsensitive) == 0) return p.get();
  Fail(QStringLiteral("parameter '%1' not found").arg(name), kErrBadSql);
}

void TAdsQuery::Release() { d_->EndStatement(); }

void TAdsQuery::AttachTo(Database& db, std::vector<AttachedFile>& attached, const QStringList& tables) {
  if (!conn_) Fail(QStringLiteral("has no connection"), kErrNotConnected);
  if (!conn_->Connected()) conn_->Connect();
  Impl& d = *d_;
  OpenMemoryHandle(db, d.ctx);
  const QString folder = conn_->Folder();
  for (const QString& table : tables) {
    const QString file = ResolveTableFile(folder, table);
    if (file.isEmpty()) {
      throw EADSDatabaseError(QStringLiteral("%1: table file %2 not found").arg(Describe(), QDir(folder).filePath(table)),
                              kErrTableNotFound);
    }
    bool already = false;
    for (auto& a : attached) already = already || a.path == file;
    if (already) continue;
    Attached a;
    a.path = file;
    a.encodedPath = QFile::encodeName(file);
    a.identity = IdentityOf(a.encodedPath);
    a.schema = QStringLiteral("t%1_%2").arg(attached.size()).arg(InnerTableName(file).toLower());
    a.lock = std::make_unique<FileLock>();
    try {
      a.lock->Acquire(file, false);
      if (IsEmptyFile(file))
        throw EADSDatabaseError(QStringLiteral("Table file %1 is empty or damaged").arg(file), kErrWrongKey);
    } catch (const EADSDatabaseError&) {
      throw;
    }
    const auto it = passwords_.constFind(PasswordKey(table));
    const auto it2 = passwords_.constFind(PasswordKey(InnerTableName(file)));
    const bool hasPassword = it != passwords_.constEnd() || it2 != passwords_.constEnd();
    const QString schema = a.schema;
    attached.push_back(std::move(a));
    // The registered key first; a table not encrypted yet reads without one.
    QList<QByteArray> keys;
    if (hasPassword) keys << KeyForPassword(it != passwords_.constEnd() ? *it : *it2);
    keys << QByteArray();
    bool readable = false;
    for (const QByteArray& key : keys) {
      try {
        Statement at(db.get(), QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(QuoteIdent(schema)), d.ctx);
        at.Bind(1, file);
        at.Bind(2, QString::fromLatin1(key));
        at.Step();
      } catch (const EADSDatabaseError&) {
        continue;   // this key does not open it: try the next
      }
      // A readable table file holds its table; an unreadable one may attach
      // with an empty schema, so count the tables.
      sqlite3_stmt* probe = nullptr;
      const QByteArray sql =
          QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE type='table'").arg(QuoteIdent(schema)).toUtf8();
      int rc = sqlite3_prepare_v2(db.get(), sql.constData(), -1, &probe, nullptr);
      if (rc == SQLITE_OK) rc = sqlite3_step(probe);
      const bool ok = rc == SQLITE_ROW && sqlite3_column_int(probe, 0) > 0;
      sqlite3_finalize(probe);
      if (ok) {
        readable = true;
        break;
      }
      db.Exec(QStringLiteral("DETACH DATABASE %1").arg(QuoteIdent(schema)), d.ctx);
    }
    if (!readable) {
      attached.pop_back();
      throw EADSDatabaseError(hasPassword ? QStringLiteral("Table %1 cannot be read: wrong password or damaged file").arg(file)
                                          : QStringLiteral("%1: no password is registered for table %2").arg(Describe(), file),
                              hasPassword ? kErrWrongKey : kErrNotReadable);
    }
    db.Exec(QStringLiteral("PRAGMA %1.synchronous=NORMAL").arg(QuoteIdent(schema)), d.ctx);
    // Files stay attached across statements: a wide read (a tree's root
    // level) would otherwise push out the pages of the next narrow one, which
    // are then read and decrypted again.
    db.Exec(QStringLiteral("PRAGMA %1.cache_size=-8192").arg(QuoteIdent(schema)), d.ctx);
  }
}

void TAdsQuery::Prepare() {
  SyncParams();
  if (d_->textEmpty) Fail(QStringLiteral("has no SQL text"), kErrBadSql);
  Impl& d = *d_;
  if (d.ctxVersion != SQL.version_ || d.ctxName != Name) {   // the same text keeps its description
    d.ctx = Describe();
    d.ctxVersion = SQL.version_;
    d.ctxName = Name;
  }
  d.stmt = Statement();
  const auto attachAfresh = [&] {
    d.LetGoOfFiles();
    AttachTo(d.db, d.attached, d.parsed.tables);
    d.attachedPasswords = d.passwordsVersion;
    ++d.generation;
    d.resolvedFolder = conn_->Folder();
    d.resolvedTables = d.parsed.tables;
    d.resolvedFiles.clear();
    for (const auto& a : d.attached) d.resolvedFiles << a.path;
  };
  try {
    // The files kept from the last statement serve when they are the ones
    // this statement names, in the folder the connection has now.
    bool reused = false;
    if (!d.attached.empty() && conn_ && conn_->Connected()) {
      const QString folder = conn_->Folder();
      QStringList files;
      if (folder == d.resolvedFolder && d.parsed.tables == d.resolvedTables) {
        files = d.resolvedFiles;
      } else {
        for (const QString& table : d.parsed.tables) {
          const QString file = ResolveTableFile(folder, table);
          if (!files.contains(file)) files << file;
        }
      }
      reused = !files.contains(QString()) && d.ReuseAttached(files);
    }
    if (!reused) attachAfresh();
    try {
      if (reused && d.kept && d.keptVersion == d.parsedVersion) {
        d.stmt = std::move(d.kept);
      } else {
        d.columnsKnown = false;
        d.stmt = Statement(d.db.get(), d.parsed.sql, d.ctx);
      }
      d.kept = Statement();
    } catch (const EADSDatabaseError&) {
      // Kept files may read differently now (another program changed them):
      // the statement gets a fresh attach before its error counts.
      if (!reused) throw;
      attachAfresh();
      d.columnsKnown = false;
      d.stmt = Statement(d.db.get(), d.parsed.sql, d.ctx);
    }
    // Another connection's commit shows in the files' data version; this one's does not.
    if (!sqlite3_stmt_readonly(d.stmt.get())) ++d.generation;
    for (int i = 0; i < int(params_.size()); ++i) d.stmt.Bind(i + 1, params_[i]->value_);
  } catch (...) {
    d.LetGoOfFiles();
    throw;
  }
}

std::optional<std::pair<qint64, qint64>> TAdsQuery::KeptFilesVersion() {
  Impl& d = *d_;
  if (Active() || !d.db.IsOpen() || d.attached.empty() || !conn_ || conn_->Folder() != d.resolvedFolder) return {};
  qint64 version = 0;
  for (auto& a : d.attached) {
    if (!(IdentityOf(a.encodedPath) == a.identity) || !TableFileHeld(a.identity)) return {};
    try {
      if (!a.dataVersion)
        a.dataVersion = Statement(d.db.get(), QStringLiteral("PRAGMA %1.data_version").arg(QuoteIdent(a.schema)), d.ctx);
      const bool row = a.dataVersion.Step();
      const qint64 v = row ? a.dataVersion.Column(0).toLongLong() : 0;
      a.dataVersion.Reset();
      if (!row) return {};
      version = version * 1000003 + v;
    } catch (const EADSDatabaseError&) {
      a.dataVersion = Statement();
      return {};
    }
  }
  return std::make_pair(d.generation, version);
}

void TAdsQuery::ExecSQLBatch(const QStringList& statements, const QVariantMap& params) {
  if (Active()) Close();
  Impl& d = *d_;
  d.ctx = Describe();
  d.LetGoOfFiles();
  // Statements share a handle while its attached files suffice; one handle
  // holds few files, so a batch over many tables runs on several, each in a
  // transaction, committed together at the end or rolled back together.
  struct Handle {
    Database db;
    std::vector<Attached> attached;
    bool inTransaction = false;
  };
  std::vector<std::unique_ptr<Handle>> handles;
  const auto cleanUp = [&] {
    for (auto& h : handles) {
      if (h->inTransaction) {
        try {
          h->db.Exec(QStringLiteral("ROLLBACK"), d.ctx);
        } catch (...) {
          h->db.Close();   // closing a handle rolls its transaction back
        }
      }
      DetachAll(h->db, h->attached, d.ctx);
    }
    handles.clear();
  };
  rowsAffected_ = 0;
  try {
    std::vector<std::pair<Handle*, RewrittenSql>> work;
    for (const QString& text : statements) {
      RewrittenSql r = RewriteSql(text);
      QStringList files;
      for (const QString& t : r.tables) files << ResolveTableFile(conn_ ? conn_->Folder() : QString(), t);
      Handle* target = nullptr;
      for (auto& h : handles) {
        int missing = 0;
        for (const QString& f : files)
          missing += std::none_of(h->attached.begin(), h->attached.end(), [&](const Attached& a) { return a.path == f; });
        if (int(h->attached.size()) + missing <= kMaxAttached) {
          target = h.get();
          break;
        }
      }
      if (!target) {
        handles.push_back(std::make_unique<Handle>());
        target = handles.back().get();
      }
      AttachTo(target->db, target->attached, r.tables);
      work.emplace_back(target, std::move(r));
    }
    for (auto& [h, r] : work) {
      if (!h->inTransaction) {
        // Every table of the handle is taken for writing before the first
        // write; a table another program holds past the busy time-out is named.
        QStringList files;
        for (const Attached& a : h->attached) files << a.path;
        h->db.Exec(QStringLiteral("BEGIN IMMEDIATE"),
                   (files.size() == 1 ? QStringLiteral("Table ") : QStringLiteral("Tables ")) + files.join(QStringLiteral(", ")));
        h->inTransaction = true;
      }
      Statement st(h->db.get(), r.sql, d.ctx);
      for (int i = 0; i < r.paramNames.size(); ++i) {
        QVariant value;
        for (auto it = params.constBegin(); it != params.constEnd(); ++it)
          if (it.key().compare(r.paramNames[i], Qt::CaseInsensitive) == 0) value = it.value();
        st.Bind(i + 1, value);
      }
      while (st.Step()) {
      }
      rowsAffected_ += sqlite3_changes(h->db.get());
    }
    for (auto& h : handles) {
      h->db.Exec(QStringLiteral("COMMIT"), d.ctx);
      h->inTransaction = false;
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

void TAdsQuery::ExecSQL() {
  if (Active()) Close();
  Prepare();
  Impl& d = *d_;
  try {
    while (d.stmt.Step()) {
    }
    rowsAffected_ = sqlite3_changes(d.db.get());
  } catch (...) {
    d.LetGoOfFiles();   // the next statement attaches afresh
    throw;
  }
  Release();
}

void TAdsQuery::ReadRows(const std::function<void(const Statement&)>& row) {
  if (Active()) Close();
  SyncParams();
  if (!d_->parsed.isSelect) Fail(QStringLiteral("does not return rows; use ExecSQL"), kErrBadSql);
  Prepare();
  Impl& d = *d_;
  try {
    while (d.stmt.Step()) row(d.stmt);
  } catch (...) {
    d.LetGoOfFiles();   // the next statement attaches afresh
    throw;
  }
  Release();
}

void TAdsQuery::OpenCursor() {
  SyncParams();
  if (!d_->parsed.isSelect) Fail(QStringLiteral("does not return rows; use ExecSQL"), kErrBadSql);
  Prepare();
}

void TAdsQuery::ReadStructure(std::vector<FieldDef>& defs) {
  Impl& d = *d_;
  sqlite3_stmt* st = d.stmt.get();
  const int n = sqlite3_column_count(st);
  // A kept statement run again has the columns it had.
  if (d.columnsKnown && int(d.columns.size()) == n) {
    defs = d.columns;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const char* decl = sqlite3_column_decltype(st, i);
    FieldDef f{QString::fromUtf8(sqlite3_column_name(st, i)), ftUnknown, 0};
    if (decl) {
      const QString up = QString::fromUtf8(decl).toUpper();
      if (up.startsWith(QLatin1String("CHAR"))) {
        f.type = ftString;
        f.size = up.mid(up.indexOf(QLatin1Char('(')) + 1).chopped(1).toInt();
      } else if (up.startsWith(QLatin1String("INTEGER"))) f.type = ftInteger;
      else if (up == QLatin1String("SHORTINT")) f.type = ftSmallint;
      else if (up == QLatin1String("LOGICAL")) f.type = ftBoolean;
      else if (up == QLatin1String("DOUBLE")) f.type = ftFloat;
      else if (up == QLatin1String("DATE")) f.type = ftDate;
      else if (up == QLatin1String("TIME")) f.type = ftTime;
      else if (up == QLatin1String("TIMESTAMP")) f.type = ftDateTime;
      else if (up.contains(QLatin1String("BLOB"))) f.type = ftBlob;
      else if (up.contains(QLatin1String("TEXT"))) f.type = ftMemo;
    }
    defs.push_back(f);   // ftUnknown: typed by the first value in LoadRecords
  }
  d.columns = defs;
  d.columnsKnown = true;
}

void TAdsQuery::LoadRecords(std::vector<Record>& rows) {
  Impl& d = *d_;
  if (!d.stmt) {   // Refresh: run the statement again
    Prepare();
  }
  Statement& st = d.stmt;
  auto& fields = FieldList();
  const int n = st.ColumnCount();
  std::vector<int> timeColumns;   // a time stored as text reads as a time
  for (int i = 0; i < n && i < int(fields.size()); ++i) {
    const TFieldType t = fields[i]->DataType();
    if (t == ftDate || t == ftTime || t == ftDateTime) timeColumns.push_back(i);
  }
  // Expression columns take the type of their first value.
  std::vector<int> untyped;
  for (int i = 0; i < n && i < int(fields.size()); ++i)
    if (fields[i]->DataType() == ftUnknown) untyped.push_back(i);
  qint64 key = 0;
  try {
    while (st.Step()) {
      Record r(RowMemory());
      r.key = ++key;
      r.values.reserve(size_t(n));
      for (int i = 0; i < n; ++i) r.values.push_back(st.Column(i));
      for (auto it = untyped.begin(); it != untyped.end();) {
        const QVariant& v = r.values[size_t(*it)];
        if (!v.isValid()) {
          ++it;
          continue;
        }
        const TFieldType t = v.typeId() == QMetaType::LongLong ? ftLargeint
                             : v.typeId() == QMetaType::Double ? ftFloat
                             : v.typeId() == QMetaType::QByteArray ? ftBlob : ftMemo;
        SetFieldType(fields[size_t(*it)].get(), t);
        it = untyped.erase(it);
      }
      for (int i : timeColumns)
        if (r.values[size_t(i)].typeId() == QMetaType::QString)
          r.values[size_t(i)] = StoredTimeValue(r.values[size_t(i)].toString(), fields[size_t(i)]->DataType());
      rows.push_back(std::move(r));
    }
  } catch (...) {
    d.LetGoOfFiles();   // the next statement attaches afresh
    throw;
  }
  // Rows are in memory: the files' locks are let go at once; the files stay
  // attached while the query is open, for its next statements.
  d.EndStatement(true);
}

void TAdsQuery::CloseCursor() { Release(); }
