// The checker's whole run over a large data folder, against the same work
// (every table opened, read and checked, indexes listed, deletions, VACUUM) done with
// SQLCipher's C API on a copy of the same folder, in alternating rounds. Then
// the orphan pass alone on 100,000 favourites against 10,000.
#include "bench/support/BenchPair.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <tuple>

#include "checker/CheckRun.h"
#include "checker/FavoriteOrphans.h"
#include "checker/Schema.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "store/Constantsu.h"

namespace {

// These are the default sizes of Template, and RawCheck's share of deleted rows follows from how
// Template spreads them.
constexpr int kFavorites = 100000;
constexpr int kEvents = 200000;
constexpr int kTracking = 200000;

// Holds the template and the working copies made from it, and is deleted when the program exits
// normally.
QTemporaryDir& Dir() {
  static QTemporaryDir d;
  return d;
}

// Used where a failure leaves nothing worth timing: it ends the process, while Exec throws a
// benchmark failure instead.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::abort();
  }
}

// The password is looked up by bare table name, so "EVENT.ADT" becomes "event" first. Fill and
// RawCheck both take their keys from here, which keeps them in step with each other.
QByteArray KeyOf(const QString& file) {
  const QString name = file.toLower().remove(QStringLiteral(".adt"));
  return velm::ads::KeyForPassword(TablePassword(name));
}

