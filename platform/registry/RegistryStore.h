#pragma once
// The SQLite side of TRegistry: one connection to one store file, its cached
// statements, schema set-up and recovery from a damaged file. Internal to
// platform/registry.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

namespace velm {

// Type codes as stored in the values table.
enum class RegValueType : int { String = 1, Integer = 2, Binary = 3 };

struct RegKeyRow {
  std::int64_t id = 0;
  QString path;  // display path, no leading backslash
};

struct RegValueRow {
  RegValueType type = RegValueType::String;
  QString text;
  std::int64_t integer = 0;
  QByteArray bytes;
};

class RegistryStore {
 public:
  // This thread's connection to the file, opened (and checked) on first use
  // and reused afterwards; reopened when the file was replaced or found
  // damaged. Throws ERegistryException when the file cannot be opened.
  static std::shared_ptr<RegistryStore> ForThread(const QString& file);
  static void ReleaseThreadConnections();

  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Row id of a root (roots are stored as keys with an empty path).
  static std::int64_t RootId(int root) { return root + 1; }

  std::optional<RegKeyRow> FindKey(int root, const QString& path);
  RegKeyRow CreateKeyPath(int root, const QString& path);  // creates missing parents too
  bool DeleteKeyTree(int root, const QString& path);
  QStringList KeyNames(std::int64_t keyId);

  std::optional<RegValueRow> ReadValue(std::int64_t keyId, const QString& name);
  void WriteValue(std::int64_t keyId, const QString& name, const RegValueRow& value);
  bool DeleteValue(std::int64_t keyId, const QString& name);
  QStringList ValueNames(std::int64_t keyId);

  const QString& File() const { return file_; }
  // A connection serves the thread that opened it only.
  bool OwnedByThisThread() const { return owner_ == std::this_thread::get_id(); }

 private:
  enum Sql {
    kFindKey,
    kInsertKey,
    kDeleteTree,
    kKeyNames,
    kReadValue,
    kUpdateValue,
    kInsertValue,
    kDeleteValue,
    kValueNames,
    kBegin,
    kCommit,
    kRollback,
    kSqlCount
  };

  explicit RegistryStore(const QString& file);
  void Open();
  bool Prepare(QString* problem);  // false: the file is damaged or not ours
  void Close();
  sqlite3_stmt* Stmt(Sql which);
  void Run(Sql which);  // a statement without result rows
  [[noreturn]] void Fail(int rc, const char* what);
  bool StillCurrent() const;  // the file on disk is the one opened, and not damaged
  std::int64_t NextCreationTime();  // a new value's place in its key's listing

  QString file_;
  std::thread::id owner_ = std::this_thread::get_id();
  sqlite3* db_ = nullptr;
  std::array<sqlite3_stmt*, kSqlCount> stmts_{};
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool damaged_ = false;
  std::int64_t lastCreated_ = 0;
  bool lastWriteInserted_ = false;  // which statement served the last write
};

}  // namespace velm
