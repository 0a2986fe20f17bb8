// 100,000 favourites in 2,000 folders: the root level (2,000 folders) and one
// folder level (49 links) opened through the favourites model, against the
// same query stepped on raw SQLCipher (file opened, keyed, rows read into
// values) in the same run. Prints the ratios, the first level's time and the
// model's memory.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>

#include "bench/support/ProgramHome.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "store/Constantsu.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kLinksPerFolder = 49;  // 2,000 folders + 98,000 links
constexpr int kUser = 1;
int g_folder = 0;  // the folder whose level is opened

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> m;
  return m;
}

sqlite3* OpenFavorites() { return velm::bench::OpenRawTable("favorites"); }

void Prepare() {
  velm::bench::RunChecker();
  sqlite3* db = OpenFavorites();
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO FAVORITES (PARENTID, TITLE, URL, USERID, PRIVATE, IS_FOLDER, \"ORDER\", GUID) "
                     "VALUES (?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  int guid = 0;
  const auto insert = [&](qint64 parent, const QByteArray& title, const QByteArray& url, int privacy, int folder,
                          int order) {
    const QByteArray g = QByteArray::number(1000000000 + guid++);
    sqlite3_reset(st);
    sqlite3_bind_int64(st, 1, parent);
    sqlite3_bind_text(st, 2, title.constData(), int(title.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, url.constData(), int(url.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, kUser + (order % 3 == 0 ? 1 : 0));
    sqlite3_bind_int(st, 5, privacy);
    sqlite3_bind_int(st, 6, folder);
    sqlite3_bind_int(st, 7, order);
    sqlite3_bind_text(st, 8, g.constData(), int(g.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    return sqlite3_last_insert_rowid(db);
  };
  for (int f = 0; f < kFolders; ++f) {
    const qint64 folder = insert(0, "Folder " + QByteArray::number(f), QByteArray(), f % 3, 1, f);
    if (f == kFolders / 2) g_folder = int(folder);
    for (int l = 0; l < kLinksPerFolder; ++l)
      insert(folder, "Link " + QByteArray::number(l) + " of folder " + QByteArray::number(f),
             "http://site" + QByteArray::number(f) + ".example/page/" + QByteArray::number(l), l % 3, 0, l);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct Env {
  TAdsConnection conn;
  std::unique_ptr<velm::favorites::FavoritesStore> store;
  std::unique_ptr<TdmIcon> icons;
  std::unique_ptr<velm::favorites::FavoritesModel> model;
  Env() {
    conn.SetConnectPath(velm::DataFolder());
    conn.Connect();
    store = std::make_unique<velm::favorites::FavoritesStore>(&conn, [] { return velm::favorites::FavoriteUser{kUser, false}; });
    icons = std::make_unique<TdmIcon>(&conn, nullptr, velm::favorites::IconLoaderOptions{}, false);
    model = std::make_unique<velm::favorites::FavoritesModel>(store.get());
    model->LinkImage = [this](int dbid) { return icons->FavoriteIconIndex(dbid); };
    model->LinkImages = [this](const std::vector<int>& ids) { return icons->FavoriteIconIndexes(ids); };
  }
};

void BM_ModelRootLevel(benchmark::State& state) {
  Env env;
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    env.model->ResetFavoritesTree();
    const double s = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
    if (env.model->Root()->Children.size() != size_t(kFolders)) state.SkipWithError("unexpected level");
  }
  Seconds()["model root"] = total / double(state.iterations());
  state.counters["model KiB"] = double(env.model->ApproximateBytes()) / 1024;
  Seconds()["model bytes"] = double(env.model->ApproximateBytes());
}

void BM_ModelFolderLevel(benchmark::State& state) {
  Env env;
  env.model->ResetFavoritesTree();
  velm::favorites::FavoriteNode* folder = env.model->FindNode(g_folder);
  if (!folder) {
    state.SkipWithError("folder not shown");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    env.model->FillFavoritesLevel(folder);
    const double s = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  Seconds()["model folder"] = total / double(state.iterations());
}

// The store's query text, as the engine takes it.
const char* kRawSubItems =
    "select f.DBID, f.GUID, f.USERID, f.LOGIN, f.TYPE_ID, f.IS_FOLDER, f.TITLE, f.URL, f.PRIVATE, f.\"ORDER\", "
    "(select f2.DBID from FAVORITES f2 where f2.parentid=f.dbid limit 1) as DBID2 "
    "from FAVORITES f where f.parentid=?1 and (1=?2 or f.userid=?3 or f.private=0 or f.private is null) "
    "order by f.\"ORDER\"";

void RawLevel(int folder) {
  struct Row {
    qint64 dbid, user, type, order, child;
    bool login, isFolder;
    QString guid, title, url;
    int privacy;
  };
  std::vector<Row> rows;
  sqlite3* db = OpenFavorites();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, kRawSubItems, -1, &st, nullptr);
  sqlite3_bind_int(st, 1, folder);
  sqlite3_bind_int(st, 2, 0);
  sqlite3_bind_int(st, 3, kUser);
  const auto text = [&](int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
  };
  while (sqlite3_step(st) == SQLITE_ROW)
    rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 4),
                    sqlite3_column_int64(st, 9), sqlite3_column_int64(st, 10), sqlite3_column_int(st, 3) != 0,
                    sqlite3_column_int(st, 5) != 0, text(1), text(6), text(7), sqlite3_column_int(st, 8)});
  sqlite3_finalize(st);
  sqlite3_close(db);
  benchmark::DoNotOptimize(rows.data());
}

void BM_RawRootLevel(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    RawLevel(0);
    const double s = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  Seconds()["raw root"] = total / double(state.iterations());
}

void BM_RawFolderLevel(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    RawLevel(g_folder);
    const double s = t.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    total += s;
  }
  Seconds()["raw folder"] = total / double(state.iterations());
}

}  // namespace

BENCHMARK(BM_RawRootLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ModelRootLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_RawFolderLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_ModelFolderLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  Prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto& s = Seconds();
  if (s.count("model root") && s.count("raw root"))
    std::printf("favourites root level / raw sqlcipher: %.2f (%.2f ms against %.2f ms)\n",
                s.at("model root") / s.at("raw root"), s.at("model root") * 1e3, s.at("raw root") * 1e3);
  if (s.count("model folder") && s.count("raw folder"))
    std::printf("favourites folder level / raw sqlcipher: %.2f (%.3f ms against %.3f ms)\n",
                s.at("model folder") / s.at("raw folder"), s.at("model folder") * 1e3, s.at("raw folder") * 1e3);
  // The lines bench/run.sh reads.
  if (s.count("model root") && s.count("raw root"))
    std::printf("VELM_PAIR\troot_level\t%.6g\t%.6g\tms\n", s.at("model root") * 1e3, s.at("raw root") * 1e3);
  if (s.count("model folder") && s.count("raw folder"))
    std::printf("VELM_PAIR\tfolder_level\t%.6g\t%.6g\tms\n", s.at("model folder") * 1e3, s.at("raw folder") * 1e3);
  if (s.count("model root")) std::printf("favourites first level on screen: %.2f ms (goal 100 ms)\n", s.at("model root") * 1e3);
  if (s.count("model bytes")) std::printf("favourites model memory after the root level: %.1f KiB\n", s.at("model bytes") / 1024);
  return 0;
}
