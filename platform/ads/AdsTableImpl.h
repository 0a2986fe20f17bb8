#pragma once
// Internal: the state of an open table, shared by AdsTable.cpp (cursor and
// records) and AdsTableEngine.cpp (encryption, indexes, packing, creation).
#include "platform/ads/AdsSettings.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/HeldFiles.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include <cstring>
#include <map>
#include <memory_resource>
#include <vector>

namespace velm::ads {

extern const QString kIndexPrefix;   // stored index names are prefix + tag
bool ValidName(const QString& n);
TFieldType TypeFromDecl(const QString& decl, bool primaryKey, int* size);
// Declared SQL type of an engine type name ("Char" needs the size); empty when unknown.
QString DeclForType(const QString& typeName, int size, TFieldType* type);
void SetConnectionPragmas(Database& db, const QString& ctx);

}  // namespace velm::ads

struct TAdsTable::Impl {
  using Database = velm::ads::Database;
  using FileLock = velm::ads::FileLock;
  using FileKind = velm::ads::FileKind;
  using Statement = velm::ads::Statement;
  Database db;
  FileLock lock;
  velm::ads::FileIdentity held;   // the file this open holds (HeldFiles.h)
  bool heldExclusive = false;
  FileKind kind = FileKind::Missing;
  bool keyed = false;          // the handle reads the file (plain, or keyed)
  bool unread = false;         // the handle has read nothing of the file: a key may go on it
  QByteArray key;              // key of AdsEnableEncryption
  QByteArray preparedKey;      // the key a prepared handle was read with (PreparedTables.h)
  QString inner;               // table name inside the file
  QString orderBy;             // current ORDER BY text
  std::vector<QString> columns;    // data field names, stored form
  std::vector<TFieldType> types;
  int autoIncField = -1;
  Statement insertStmt, deleteStmt, rereadStmt;
  std::map<std::vector<bool>, Statement> updateStmts;
  std::map<int, Statement> blobStmts;
  QString ctx;

  void Hold(const QString& path, bool exclusive) {
    LetGo();
    held = velm::ads::IdentityOf(path);
    heldExclusive = exclusive;
    velm::ads::HoldTableFile(held, exclusive);
  }
  // Before the handle closes, so queries detach first and the engine's last
  // close still removes the journal.
  void LetGo() {
    velm::ads::ReleaseTableFile(held, heldExclusive);
    held = {};
    heldExclusive = false;
  }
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
      const QString c = velm::ads::QuoteIdent(columns[i]);
      cols << (types[i] == ftBlob ? c + QStringLiteral(" IS NOT NULL") : c);
    }
    return cols.join(QStringLiteral(", "));
  }
  // Appends the column's value to `out`, made in place (a table read makes
  // hundreds of thousands of them). With `keepText` (a row of a block, its
  // values `out`, room for every text column in its pending list) a text
  // stays its bytes, copied into the block, until the row is realized.
  template <class Values>
  void AppendColumn(const Statement& st, int col, int field, Values& out,
                    TAdsTable::Record* keepText = nullptr) const {
    // One look-up of the column; its value is then read directly.
    sqlite3_value* v = sqlite3_column_value(st.get(), col);
    const int stored = sqlite3_value_type(v);
    if (stored == SQLITE_NULL) {
      out.emplace_back();
      return;
    }
    switch (types[field]) {
      case ftBlob:   // present (read when asked for) or NULL
        if (sqlite3_value_int(v)) out.emplace_back(true);
        else out.emplace_back();
        return;
      case ftString: {   // fixed-length text reads without trailing blanks, however it was written
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        int end = sqlite3_value_bytes(v);
        while (end > 0 && p[end - 1] == ' ') --end;
        AppendText(p, end, out, keepText);
        return;
      }
      case ftMemo: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        AppendText(p, sqlite3_value_bytes(v), out, keepText);
        return;
      }
      case ftFloat: out.emplace_back(sqlite3_value_double(v)); return;
      case ftDate: case ftTime: case ftDateTime:   // a time stored as text reads as that time
        if (stored == SQLITE_TEXT) out.emplace_back(velm::ads::StoredTimeValue(st.Text(col), types[field]));
        else out.emplace_back(sqlite3_value_double(v));
        return;
      case ftSmallint: case ftInteger: case ftAutoInc: case ftBoolean: case ftLargeint:
        if (stored == SQLITE_INTEGER) out.emplace_back(qint64(sqlite3_value_int64(v)));
        else out.emplace_back(st.Column(col));
        return;
      default: out.emplace_back(st.Column(col)); return;
    }
  }
  template <class Values>
  static void AppendText(const char* p, int size, Values& out, TAdsTable::Record* keepText) {
    if (!keepText || size == 0) {
      out.emplace_back(QString::fromUtf8(p, size));
      return;
    }
    auto* kept = static_cast<char*>(keepText->values.get_allocator().resource()->allocate(size_t(size), 1));
    std::memcpy(kept, p, size_t(size));
    keepText->pending[keepText->pendingCount++] = {int(out.size()), size, kept};
    out.emplace_back();
  }
  QVariant ReadColumn(const Statement& st, int col, int field) const {
    std::vector<QVariant> one;
    one.reserve(1);
    AppendColumn(st, col, field, one);
    return std::move(one.front());
  }
};

