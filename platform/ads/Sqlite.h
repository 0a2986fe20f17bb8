#pragma once
// Internal: thin RAII wrappers over SQLCipher's C API used by the table layer.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <sqlcipher/sqlite3.h>
#include <utility>

namespace velm::ads {

// Throws EADSDatabaseError with `what` + the engine's message, code kept.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc, const QString& what);

// How long a handle waits for another program's lock before it fails, set
// on each handle as it opens. VELMORANT_BUSY_TIMEOUT_MS in the environment
// sets it for a program a test starts; SetBusyTimeoutMs for the handles a
// test's own process opens from then on (a negative value: the default).
inline constexpr int kBusyTimeoutMs = 15000;
int BusyTimeoutMs();
void SetBusyTimeoutMs(int ms);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, const QString& sql, const QString& context);
  Statement(Statement&& o) noexcept : db_(o.db_), st_(o.st_) { o.st_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  void Bind(int index, const QVariant& v);   // 1-based
  bool Step();                                // true = a row is there
  void Reset();
  int ColumnCount() const { return sqlite3_column_count(st_); }
  QVariant Column(int i) const;               // by storage class
  qint64 Int64(int i) const { return sqlite3_column_int64(st_, i); }
  QString Text(int i) const;
  bool IsNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
  void SetContext(const QString& c) { context_ = c; }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
  QString context_;
};

class Database {
 public:
  Database() = default;
  ~Database() { Close(); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  Database(Database&& o) noexcept { *this = std::move(o); }
  Database& operator=(Database&& o) noexcept;   // closes what this held

  // Opens (never creates unless `create`) with a busy time-out.
  void Open(const QString& path, bool create, const QString& context);
  // Opens for reading only and never writes the file or its journal (a
  // read-only handle never checkpoints). A file without a journal beside it is opened as
  // immutable (no locks, no index file made).
  void OpenReadOnly(const QString& path, const QString& context);
  void Close();
  sqlite3* get() const { return db_; }
  bool IsOpen() const { return db_ != nullptr; }
  void Exec(const QString& sql, const QString& context);
  // Applies a raw key "x'…'"; returns false when the file does not read with it.
  bool KeyAndVerify(const QByteArray& rawKey);
  bool Verify();   // reads the schema: false when the file is not a database
  // Whether the file starts as a plain (unencrypted) database does, read
  // through the engine's own file handle: the engine reads nothing of it for
  // this, so a key may still go on the handle afterwards.
  bool HeaderIsPlain();
  void SetContext(const QString& c) { context_ = c; }

 private:
  sqlite3* db_ = nullptr;
  QString context_;
  QString madeIndexFile_;  // the journal's index file a read-only open made, removed on close
};

QString QuoteIdent(const QString& name);   // "name" with inner quotes doubled

}  // namespace velm::ads
