#include "platform/registry/RegistryStore.h"

#include "platform/registry/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace velm {
namespace {

// Marks the file as ours ("VREG"), so a foreign SQLite file is not mistaken
// for a store.
constexpr int kApplicationId = 0x56524547;
// 2: the values are one table ordered by its key (a new value writes one
// page, not a row and an index entry); their creation order is a column.
constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 10000;
constexpr std::size_t kMaxCachedConnections = 8;

const char* const kSqlText[] = {
    // kFindKey
    "SELECT id, path FROM keys WHERE root=?1 AND path_lc=?2",
    // kInsertKey
    "INSERT INTO keys(root, parent, name, path, path_lc) VALUES(?1, ?2, ?3, ?4, ?5)",
    // kDeleteTree: the key and every key whose path starts with "<path>\"
    // (']' is the character after '\', so the range holds exactly those).
    "DELETE FROM keys WHERE root=?1 AND (path_lc=?2 OR (path_lc>=?3 AND path_lc<?4))",
    // kKeyNames
    "SELECT name FROM keys WHERE parent=?1 ORDER BY path_lc",
    // kReadValue
    "SELECT type, data FROM reg_values WHERE key_id=?1 AND name_lc=?2",
    // kUpdateValue, kInsertValue: an overwrite updates the row in place,
    // keeping its place in the listing and its name's case; a new value is
    // inserted, and an insert that meets the name already there changes nothing.
    "UPDATE reg_values SET type=?3, data=?4 WHERE key_id=?1 AND name_lc=?2",
    "INSERT OR IGNORE INTO reg_values(key_id, name_lc, type, data, name, created) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    // kDeleteValue
    "DELETE FROM reg_values WHERE key_id=?1 AND name_lc=?2",
    // kValueNames
    "SELECT CASE name WHEN '' THEN name_lc ELSE name END FROM reg_values WHERE key_id=?1 ORDER BY created, name_lc",
    // kBegin, kCommit, kRollback
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
};
static_assert(std::size(kSqlText) == 12);

// A value's place in its key's listing: when it was created, in nanoseconds
// since the epoch (values of the first format keep their row numbers, which
// come before any of these). A name written as it is in lower case is stored
// empty (it is name_lc then), which keeps rows short.
const char kValuesTable[] =
    "CREATE TABLE %1("
    " key_id INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name_lc TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data,"
    " created INTEGER NOT NULL,"
    " PRIMARY KEY(key_id, name_lc)) WITHOUT ROWID;";

const char kKeysSchema[] =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY, root INTEGER NOT NULL, parent INTEGER,"
    " name TEXT NOT NULL, path TEXT NOT NULL, path_lc TEXT NOT NULL,"
    " UNIQUE(root, path_lc));"
    "CREATE INDEX keys_parent ON keys(parent);"
    "INSERT INTO keys(id, root, parent, name, path, path_lc) VALUES"
    " (1, 0, NULL, '', '', ''), (2, 1, NULL, '', '', ''), (3, 2, NULL, '', '', '');";

// The first format's values, moved into the table of the second.
const char kMigrateFrom1[] =
    "INSERT INTO reg_values_2(key_id, name_lc, name, type, data, created)"
    " SELECT key_id, name_lc, name, type, data, id FROM reg_values WHERE key_id IN (SELECT id FROM keys);"
    "DROP TABLE reg_values;"
    "ALTER TABLE reg_values_2 RENAME TO reg_values;";

bool IsDamage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Resets a statement when the call using it ends, however it ends.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() { sqlite3_reset(s_); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

// Bound texts must outlive the step: callers keep the QByteArray alive.
void BindText(sqlite3_stmt* s, int index, const QByteArray& utf8) {
  sqlite3_bind_text(s, index, utf8.constData(), utf8.size(), SQLITE_STATIC);
}

QString ColumnText(sqlite3_stmt* s, int col) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
  return QString::fromUtf8(text, sqlite3_column_bytes(s, col));
}

// Holds an exclusive lock on "<store>.lock" while a process opens, checks or
// recovers the store, so two processes never both move a file aside.
class OpenLock {
 public:
  explicit OpenLock(const QString& storeFile) {
    fd_ = ::open(QFile::encodeName(storeFile + QStringLiteral(".lock")).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;  // still usable without the lock; SQLite's own locks remain
    for (int waited = 0; waited < kBusyTimeoutMs; waited += 10) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      ::usleep(10 * 1000);
    }
    qWarning("Registry store %s: could not lock it for opening; opening anyway",
             qUtf8Printable(storeFile));
  }
  ~OpenLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_ = -1;
};

bool StatFile(const QString& file, dev_t* dev, ino_t* ino) {
  struct stat st {};
  if (::stat(QFile::encodeName(file).constData(), &st) != 0) return false;
  *dev = st.st_dev;
  *ino = st.st_ino;
  return true;
}

// Moves the store and its journal aside under one new name, keeping them for
// inspection; SQLite would find "<aside>-wal" beside "<aside>".
QString MoveAside(const QString& file) {
  const QString aside = file + QStringLiteral(".damaged-") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  QFile::rename(file, aside);
  if (QFile::exists(file + QStringLiteral("-wal")))
    QFile::rename(file + QStringLiteral("-wal"), aside + QStringLiteral("-wal"));
  QFile::remove(file + QStringLiteral("-shm"));
  return aside;
}

std::mutex gMovedAsideMutex;
QList<MovedAsideStore> gMovedAside;

struct ThreadCache {
  std::vector<std::pair<QString, std::shared_ptr<RegistryStore>>> entries;
};
thread_local ThreadCache tCache;

}  // namespace

