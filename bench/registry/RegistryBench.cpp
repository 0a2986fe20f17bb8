// Reading and writing 1,000 values through TRegistry, each against raw
// SQLite doing the same work (same library, journal and sync settings, one
// prepared statement, one transaction per write), in alternating rounds.
#include "bench/support/BenchPair.h"
#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kValues = 1000;
const QString kKey = QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\Settings");

QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

QStringList Names() {
  QStringList names;
  for (int i = 0; i < kValues; ++i) names << QStringLiteral("setting_value_%1").arg(i);
  return names;
}

std::vector<std::string> RawNames() {
  std::vector<std::string> names;
  for (const QString& n : Names()) names.push_back(n.toStdString());
  return names;
}

// The raw side: one table keyed by (key, name), as a lean hand-written store
// would have it (no row ids, no second index).
class RawStore {
 public:
  explicit RawStore(const char* name = "raw.sqlite") {
    const QByteArray file = Folder().filePath(QString::fromLatin1(name)).toUtf8();
    sqlite3_open_v2(file.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS kv(key_id INTEGER, name TEXT, data,"
                 " PRIMARY KEY(key_id, name)) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "SELECT data FROM kv WHERE key_id=1 AND name=?1", -1, &read_, nullptr);
    sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv(key_id, name, data) VALUES(1, ?1, ?2)", -1, &write_,
                       nullptr);
  }
  ~RawStore() {
    sqlite3_finalize(read_);
    sqlite3_finalize(write_);
    sqlite3_close(db_);
  }
  void Write(const std::string& name, const std::string& value) {
    sqlite3_bind_text(write_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(write_, 2, value.data(), int(value.size()), SQLITE_STATIC);
    if (sqlite3_step(write_) != SQLITE_DONE) std::abort();
    sqlite3_reset(write_);
  }
  void Clear() { sqlite3_exec(db_, "DELETE FROM kv", nullptr, nullptr, nullptr); }
  std::string Read(const std::string& name) {
    sqlite3_bind_text(read_, 1, name.data(), int(name.size()), SQLITE_STATIC);
    std::string value;
    if (sqlite3_step(read_) == SQLITE_ROW)
      value.assign(reinterpret_cast<const char*>(sqlite3_column_text(read_, 0)), sqlite3_column_bytes(read_, 0));
    sqlite3_reset(read_);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* read_ = nullptr;
  sqlite3_stmt* write_ = nullptr;
};

QString LayerFile() { return Folder().filePath("registry.sqlite"); }

void FillLayer() {
  TRegistry reg(LayerFile());
  reg.OpenKey(kKey, true);
  for (const QString& n : Names()) reg.WriteString(n, QStringLiteral("value of ") + n);
}

}  // namespace

int main(int argc, char** argv) {
  using velm::bench::Seconds;
  FillLayer();
  const QStringList names = Names();
  const auto rawNames = RawNames();
  RawStore raw;
  for (const auto& n : rawNames) raw.Write(n, "value of " + n);
  TRegistry reader(LayerFile());
  reader.OpenKey(kKey, false);
  TRegistry writer(LayerFile());
  writer.OpenKey(kKey, true);
  int round = 0;

  velm::bench::PairOptions options;
  options.rounds = 21;
  // A pass over the values takes about a millisecond and a half, less than the
  // time a busy machine lets a process run at a stretch: ten passes a round,
  // so every round of both sides takes its share of waiting for the processor
  // and the medians compare the work, not which rounds were interrupted.
  constexpr int kPasses = 10;
  velm::bench::Pair("read_1000_values",
      [&] {
        return velm::bench::SecondsPerCall(kPasses, [&] {
          for (const QString& n : names) benchmark::DoNotOptimize(reader.ReadString(n));
        });
      },
      [&] {
        return velm::bench::SecondsPerCall(kPasses, [&] {
          for (const auto& n : rawNames) benchmark::DoNotOptimize(raw.Read(n));
        });
      },
      options);
  velm::bench::Pair("overwrite_1000_values",
      [&] {
        const QString value = QString::number(++round);
        return Seconds([&] { for (const QString& n : names) writer.WriteString(n, value); });
      },
      [&] {
        const std::string value = std::to_string(++round);
        return Seconds([&] { for (const auto& n : rawNames) raw.Write(n, value); });
      }, options);
  // Values that do not exist yet: a fresh key (the layer) or table (raw) each round.
  // A file of its own: clearing it leaves the values the raw reads find.
  RawStore rawNew("raw-new.sqlite");
  TRegistry fresh(LayerFile());
  velm::bench::Pair("write_1000_new_values",
      [&] {
        fresh.DeleteKey(kKey + QStringLiteral("\\New"));
        fresh.OpenKey(kKey + QStringLiteral("\\New"), true);
        return Seconds([&] { for (const QString& n : names) fresh.WriteString(n, n); });
      },
      [&] {
        rawNew.Clear();
        return Seconds([&] { for (const auto& n : rawNames) rawNew.Write(n, n); });
      }, options);
  // As the program's helpers use it: a fresh accessor and key open per value.
  velm::bench::Pair("read_1000_fresh_accessor",
      [&] {
        return Seconds([&] {
          for (const QString& n : names) {
            TRegistry reg(LayerFile());
            reg.OpenKey(kKey, true);
            benchmark::DoNotOptimize(reg.ReadString(n));
          }
        });
      },
      [&] { return Seconds([&] { for (const auto& n : rawNames) benchmark::DoNotOptimize(raw.Read(n)); }); }, options);
  return velm::bench::Main(argc, argv);
}
