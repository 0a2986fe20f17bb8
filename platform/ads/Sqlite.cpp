#include "platform/ads/Sqlite.h"
#include "platform/ads/AdsError.h"
#include "platform/ads/DayNumber.h"
#include "platform/core/Guard.h"
#include "platform/core/WaitIndication.h"
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <thread>

namespace velm::ads {

namespace {
int busyTimeoutSet = -1;

// Set while a wait for a lock paints the windows: a paint that would read a
// table meanwhile is refused rather than run inside the waiting engine.
thread_local bool paintingInLockWait = false;

void RefuseInLockWait(const QString& context) {
  if (paintingInLockWait)
    throw EADSDatabaseError(context + QStringLiteral(": the table waits for another program's lock"), SQLITE_BUSY);
}

// Waits for another program's lock in the steps the engine's own time-out
// takes, for at most the handle's time-out (its argument), and shows the
// wait once it is more than a moment.
int WaitForLock(void* timeoutMs, int count) {
  static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kLast = int(std::size(kSteps)) - 1;
  const int limit = int(reinterpret_cast<intptr_t>(timeoutMs));
  int waited = 0;
  for (int i = 0; i < std::min(count, kLast); ++i) waited += kSteps[i];
  if (count > kLast) waited += (count - kLast) * kSteps[kLast];
  if (waited >= limit) return 0;
  if (waited >= 50 && !paintingInLockWait) {
    paintingInLockWait = true;
    try {
      velm::ShowWaitUntilIdle();
    } catch (...) {  // nothing may leave through the engine's frames: the log says what was stopped
      velm::GuardCaught(__LINE__, ": TAdsConnection:: Exception:\n");
    }
    paintingInLockWait = false;
  }
  const int step = std::min(kSteps[std::min(count, kLast)], limit - waited);
  std::this_thread::sleep_for(std::chrono::milliseconds(step));
  return 1;
}

void SetLockWait(sqlite3* db) {
  sqlite3_busy_handler(db, WaitForLock, reinterpret_cast<void*>(intptr_t(BusyTimeoutMs())));
}
}  // namespace

int BusyTimeoutMs() {
  static const int fromEnvironment = [] {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VELMORANT_BUSY_TIMEOUT_MS", &ok);
    return ok && ms >= 0 ? ms : kBusyTimeoutMs;
  }();
  return busyTimeoutSet >= 0 ? busyTimeoutSet : fromEnvironment;
}

void SetBusyTimeoutMs(int ms) { busyTimeoutSet = ms; }

void ThrowSqlite(sqlite3* db, int rc, const QString& what) {
  QString msg = what;
  if (db) msg += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db));
  else msg += QStringLiteral(": ") + QString::fromUtf8(sqlite3_errstr(rc));
  throw EADSDatabaseError(msg, rc);
}

Statement::Statement(sqlite3* db, const QString& sql, const QString& context)
    : db_(db), context_(context) {
  RefuseInLockWait(context);
  const QByteArray utf8 = sql.toUtf8();
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, utf8.constData(), utf8.size(), &st_, &tail);
  if (rc != SQLITE_OK) ThrowSqlite(db, rc, context);
  if (tail && QByteArray(tail).trimmed().size() > 0 && QByteArray(tail).trimmed() != ";") {
    sqlite3_finalize(st_);
    st_ = nullptr;
    throw EADSDatabaseError(context + QStringLiteral(": only one SQL statement may be run at a time"),
                            kErrBadSql);
  }
}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (st_) sqlite3_finalize(st_);
    db_ = o.db_;
    st_ = o.st_;
    context_ = o.context_;
    o.st_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (st_) sqlite3_finalize(st_);
}