// Fills one table of the template with `count` rows through a prepared insert.
void Fill(const QString& folder, const QString& file, const char* insert, int count,
          const std::function<void(sqlite3_stmt*, int)>& bind) {
  sqlite3* db = nullptr;
  const QString path = folder + "/" + file;
  Check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
  const QByteArray key = KeyOf(file);
  // Must come before BEGIN and the prepare, because the file can't be read without its key.
  Check(sqlite3_key(db, key.constData(), key.size()), db, "key");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, insert, -1, &st, nullptr), db, "prepare");
  // Counts from 1, and the binders rely on it: the favourites use i as their DBID, and events and
  // tracking rows reach their full age at i = count.
  for (int i = 1; i <= count; ++i) {
    bind(st, i);
    Check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// A repaired program folder with 100,000 favourites (1% under missing
// parents, with whatever hangs below them), 200,000 events (three quarters
// heartbeats, spread over 20 days) and 200,000 tracking rows (over 60 days).
QString Template(int favorites = kFavorites, int events = kEvents, int tracking = kTracking) {
  // One folder per combination of sizes. The reference into the map stays valid when other entries
  // are added, and an empty string means the folder hasn't been built.
  static std::map<std::tuple<int, int, int>, QString> made;
  QString& folder = made[{favorites, events, tracking}];
  if (!folder.isEmpty()) return folder;
  folder = Dir().path() + QStringLiteral("/template-%1-%2-%3").arg(favorites).arg(events).arg(tracking);
  QDir().mkpath(folder + "/data");
  velm::CheckRun build(folder);
  // Has to run before the fills: Fill opens its files without the create flag, so the tables must
  // already be there.
  build.Run();
  const QString data = folder + "/data";
  // The fixed seed gives the same favourites tree in each run.
  std::mt19937 random(7);
  const double now = velm::NowDayNumber();
  Fill(data, "FAVORITES.ADT", "INSERT INTO FAVORITES (DBID, PARENTID, TITLE, URL, USERID, IS_FOLDER) VALUES (?,?,?,?,?,?)",
       favorites, [&](sqlite3_stmt* st, int i) {
         // The first 1,000 rows are roots, which also keeps i = 1 away from a remainder by zero.
         // After them each hundredth row gets a parent beyond the largest DBID: row 1100 points at
         // 5001100. The others pick an earlier row, so 1101 gets a parent from 1 to 1100 and no
         // cycle can arise. That makes 990 direct orphans.
         const int parent = i <= 1000 ? 0 : i % 100 == 0 ? 5000000 + i : int(random() % (i - 1)) + 1;
         const QByteArray title = QStringLiteral("Favourite %1").arg(i).toUtf8();
         const QByteArray url = QStringLiteral("http://www.example%1.com/page/%2").arg(i % 97).arg(i).toUtf8();
         sqlite3_bind_int(st, 1, i);
         sqlite3_bind_int(st, 2, parent);
         sqlite3_bind_text(st, 3, title.constData(), title.size(), SQLITE_TRANSIENT);
         sqlite3_bind_text(st, 4, url.constData(), url.size(), SQLITE_TRANSIENT);
         sqlite3_bind_int(st, 5, i % 5);
         sqlite3_bind_int(st, 6, i <= 1000);
       });
  Fill(data, "EVENT.ADT", "INSERT INTO EVENT (USER_ID, EVENT_ID, EVENT_TIME, EVENT_TEXT) VALUES (?,?,?,?)", events,
       [&](sqlite3_stmt* st, int i) {
         sqlite3_bind_int(st, 1, i % 5);
         // Each fourth event gets 103 and the rest 1, the value RawCheck's delete asks for.
         sqlite3_bind_int(st, 2, i % 4 == 0 ? 103 : 1);
         // Ages grow evenly, so row 100,000 of 200,000 is 10 days old. About 75,000 events are
         // both older than that and marked 1.
         sqlite3_bind_double(st, 3, now - 20.0 * i / events);
         // A literal lives as long as the program, so SQLite needs no copy of it, unlike the texts
         // built per row.
         sqlite3_bind_text(st, 4, "heartbeat", -1, SQLITE_STATIC);
       });
  Fill(data, "TRACKING.ADT", "INSERT INTO TRACKING (URL, USER_ID, ACCESS_TIME, REFERRER) VALUES (?,?,?,?)", tracking,
       [&](sqlite3_stmt* st, int i) {
         const QByteArray url = QStringLiteral("http://www.example%1.com/page/%2").arg(i % 97).arg(i).toUtf8();
         sqlite3_bind_text(st, 1, url.constData(), url.size(), SQLITE_TRANSIENT);
         sqlite3_bind_int(st, 2, i % 5);
         // Row 100,000 of 200,000 is 30 days old, so RawCheck's cutoff removes about half the
         // table.
         sqlite3_bind_double(st, 3, now - 60.0 * i / tracking);
         sqlite3_bind_text(st, 4, "http://www.example.com/", -1, SQLITE_STATIC);
       });
  return folder;
}

// A fresh copy of a template's data folder under `name`.
QString CopyOfTemplate(const QString& name, const QString& templateFolder = Template()) {
  const QString source = templateFolder + "/data";
  const QString target = Dir().path() + "/" + name;
  // The last round's deletions must not carry over, and QFile::copy doesn't replace a file that is
  // already there.
  QDir(target).removeRecursively();
  QDir().mkpath(target + "/data");
  for (const QString& file : QDir(source).entryList(QDir::Files)) QFile::copy(source + "/" + file, target + "/data/" + file);
  return target;
}

// Copying the folder and constructing the run stay outside the timer. A run that logged errors is
// refused, since it may have done less work than RawCheck.
double CheckerRun() {
  const QString folder = CopyOfTemplate("checker");
  velm::CheckRun run(folder);
  const double s = velm::bench::Seconds([&] { run.Run(); });
  if (run.AnyError()) throw velm::bench::Failed("the run reported errors: " + run.ErrorLog().value(0).toStdString());
  return s;
}

// Without a callback, sqlite3_exec still steps through the whole result and drops it, so a SELECT
// * here really reads each row. The message is copied to a string before SQLite's buffer is freed.
void Exec(sqlite3* db, const QString& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "failed";
    sqlite3_free(error);
    throw velm::bench::Failed(sql.left(40).toStdString() + ": " + text);
  }
}

