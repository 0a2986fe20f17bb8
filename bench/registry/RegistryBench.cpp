// Reading and writing 1,000 values through TRegistry, each against raw
// SQLite doing the same work (same library, journal and sync settings, one
// prepared statement, one transaction per write). Prints the layer/raw
// ratios after the usual table.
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
  RawStore() {
    const QByteArray file = Folder().filePath("raw.sqlite").toUtf8();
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

void BM_LayerRead1000(benchmark::State& state) {
  FillLayer();
  const QStringList names = Names();
  TRegistry reg(LayerFile());
  reg.OpenKey(kKey, false);
  for (auto _ : state)
    for (const QString& n : names) benchmark::DoNotOptimize(reg.ReadString(n));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_RawRead1000(benchmark::State& state) {
  RawStore raw;
  const auto names = RawNames();
  for (const auto& n : names) raw.Write(n, "value of " + n);
  for (auto _ : state)
    for (const auto& n : names) benchmark::DoNotOptimize(raw.Read(n));
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_LayerWrite1000(benchmark::State& state) {
  const QStringList names = Names();
  TRegistry reg(LayerFile());
  reg.OpenKey(kKey, true);
  int round = 0;
  for (auto _ : state) {
    const QString value = QString::number(++round);
    for (const QString& n : names) reg.WriteString(n, value);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_RawWrite1000(benchmark::State& state) {
  RawStore raw;
  const auto names = RawNames();
  int round = 0;
  for (auto _ : state) {
    const std::string value = std::to_string(++round);
    for (const auto& n : names) raw.Write(n, value);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// Writing values that do not exist yet (a fresh key each round).
void BM_LayerWriteNew1000(benchmark::State& state) {
  const QStringList names = Names();
  TRegistry reg(LayerFile());
  for (auto _ : state) {
    state.PauseTiming();
    reg.DeleteKey(kKey + QStringLiteral("\\New"));
    reg.OpenKey(kKey + QStringLiteral("\\New"), true);
    state.ResumeTiming();
    for (const QString& n : names) reg.WriteString(n, n);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_RawWriteNew1000(benchmark::State& state) {
  RawStore raw;
  const auto names = RawNames();
  for (auto _ : state) {
    state.PauseTiming();
    raw.Clear();
    state.ResumeTiming();
    for (const auto& n : names) raw.Write(n, n);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// As the program's helpers use it: a fresh accessor and key open per value.
void BM_LayerReadFreshAccessor1000(benchmark::State& state) {
  FillLayer();
  const QStringList names = Names();
  for (auto _ : state)
    for (const QString& n : names) {
      TRegistry reg(LayerFile());
      reg.OpenKey(kKey, true);
      benchmark::DoNotOptimize(reg.ReadString(n));
    }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// Five repetitions each, compared by their medians: the machine is shared
// and a journal checkpoint now and then makes single runs noisy.
#define REGISTRY_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
REGISTRY_BENCH(BM_RawRead1000);
REGISTRY_BENCH(BM_LayerRead1000);
REGISTRY_BENCH(BM_RawWrite1000);
REGISTRY_BENCH(BM_LayerWrite1000);
REGISTRY_BENCH(BM_RawWriteNew1000);
REGISTRY_BENCH(BM_LayerWriteNew1000);
REGISTRY_BENCH(BM_LayerReadFreshAccessor1000);

// Keeps each benchmark's real time per iteration (the median when repeated)
// for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedRealTime();
        medians[name] = true;
      } else if (r.run_type == Run::RT_Iteration && !medians[name]) {
        times[name] = r.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, bool> medians;
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* label, const char* layer, const char* raw) {
    if (!reporter.times.count(layer) || !reporter.times.count(raw)) return;
    std::printf("%-44s %.2fx raw (%.3f ms vs %.3f ms)\n", label, reporter.times[layer] / reporter.times[raw],
                reporter.times[layer], reporter.times[raw]);
  };
  std::printf("\n");
  ratio("read 1,000 values, layer/raw:", "BM_LayerRead1000", "BM_RawRead1000");
  ratio("write 1,000 values, layer/raw:", "BM_LayerWrite1000", "BM_RawWrite1000");
  ratio("write 1,000 new values, layer/raw:", "BM_LayerWriteNew1000", "BM_RawWriteNew1000");
  ratio("read 1,000 with a fresh accessor each, /raw:", "BM_LayerReadFreshAccessor1000", "BM_RawRead1000");
  benchmark::Shutdown();
  return 0;
}