QList<MovedAsideStore> TakeMovedAsideStores() {
  std::lock_guard<std::mutex> guard(gMovedAsideMutex);
  return std::exchange(gMovedAside, {});
}

std::shared_ptr<RegistryStore> RegistryStore::ForThread(const QString& file) {
  const QString path = QFileInfo(file).absoluteFilePath();
  auto& entries = tCache.entries;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first != path) continue;
    if (it->second->StillCurrent()) return it->second;
    entries.erase(it);  // replaced on disk or found damaged: open afresh
    break;
  }
  if (entries.size() >= kMaxCachedConnections) {
    std::erase_if(entries, [](const auto& e) { return e.second.use_count() == 1; });
  }
  std::shared_ptr<RegistryStore> store(new RegistryStore(path));
  store->Open();
  entries.emplace_back(path, store);
  return store;
}

void RegistryStore::ReleaseThreadConnections() {
  std::erase_if(tCache.entries, [](const auto& e) { return e.second.use_count() == 1; });
}

RegistryStore::RegistryStore(const QString& file) : file_(file) {}

RegistryStore::~RegistryStore() { Close(); }

void RegistryStore::Close() {
  for (auto& s : stmts_) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void RegistryStore::Open() {
  QDir().mkpath(QFileInfo(file_).absolutePath());
  OpenLock lock(file_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The store holds session data: readable by this user only. SQLite gives
    // its journal files the same rights as the store file.
    const int fd = ::open(QFile::encodeName(file_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    const int rc = sqlite3_open_v2(QFile::encodeName(file_).constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) Fail(rc, "cannot open");
    StatFile(file_, &dev_, &ino_);
    QString problem;
    if (Prepare(&problem)) return;
    Close();
    if (attempt == 1) break;
    const QString aside = MoveAside(file_);
    {
      std::lock_guard<std::mutex> guard(gMovedAsideMutex);
      gMovedAside.append({file_, aside, problem});
    }
    qWarning("Registry store %s is damaged (%s); moved it aside to %s and started a fresh store",
             qUtf8Printable(file_), qUtf8Printable(problem), qUtf8Printable(aside));
  }
  throw ERegistryException(
      QStringLiteral("Registry store %1: a fresh store could not be started").arg(file_).toStdString());
}

bool RegistryStore::Prepare(QString* problem) {
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db_, 1);
  // Reads one integer result; damage comes back as a problem, other failures throw.
  auto single = [&](const char* sql, QString* text, std::int64_t* number) -> bool {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(s);
      if (rc == SQLITE_ROW) {
        if (text) *text = ColumnText(s, 0);
        if (number) *number = sqlite3_column_int64(s, 0);
        rc = SQLITE_OK;
      } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      }
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_OK) return true;
    if (IsDamage(rc)) {
      *problem = QString::fromUtf8(sqlite3_errstr(rc));
      return false;
    }
    Fail(rc, "cannot prepare");
  };

  QString text;
  if (!single("PRAGMA journal_mode=WAL", &text, nullptr)) return false;
  if (!single("PRAGMA synchronous=NORMAL", nullptr, nullptr)) return false;
  if (!single("PRAGMA foreign_keys=ON", nullptr, nullptr)) return false;
  if (!single("PRAGMA quick_check", &text, nullptr)) return false;
  if (text != QLatin1String("ok")) {
    *problem = QStringLiteral("integrity check: ") + text;
    return false;
  }

  std::int64_t appId = 0, version = 0, ourTables = 0, allTables = 0;
  auto readHeader = [&]() {
    return single("PRAGMA application_id", nullptr, &appId) &&
           single("PRAGMA user_version", nullptr, &version) &&
           single("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('keys','reg_values')",
                  nullptr, &ourTables) &&
           single("SELECT count(*) FROM sqlite_master", nullptr, &allTables);
  };
  if (!readHeader()) return false;

  const auto exec = [&](const QByteArray& sql, const char* what) {
    const int rc = sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc, what);
  };
  const QByteArray markVersion = QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion).toUtf8();
  const bool fresh = appId == 0 && allTables == 0;
  if (fresh || (appId == kApplicationId && version == 1 && ourTables == 2)) {
    // A new file gets the schema, a store of the first format its values
    // moved over; once, even with two processes starting.
    Run(kBegin);
    try {
      if (!readHeader()) {
        Run(kRollback);
        return false;
      }
      if (appId == 0 && allTables == 0) {
        exec(kKeysSchema, "cannot create the schema");
        exec(QString::fromLatin1(kValuesTable).arg(QStringLiteral("reg_values")).toUtf8(), "cannot create the schema");
        exec(QStringLiteral("PRAGMA application_id=%1").arg(kApplicationId).toUtf8() + "; " + markVersion,
             "cannot mark the store");
        appId = kApplicationId;
        version = kSchemaVersion;
        ourTables = 2;
      } else if (appId == kApplicationId && version == 1 && ourTables == 2) {
        exec(QString::fromLatin1(kValuesTable).arg(QStringLiteral("reg_values_2")).toUtf8(), "cannot convert the store");
        exec(kMigrateFrom1, "cannot convert the store");
        exec(markVersion, "cannot convert the store");
        version = kSchemaVersion;
      }
      Run(kCommit);
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  if (appId != kApplicationId) {
    *problem = QStringLiteral("not a registry store (application id %1)").arg(appId);
    return false;
  }
  if (version > kSchemaVersion) {
    // Written by a newer program: leave it alone rather than move it aside.
    throw ERegistryException(
        QStringLiteral("Registry store %1 has a newer format (%2) than this program reads (%3)")
            .arg(file_)
            .arg(version)
            .arg(kSchemaVersion)
            .toStdString());
  }
  if (ourTables != 2) {
    *problem = QStringLiteral("tables missing");
    return false;
  }
  return true;
}

bool RegistryStore::StillCurrent() const {
  if (damaged_ || !db_) return false;
  dev_t dev = 0;
  ino_t ino = 0;
  return StatFile(file_, &dev, &ino) && dev == dev_ && ino == ino_;
}

void RegistryStore::Fail(int rc, const char* what) {
  if (IsDamage(rc)) damaged_ = true;  // the next TRegistry reopens, checks and recovers
  const char* detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  throw ERegistryException(QStringLiteral("Registry store %1: %2 (%3)")
                               .arg(file_, QString::fromUtf8(what), QString::fromUtf8(detail))
                               .toStdString());
}

sqlite3_stmt* RegistryStore::Stmt(Sql which) {
  sqlite3_stmt*& s = stmts_[which];
  if (!s) {
    const int rc = sqlite3_prepare_v2(db_, kSqlText[which], -1, &s, nullptr);
    if (rc != SQLITE_OK) {
      s = nullptr;
      Fail(rc, "cannot prepare a statement");
    }
  }
  return s;
}

void RegistryStore::Run(Sql which) {
  Use s(Stmt(which));
  const int rc = sqlite3_step(*s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(rc, "statement failed");
}

std::optional<RegKeyRow> RegistryStore::FindKey(int root, const QString& path) {
  const QByteArray lc = path.toLower().toUtf8();
  Use s(Stmt(kFindKey));
  sqlite3_bind_int(*s, 1, root);
  BindText(*s, 2, lc);
  const int rc = sqlite3_step(*s);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail(rc, "cannot read a key");
  return RegKeyRow{sqlite3_column_int64(*s, 0), ColumnText(*s, 1)};
}

RegKeyRow RegistryStore::CreateKeyPath(int root, const QString& path) {
  Run(kBegin);
  try {
    RegKeyRow parent{RootId(root), QString()};
    for (const QString& part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
      const QString display = parent.path.isEmpty() ? part : parent.path + QLatin1Char('\\') + part;
      if (auto found = FindKey(root, display)) {
        parent = *found;
        continue;
      }
      const QByteArray name = part.toUtf8(), disp = display.toUtf8(), lc = display.toLower().toUtf8();
      Use s(Stmt(kInsertKey));
      sqlite3_bind_int(*s, 1, root);
      sqlite3_bind_int64(*s, 2, parent.id);
      BindText(*s, 3, name);
      BindText(*s, 4, disp);
      BindText(*s, 5, lc);
      const int rc = sqlite3_step(*s);
      if (rc != SQLITE_DONE) Fail(rc, "cannot create a key");
      parent = RegKeyRow{sqlite3_last_insert_rowid(db_), display};
    }
    Run(kCommit);
    return parent;
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

bool RegistryStore::DeleteKeyTree(int root, const QString& path) {
  if (path.isEmpty()) return false;  // a root itself is never deleted
  const QString lower = path.toLower();
  const QByteArray lc = lower.toUtf8(), from = (lower + QLatin1Char('\\')).toUtf8(),
                   to = (lower + QLatin1Char(']')).toUtf8();
  Use s(Stmt(kDeleteTree));
  sqlite3_bind_int(*s, 1, root);
  BindText(*s, 2, lc);
  BindText(*s, 3, from);
  BindText(*s, 4, to);
  const int rc = sqlite3_step(*s);
  if (rc != SQLITE_DONE) Fail(rc, "cannot delete a key");
  return sqlite3_changes(db_) > 0;
}

QStringList RegistryStore::KeyNames(std::int64_t keyId) {
  QStringList names;
  Use s(Stmt(kKeyNames));
  sqlite3_bind_int64(*s, 1, keyId);
  int rc;
  while ((rc = sqlite3_step(*s)) == SQLITE_ROW) names << ColumnText(*s, 0);
  if (rc != SQLITE_DONE) Fail(rc, "cannot list keys");
  return names;
}

std::optional<RegValueRow> RegistryStore::ReadValue(std::int64_t keyId, const QString& name) {
  const QByteArray lc = name.toLower().toUtf8();
  Use s(Stmt(kReadValue));
  sqlite3_bind_int64(*s, 1, keyId);
  BindText(*s, 2, lc);
  const int rc = sqlite3_step(*s);
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail(rc, "cannot read a value");
  RegValueRow row;
  switch (sqlite3_column_int(*s, 0)) {
    case int(RegValueType::String):
      row.type = RegValueType::String;
      row.text = ColumnText(*s, 1);
      break;
    case int(RegValueType::Integer):
      row.type = RegValueType::Integer;
      row.integer = sqlite3_column_int64(*s, 1);
      break;
    case int(RegValueType::Binary): {
      row.type = RegValueType::Binary;
      const void* blob = sqlite3_column_blob(*s, 1);
      row.bytes = QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(*s, 1));
      break;
    }
    default:
      Fail(SQLITE_CORRUPT, "a value has an unknown type");
  }
  return row;
}

std::int64_t RegistryStore::NextCreationTime() {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  lastCreated_ = std::max(now, lastCreated_ + 1);  // this connection's values stay in their order
  return lastCreated_;
}

void RegistryStore::WriteValue(std::int64_t keyId, const QString& name, const RegValueRow& value) {
  const QByteArray lc = name.toLower().toUtf8();
  const QByteArray text = value.type == RegValueType::String ? value.text.toUtf8() : QByteArray();
  auto bind = [&](sqlite3_stmt* s) {
    sqlite3_bind_int64(s, 1, keyId);
    BindText(s, 2, lc);
    sqlite3_bind_int(s, 3, int(value.type));
    switch (value.type) {
      case RegValueType::String:
        BindText(s, 4, text);
        break;
      case RegValueType::Integer:
        sqlite3_bind_int64(s, 4, value.integer);
        break;
      case RegValueType::Binary:
        // A null pointer would store NULL: an empty value needs a real one.
        sqlite3_bind_blob(s, 4, value.bytes.isEmpty() ? "" : value.bytes.constData(), value.bytes.size(),
                          SQLITE_STATIC);
        break;
    }
  };
  // Each statement is a transaction of its own: an update that found the
  // value, or an insert that found none, is the whole write. Another process
  // may insert or delete the value between the two; the loop then tries the
  // other statement again. The one that served the last write goes first
  // (a save overwrites, a new key gets new values).
  const QByteArray utf8Name = lc == name.toUtf8() ? QByteArray("") : name.toUtf8();
  auto update = [&] {
    Use s(Stmt(kUpdateValue));
    bind(*s);
    return sqlite3_step(*s);
  };
  auto insert = [&] {
    Use s(Stmt(kInsertValue));
    bind(*s);
    BindText(*s, 5, utf8Name);
    sqlite3_bind_int64(*s, 6, NextCreationTime());
    return sqlite3_step(*s);
  };
  bool inserting = lastWriteInserted_;
  for (int attempt = 0; attempt < 4; ++attempt, inserting = !inserting) {
    const int rc = inserting ? insert() : update();
    if (rc != SQLITE_DONE) {
      if (rc == SQLITE_CONSTRAINT_FOREIGNKEY)
        throw ERegistryException(
            QStringLiteral("Failed to set data for '%1': the key was deleted").arg(name).toStdString());
      Fail(rc, "cannot write a value");
    }
    if (sqlite3_changes(db_) > 0) {
      lastWriteInserted_ = inserting;
      return;
    }
  }
  Fail(SQLITE_BUSY, "cannot write a value: other writers keep changing it");
}

bool RegistryStore::DeleteValue(std::int64_t keyId, const QString& name) {
  const QByteArray lc = name.toLower().toUtf8();
  Use s(Stmt(kDeleteValue));
  sqlite3_bind_int64(*s, 1, keyId);
  BindText(*s, 2, lc);
  const int rc = sqlite3_step(*s);
  if (rc != SQLITE_DONE) Fail(rc, "cannot delete a value");
  return sqlite3_changes(db_) > 0;
}

QStringList RegistryStore::ValueNames(std::int64_t keyId) {
  QStringList names;
  Use s(Stmt(kValueNames));
  sqlite3_bind_int64(*s, 1, keyId);
  int rc;
  while ((rc = sqlite3_step(*s)) == SQLITE_ROW) names << ColumnText(*s, 0);
  if (rc != SQLITE_DONE) Fail(rc, "cannot list values");
  return names;
}

}  // namespace velm
