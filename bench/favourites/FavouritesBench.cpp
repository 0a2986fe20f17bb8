// 100,000 favourites in 2,000 folders: the root level (2,000 folders) and one
// folder level (49 links) opened through the favourites model, against the
// same queries on raw SQLCipher connections held open as a careful program
// holds them (the table layer's page cache size, the statements prepared once
// and reset for each call; rows read into values): the level's rows and, as
// the model shows them with their icons, the stored icons of its links, in
// alternating rounds.
// Prints the first level's time and the model's memory.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "favorites/FavoritesModel.h"
#include "favorites/FavoritesStore.h"
#include "favorites/Icondm.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "store/Constantsu.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kLinksPerFolder = 49;  // 2,000 folders + 98,000 links
constexpr int kUser = 1;
int g_folder = 0;  // the folder whose level is opened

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

// The program's side as it runs: the data module holds the favourites table
// open (its items and links tables) while the tree is browsed.
struct Env {
  TAdsConnection conn;
  TAdsTable items{&conn};
  std::unique_ptr<velm::favorites::FavoritesStore> store;
  std::unique_ptr<TdmIcon> icons;
  std::unique_ptr<velm::favorites::FavoritesModel> model;
  Env() {
    conn.SetConnectPath(velm::DataFolder());
    conn.Connect();
    items.SetTableName(QStringLiteral("favorites"));
    OpenEncryptedTable(items);
    store = std::make_unique<velm::favorites::FavoritesStore>(&conn, [] { return velm::favorites::FavoriteUser{kUser, false}; });
    icons = std::make_unique<TdmIcon>(&conn, nullptr, velm::favorites::IconLoaderOptions{}, false);
    model = std::make_unique<velm::favorites::FavoritesModel>(store.get());
    model->LinkImage = [this](int dbid) { return icons->FavoriteIconIndex(dbid); };
    model->LinkImages = [this](const std::vector<int>& ids) { return icons->FavoriteIconIndexes(ids); };
  }
};

// The store's query text, as the engine takes it.
const char* kRawSubItems =
    "select f.DBID, f.GUID, f.USERID, f.LOGIN, f.TYPE_ID, f.IS_FOLDER, f.TITLE, f.URL, f.PRIVATE, f.\"ORDER\", "
    "(select f2.DBID from FAVORITES f2 where f2.parentid=f.dbid limit 1) as DBID2 "
    "from FAVORITES f where f.parentid=?1 and (1=?2 or f.userid=?3 or f.private=0 or f.private is null) "
    "order by f.\"ORDER\"";

// The raw side's connections: the table layer's page cache size (8 MB), the
// level's statement prepared once, the icons' statement once per id count.
struct RawFavorites {
  sqlite3* db = nullptr;
  sqlite3* iconDb = nullptr;
  sqlite3_stmt* subItems = nullptr;
  std::map<size_t, sqlite3_stmt*> iconReads;
  RawFavorites() {
    db = OpenFavorites();
    iconDb = velm::bench::OpenRawTable("fav_ico");
    for (sqlite3* d : {db, iconDb}) sqlite3_exec(d, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr);
    if (sqlite3_prepare_v2(db, kRawSubItems, -1, &subItems, nullptr) != SQLITE_OK)
      throw velm::bench::Failed(sqlite3_errmsg(db));
  }
  ~RawFavorites() {
    sqlite3_finalize(subItems);
    for (const auto& [count, st] : iconReads) sqlite3_finalize(st);
    sqlite3_close(db);
    sqlite3_close(iconDb);
  }
  // The stored icons of the links, as the model reads them for a level.
  sqlite3_stmt* IconRead(size_t count) {
    sqlite3_stmt*& st = iconReads[count];
    if (!st) {
      std::string sql = "select FAV_ID, ICO from fav_ico where FAV_ID in (";
      for (size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
      sql += ") order by FAV_ID";
      if (sqlite3_prepare_v2(iconDb, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw velm::bench::Failed(sqlite3_errmsg(iconDb));
    }
    return st;
  }
  RawFavorites(const RawFavorites&) = delete;
  RawFavorites& operator=(const RawFavorites&) = delete;
};

// The level's rows, read on the held-open connection; returns how many.
size_t RawLevel(RawFavorites& raw, int folder) {
  struct Row {
    qint64 dbid, user, type, order, child;
    bool login, isFolder;
    QString guid, title, url;
    int privacy;
  };
  std::vector<Row> rows;
  sqlite3_stmt* st = raw.subItems;
  sqlite3_reset(st);
  sqlite3_bind_int(st, 1, folder);
  sqlite3_bind_int(st, 2, 0);
  sqlite3_bind_int(st, 3, kUser);
  const auto text = [&](int c) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
  };
  std::vector<qint64> linkIds;
  while (sqlite3_step(st) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 2), sqlite3_column_int64(st, 4),
                    sqlite3_column_int64(st, 9), sqlite3_column_int64(st, 10), sqlite3_column_int(st, 3) != 0,
                    sqlite3_column_int(st, 5) != 0, text(1), text(6), text(7), sqlite3_column_int(st, 8)});
    if (!rows.back().isFolder) linkIds.push_back(rows.back().dbid);
  }
  sqlite3_reset(st);
  // The links' icons, in the model's chunks of at most 200 ids.
  std::map<qint64, QByteArray> icons;
  for (size_t start = 0; start < linkIds.size(); start += 200) {
    const size_t end = std::min(linkIds.size(), start + 200);
    sqlite3_stmt* read = raw.IconRead(end - start);
    for (size_t i = start; i < end; ++i) sqlite3_bind_int64(read, int(i - start + 1), linkIds[i]);
    while (sqlite3_step(read) == SQLITE_ROW)
      icons.emplace(sqlite3_column_int64(read, 0),
                    QByteArray(static_cast<const char*>(sqlite3_column_blob(read, 1)), sqlite3_column_bytes(read, 1)));
    sqlite3_reset(read);
  }
  benchmark::DoNotOptimize(rows.data());
  benchmark::DoNotOptimize(icons.size());
  return rows.size();
}

