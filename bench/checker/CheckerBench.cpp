// The checker's whole run over a large data folder, against the same work
// (integrity check, deletions, VACUUM of every table) done by the sqlcipher
// command-line tool on a copy of the same folder, in one run. Then the orphan
// pass alone on 10,000 and 100,000 favourites. Prints the ratios at the end.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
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

constexpr int kFavorites = 100000;
constexpr int kEvents = 200000;
constexpr int kTracking = 200000;

// Mean seconds of each measured piece over the benchmark's iterations.
struct Mean {
  double sum = 0;
  int count = 0;
  Mean& operator=(double seconds) {
    sum += seconds;
    ++count;
    return *this;
  }
  double value() const { return count ? sum / count : 0; }
};

std::map<std::string, Mean>& Seconds() {
  static std::map<std::string, Mean> m;
  return m;
}

QTemporaryDir& Dir() {
  static QTemporaryDir d;
  return d;
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::abort();
  }
}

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
  Check(sqlite3_key(db, key.constData(), key.size()), db, "key");
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, insert, -1, &st, nullptr), db, "prepare");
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
  static std::map<std::tuple<int, int, int>, QString> made;
  QString& folder = made[{favorites, events, tracking}];
  if (!folder.isEmpty()) return folder;
  folder = Dir().path() + QStringLiteral("/template-%1-%2-%3").arg(favorites).arg(events).arg(tracking);
  QDir().mkpath(folder + "/data");
  velm::CheckRun build(folder);
  build.Run();
  const QString data = folder + "/data";
  std::mt19937 random(7);
  const double now = velm::NowDayNumber();
  Fill(data, "FAVORITES.ADT", "INSERT INTO FAVORITES (DBID, PARENTID, TITLE, URL, USERID, IS_FOLDER) VALUES (?,?,?,?,?,?)",
       favorites, [&](sqlite3_stmt* st, int i) {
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
         sqlite3_bind_int(st, 2, i % 4 == 0 ? 103 : 1);
         sqlite3_bind_double(st, 3, now - 20.0 * i / events);
         sqlite3_bind_text(st, 4, "heartbeat", -1, SQLITE_STATIC);
       });
  Fill(data, "TRACKING.ADT", "INSERT INTO TRACKING (URL, USER_ID, ACCESS_TIME, REFERRER) VALUES (?,?,?,?)", tracking,
       [&](sqlite3_stmt* st, int i) {
         const QByteArray url = QStringLiteral("http://www.example%1.com/page/%2").arg(i % 97).arg(i).toUtf8();
         sqlite3_bind_text(st, 1, url.constData(), url.size(), SQLITE_TRANSIENT);
         sqlite3_bind_int(st, 2, i % 5);
         sqlite3_bind_double(st, 3, now - 60.0 * i / tracking);
         sqlite3_bind_text(st, 4, "http://www.example.com/", -1, SQLITE_STATIC);
       });
  return folder;
}

// A fresh copy of a template's data folder under `name`.
QString CopyOfTemplate(const QString& name, const QString& templateFolder = Template()) {
  const QString source = templateFolder + "/data";
  const QString target = Dir().path() + "/" + name;
  QDir(target).removeRecursively();
  QDir().mkpath(target + "/data");
  for (const QString& file : QDir(source).entryList(QDir::Files)) QFile::copy(source + "/" + file, target + "/data/" + file);
  return target;
}

void BM_CheckerRun(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString folder = CopyOfTemplate("checker");
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    velm::CheckRun run(folder);
    // The steps of Run() one by one, so each one's share can be printed.
    run.Begin();
    const std::pair<const char*, void (velm::CheckRun::*)()> steps[] = {
        {"1 folders", &velm::CheckRun::StepFolders},  {"2 connection", &velm::CheckRun::StepConnection},
        {"3 tables", &velm::CheckRun::StepTables},    {"4 indexes", &velm::CheckRun::StepIndexes},
        {"5 cleaning", &velm::CheckRun::StepCleaning}, {"6 packing", &velm::CheckRun::StepPacking}};
    for (const auto& [name, step] : steps) {
      QElapsedTimer stepTimer;
      stepTimer.start();
      (run.*step)();
      Seconds()[std::string("step ") + name] = stepTimer.nsecsElapsed() / 1e9;
    }
    Seconds()["checker run"] = timer.nsecsElapsed() / 1e9;
    if (run.AnyError()) {
      std::fprintf(stderr, "%s\n", qPrintable(run.ErrorLog().join('\n')));
      state.SkipWithError("the run reported errors");
      break;
    }
  }
}