void Statement::Bind(int index, const QVariant& v) {
  int rc = SQLITE_OK;
  if (!v.isValid() || v.isNull()) {
    rc = sqlite3_bind_null(st_, index);
  } else {
    switch (v.typeId()) {
      case QMetaType::Bool:
        rc = sqlite3_bind_int(st_, index, v.toBool() ? 1 : 0);
        break;
      case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
      case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
      case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char:
      case QMetaType::UChar: case QMetaType::SChar:
        rc = sqlite3_bind_int64(st_, index, v.toLongLong());
        break;
      case QMetaType::Double: case QMetaType::Float:
        rc = sqlite3_bind_double(st_, index, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        rc = sqlite3_bind_blob64(st_, index, b.constData(), b.size(), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QDateTime: {
        rc = sqlite3_bind_double(st_, index, ToDayNumber(v.toDateTime()));
        break;
      }
      case QMetaType::QDate: {
        rc = sqlite3_bind_double(st_, index, ToDayNumber(v.toDate()));
        break;
      }
      default: {
        const QByteArray s = v.toString().toUtf8();
        rc = sqlite3_bind_text64(st_, index, s.constData(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }
  if (rc != SQLITE_OK) ThrowSqlite(db_, rc, context_);
}

bool Statement::Step() {
  RefuseInLockWait(context_);
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(st_);
  ThrowSqlite(db_, rc, context_);
}

void Statement::Reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

QString Statement::Text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(st_, i)) : QString();
}

QVariant Statement::Column(int i) const {
  // One look-up of the column; its value is then read directly.
  sqlite3_value* v = sqlite3_column_value(st_, i);
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
      return QVariant(QString::fromUtf8(p, sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_value_bytes(v)));
    }
    default: return QVariant();
  }
}

void Database::Open(const QString& path, bool create, const QString& context) {
  Close();
  context_ = context;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    QString msg = context + QStringLiteral(": ") +
                  QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_close(db_);
    db_ = nullptr;
    throw EADSDatabaseError(msg, rc);
  }
  // Two programs share the tables: wait for a lock rather than fail at once.
  SetLockWait(db_);
  sqlite3_extended_result_codes(db_, 0);
}

void Database::OpenReadOnly(const QString& path, const QString& context) {
  Close();
  context_ = context;
  // The URI form carries the immutable flag; its path is escaped so that no
  // character of the file name reads as a URI part.
  const bool journal = QFile::exists(path + QStringLiteral("-wal"));
  // Reading the journal needs its index file; one made here goes again on close.
  const QString index = path + QStringLiteral("-shm");
  if (journal && !QFile::exists(index)) madeIndexFile_ = index;
  QByteArray uri = "file:" + QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath(), "/");
  uri += journal ? "?mode=ro" : "?mode=ro&immutable=1";
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // A read-only handle never checkpoints its journal into the file.
  const int rc = sqlite3_open_v2(uri.constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    QString msg = context + QStringLiteral(": ") +
                  QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    Close();
    throw EADSDatabaseError(msg, rc);
  }
  SetLockWait(db_);
  sqlite3_extended_result_codes(db_, 0);
}

Database& Database::operator=(Database&& o) noexcept {
  if (this == &o) return *this;
  Close();
  db_ = o.db_;
  o.db_ = nullptr;
  context_ = std::move(o.context_);
  madeIndexFile_ = std::move(o.madeIndexFile_);
  o.madeIndexFile_.clear();
  return *this;
}

void Database::Close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  if (!madeIndexFile_.isEmpty()) {
    QFile::remove(madeIndexFile_);
    madeIndexFile_.clear();
  }
}

void Database::Exec(const QString& sql, const QString& context) {
  RefuseInLockWait(context);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    QString msg = context + QStringLiteral(": ") + QString::fromUtf8(err ? err : sqlite3_errstr(rc));
    sqlite3_free(err);
    throw EADSDatabaseError(msg, rc);
  }
}

bool Database::KeyAndVerify(const QByteArray& rawKey) {
  if (sqlite3_key(db_, rawKey.constData(), rawKey.size()) != SQLITE_OK) return false;
  return Verify();
}

namespace {

// The codes of a file whose header or pages do not read: a wrong key, or
// no database at all.
bool FileDoesNotRead(int rc) {
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT || rc == SQLITE_EMPTY;
}

}  // namespace

bool Database::Verify() {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  sqlite3_finalize(st);
  if (rc == SQLITE_ROW) return true;
  if (FileDoesNotRead(rc)) return false;
  // A lock, a full disk or an I/O fault says nothing about the file's key or
  // its pages: reported as such, it never passes for a damaged table. (The
  // connection keeps the step's message past the finalize.)
  ThrowSqlite(db_, rc, context_);
}

bool Database::HeaderIsPlain() {
  static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
    return false;
  char head[sizeof kMagic] = {};
  return file->pMethods->xRead(file, head, int(sizeof head), 0) == SQLITE_OK && memcmp(head, kMagic, sizeof head) == 0;
}

QString QuoteIdent(const QString& name) {
  QString s = name;
  s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + s + QLatin1Char('"');
}

}  // namespace velm::ads