// The checker's work on a copy with SQLCipher's C API: every table opened
// with its key, read and checked ("PRAGMA quick_check(10)", as the checker's
// table step does), its indexes listed, the old events and tracking rows and
// the orphaned favourites deleted, and the table packed (VACUUM).
double RawCheck() {
  const QString data = CopyOfTemplate("raw") + "/data";
  const double now = velm::NowDayNumber();
  return velm::bench::Seconds([&] {
    for (const QString& line : TableSchema()) {
      const QString file = velm::TableFileName(line);
      sqlite3* db = nullptr;
      Check(sqlite3_open_v2((data + "/" + file).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
      const QByteArray key = KeyOf(file);
      sqlite3_key(db, key.constData(), key.size());
      const QString inner = velm::ads::InnerTableName(file);
      // The first read after the key is set, so a key that doesn't fit fails here, before the
      // heavier statements.
      Exec(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
      Exec(db, QStringLiteral("SELECT * FROM \"%1\"").arg(inner));
      Exec(db, QStringLiteral("PRAGMA quick_check(10)"));
      Exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"));
      // The cutoff is written in fixed notation with 8 decimals, which is finer than a millisecond
      // when the unit is a day.
      if (file == "EVENT.ADT")
        Exec(db, QStringLiteral("DELETE FROM EVENT WHERE EVENT_TIME<%1 AND EVENT_ID=1").arg(now - 10, 0, 'f', 8));
      if (file == "TRACKING.ADT")
        Exec(db, QStringLiteral("DELETE FROM TRACKING WHERE ACCESS_TIME<%1").arg(now - 30, 0, 'f', 8));
      // Starts from the rows without a parent and adds children level by level; what is never
      // reached gets deleted. Row 1100, under missing parent 5001100, goes together with its whole
      // subtree. UNION drops repeats, so the recursion would end even on a cycle.
      if (file == "FAVORITES.ADT")
        Exec(db, QStringLiteral(
                     "WITH RECURSIVE kept(id) AS (SELECT DBID FROM FAVORITES WHERE PARENTID IS NULL OR PARENTID<=0 "
                     "UNION SELECT f.DBID FROM FAVORITES f JOIN kept ON f.PARENTID=kept.id) "
                     "DELETE FROM FAVORITES WHERE DBID NOT IN (SELECT id FROM kept)"));
      // Comes after the deletions so that their space is given back. VACUUM can't run inside a
      // transaction, and here each Exec commits by itself.
      Exec(db, QStringLiteral("VACUUM"));
      sqlite3_close(db);
    }
  });
}

// The roots are 1% of the count, so both sizes have the same shape: 100 roots in 10,000 links,
// 1,000 in 100,000. The count must be at least 100, or link 1 would not be a root and its parent
// would need a remainder by zero. Link 300 of 10,000 gets the missing parent 5000300.
std::vector<velm::FavoriteLink> Links(int count) {
  std::mt19937 random(11);
  std::vector<velm::FavoriteLink> rows;
  rows.reserve(count);
  for (int i = 1; i <= count; ++i)
    rows.push_back({i, i <= count / 100 ? 0 : i % 100 == 0 ? 5000000 + i : qint64(random() % (i - 1)) + 1});
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  // Both variables are set before Template starts the first check run, so whatever reads them
  // finds the temporary home and not the user's own.
  qputenv("VELMORANT_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  // Builds the default template up front; the copies made for each round then find it in the map.
  Template();
  velm::bench::PairOptions slow;  // seconds a side
  slow.rounds = 3;
  slow.warmups = 0;
  velm::bench::Pair("full_run", CheckerRun, RawCheck, slow);
  // Growth: ten times the favourites should take about ten times as long.
  const std::vector<velm::FavoriteLink> small = Links(10000), large = Links(100000);
  velm::bench::PairOptions options;
  options.rounds = 11;
  // The larger set comes first, so the ratio reads as growth. Both lists are built beforehand and
  // outlive the lambdas that refer to them, and using the result's size keeps the call from being
  // optimised away.
  velm::bench::Pair("growth_orphan_pass_100k_over_10k",
                    [&] { return velm::bench::Seconds([&] { benchmark::DoNotOptimize(velm::OrphanFavorites(large).size()); }); },
                    [&] { return velm::bench::Seconds([&] { benchmark::DoNotOptimize(velm::OrphanFavorites(small).size()); }); },
                    options);
  return velm::bench::Main(argc, argv);
}