// The same work by the command-line tool: per table an integrity check and
// the list of its indexes, the three deletions, and VACUUM.
void BM_SqlcipherCli(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const QString data = CopyOfTemplate("cli") + "/data";
    const double now = velm::NowDayNumber();
    state.ResumeTiming();
    QElapsedTimer timer;
    timer.start();
    for (const QString& line : TableSchema()) {
      const QString file = velm::TableFileName(line);
      QString script = QStringLiteral("PRAGMA key = \"%1\";\nPRAGMA quick_check;\n"
                                      "SELECT name FROM sqlite_master WHERE type='index';\n")
                           .arg(QString::fromLatin1(KeyOf(file)));
      if (file == "EVENT.ADT")
        script += QStringLiteral("DELETE FROM EVENT WHERE EVENT_TIME<%1 AND EVENT_ID=1;\n").arg(now - 10, 0, 'f', 8);
      if (file == "TRACKING.ADT")
        script += QStringLiteral("DELETE FROM TRACKING WHERE ACCESS_TIME<%1;\n").arg(now - 30, 0, 'f', 8);
      if (file == "FAVORITES.ADT")
        script += QStringLiteral(
            "WITH RECURSIVE kept(id) AS (SELECT DBID FROM FAVORITES WHERE PARENTID IS NULL OR PARENTID<=0 "
            "UNION SELECT f.DBID FROM FAVORITES f JOIN kept ON f.PARENTID=kept.id) "
            "DELETE FROM FAVORITES WHERE DBID NOT IN (SELECT id FROM kept);\n");
      script += QStringLiteral("VACUUM;\n");
      QProcess cli;
      cli.setStandardOutputFile(QProcess::nullDevice());
      cli.start(QStringLiteral("sqlcipher"), {data + "/" + file});
      cli.write(script.toUtf8());
      cli.closeWriteChannel();
      if (!cli.waitForFinished(600000) || cli.exitCode() != 0) {
        state.SkipWithError("sqlcipher failed");
        break;
      }
    }
    Seconds()["sqlcipher cli"] = timer.nsecsElapsed() / 1e9;
  }
}

std::vector<velm::FavoriteLink> Links(int count) {
  std::mt19937 random(11);
  std::vector<velm::FavoriteLink> rows;
  rows.reserve(count);
  for (int i = 1; i <= count; ++i)
    rows.push_back({i, i <= count / 100 ? 0 : i % 100 == 0 ? 5000000 + i : qint64(random() % (i - 1)) + 1});
  return rows;
}

void BM_OrphanPass(benchmark::State& state) {
  const std::vector<velm::FavoriteLink> rows = Links(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(velm::OrphanFavorites(rows).size());
  state.SetComplexityN(state.range(0));
}

// The cleaning step on a folder whose only rows are favourites: reading their
// links, the orphan pass and the deletion of 1% orphans with what hangs below.
void BM_FavoritesCleaning(benchmark::State& state) {
  const QString source = Template(int(state.range(0)), 0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    const QString folder = CopyOfTemplate("cleaning", source);
    velm::CheckRun run(folder);
    run.Begin();
    run.StepFolders();
    run.StepConnection();
    state.ResumeTiming();
    run.StepCleaning();
    if (run.AnyError()) {
      state.SkipWithError("the cleaning reported errors");
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_FavoritesCleaning)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckerRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqlcipherCli)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OrphanPass)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  qputenv("VELMORANT_HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const auto& s = Seconds();
  for (const auto& [name, seconds] : s)
    if (name.rfind("step ", 0) == 0) std::printf("%-16s %7.3f s\n", name.c_str(), seconds.value());
  if (s.count("checker run") && s.count("sqlcipher cli"))
    std::printf("checker run / sqlcipher cli (means): %.2f (%.2f s against %.2f s)\n",
                s.at("checker run").value() / s.at("sqlcipher cli").value(), s.at("checker run").value(),
                s.at("sqlcipher cli").value());
  return 0;
}