// A step both sides take right before their timer: it reads and writes
// more memory than the processor's caches hold, so neither timer starts on
// caches its own set-up left warm; and it asks the allocator for a large
// block, which makes it merge the small blocks freed since (it defers that
// to its next large request), so neither timer pays for what the set-up or
// the other side freed: the model's set-up frees a whole tree of thousands
// of nodes, and both sides share one heap.
void StirCaches() {
  static std::vector<char> buffer(64 << 20);
  for (size_t i = 0; i < buffer.size(); i += 64) buffer[i] = char(buffer[i] + 1);
  benchmark::DoNotOptimize(buffer.data());
  void* large = std::malloc(64 << 10);
  benchmark::DoNotOptimize(large);
  std::free(large);
}

// The model's side: the level filled; the count of its children checked.
double ModelLevel(Env& env, int folder, size_t expected) {
  velm::favorites::FavoriteNode* node = nullptr;
  if (folder) {
    // A level fills once: the tree is made afresh so the folder waits to be filled again.
    env.model->ResetFavoritesTree();
    node = env.model->FindNode(folder);
    if (!node) throw velm::bench::Failed("the folder is not shown");
  }
  StirCaches();
  const double s = velm::bench::Seconds([&] {
    if (node) env.model->FillFavoritesLevel(node);
    else env.model->ResetFavoritesTree();
  });
  const size_t got = node ? node->Children.size() : env.model->Root()->Children.size();
  if (got != expected) throw velm::bench::Failed("the level shows " + std::to_string(got) + " entries");
  return s;
}

double RawSide(RawFavorites& raw, int folder, size_t expected) {
  size_t got = 0;
  StirCaches();
  const double s = velm::bench::Seconds([&] { got = RawLevel(raw, folder); });
  if (got != expected) throw velm::bench::Failed("the raw level read " + std::to_string(got) + " rows");
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  Prepare();
  Env env;
  RawFavorites raw;
  // The user's own links and folders and everyone's public ones.
  const size_t rootEntries = RawLevel(raw, 0), folderEntries = RawLevel(raw, g_folder);
  velm::bench::PairOptions options;
  options.rounds = 21;
  velm::bench::Pair("root_level", [&] { return ModelLevel(env, 0, rootEntries); },
                    [&] { return RawSide(raw, 0, rootEntries); }, options);
  options.rounds = 101;
  options.warmups = 5;
  options.unit = velm::bench::Unit::Microseconds;
  velm::bench::Pair("folder_level", [&] { return ModelLevel(env, g_folder, folderEntries); },
                    [&] { return RawSide(raw, g_folder, folderEntries); }, options);
  const int result = velm::bench::Main(argc, argv);
  env.model->ResetFavoritesTree();
  std::printf("favourites model memory after the root level: %.1f KiB\n", double(env.model->ApproximateBytes()) / 1024);
  return result;
}
