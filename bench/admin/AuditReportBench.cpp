// The statistics page's refresh (the events and tracking of a user and the
// audit report of a 30-day period summed per path over 1,000,000 audit rows
// of 50 users) through the console's data module, against the same three
// statements on raw SQLCipher handles in the same run. The two sides run
// alternately; the medians and their ratio are printed.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "admin/AdminStatistics.h"
#include "admin/Admin_maindm.h"
#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "store/Constantsu.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kUsers = 50;
// A path gets about 500 rows over the 60 days and about 250 in the 30 reported, so every path is
// expected in the report and kPaths serves as its row count.
constexpr int kPaths = 2000;
constexpr int kDays = 60;
constexpr int kRounds = 9;
const QDate kToday(2026, 12, 19);

sqlite3* OpenTable(const QString& name) { return velm::bench::OpenRawTable(name); }

bool Prepare() {
  if (!velm::bench::RunChecker()) return false;
  QElapsedTimer timer;
  timer.start();
  sqlite3* db = OpenTable("audit");
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  // A negative cache_size counts KiB, so this is 128 MiB, for this connection only.
  sqlite3_exec(db, "PRAGMA cache_size=-131072", nullptr, nullptr, nullptr);   // the three indexes stay in memory
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO AUDIT (USER_ID, PATH, ACCESS_TIME, ACCESSES, TIME_SPEND, MD5) VALUES (?,?,?,?,?,?)",
                     -1, &st, nullptr);
  // The first day counts too: 59 days before 2026-12-19 is 2026-10-21, which makes 60 days with
  // today.
  const double first = velm::ToDayNumber(kToday.addDays(-kDays + 1));
  quint32 seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  std::vector<QByteArray> paths;
  // The section number keeps each path distinct while 400 sites repeat, five sections each: 401
  // gives site1.example/section401.
  for (int p = 0; p < kPaths; ++p) paths.push_back(QStringLiteral("site%1.example/section%2").arg(p % 400).arg(p).toUtf8());
  for (int i = 0; i < kRows; ++i) {
    const QByteArray& path = paths[next() % kPaths];
    sqlite3_reset(st);
    sqlite3_bind_int(st, 1, 1 + int(next() % kUsers));
    // No copy is needed here: paths outlives the statement and is not changed while rows are
    // written.
    sqlite3_bind_text(st, 2, path.constData(), int(path.size()), SQLITE_STATIC);
    // The offset is at most 86,399 minutes, so the latest row falls at 23:59 of kToday and none
    // lies after it.
    sqlite3_bind_double(st, 3, first + double(next() % (kDays * 1440)) / 1440.0);
    sqlite3_bind_int(st, 4, 1 + int(next() % 20));
    // Seconds as a fraction of a day, always under one hour.
    sqlite3_bind_double(st, 5, double(next() % 3600) / 86400.0);
    sqlite3_bind_text(st, 6, "0123456789abcdef0123456789abcdef", 32, SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) {
      std::fprintf(stderr, "insert failed: %s\n", sqlite3_errmsg(db));
      return false;
    }
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  std::fprintf(stderr, "%d audit rows written in %.1f s\n", kRows, timer.elapsed() / 1000.0);
  return true;
}

struct RawResult {
  int rows = 0;
  // Sums text lengths and numeric values, so that RawSelect really fetches each column instead of
  // only stepping over the rows.
  double check = 0;
};

// One statement on its table's own handle, every row read.
RawResult RawSelect(const char* table, const QString& sql, const std::function<void(sqlite3_stmt*)>& bind) {
  RawResult r;
  sqlite3* db = OpenTable(QLatin1String(table));
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
    bind(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++r.rows;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) r.check += sqlite3_column_bytes(st, c);
        else r.check += sqlite3_column_double(st, c);
      }
    }
  } else {
    // A refused statement is reported and returns zero rows; st is then null, which
    // sqlite3_finalize accepts.
    std::fprintf(stderr, "raw: %s\n", sqlite3_errmsg(db));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return r;
}

// Runs the three selects one after another, each on a handle of its own, and returns the row count
// of the audit report alone, which the caller compares with kPaths.
int RawRefresh(const QDate& from, const QDate& to) {
  const auto user = [](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, 0); };
  RawSelect("event", velm::admin::EventSql().join('\n').replace(":user", "?"), user);
  RawSelect("tracking", velm::admin::TrackingSql().join('\n').replace(":user", "?"), user);
  QString sql = velm::admin::AuditSql(false, false).join('\n');
  // Bare question marks are numbered by position, so the binds below rely on :d1 standing before
  // :d2 and on each occurring once.
  sql.replace(":d1", "?").replace(":d2", "?");
  return RawSelect("audit", sql, [&](sqlite3_stmt* st) {
           sqlite3_bind_double(st, 1, velm::ToDayNumber(from));
           // Access times carry a time of day, so the upper bound is the midnight after the last
           // day. For 2026-12-19 that is the start of the 20th; binding the day itself would mark
           // only its first moment.
           sqlite3_bind_double(st, 2, velm::ToDayNumber(to.addDays(1)));
         }).rows;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  if (!Prepare()) return 1;

  // Opened once Prepare has committed the rows and closed its own handle.
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  velm::admin::TdmMain dm(&conn);
  // Both ends count: 2026-11-20 to 2026-12-19 is 30 days.
  const QDate from = kToday.addDays(-29);
  velm::bench::PairOptions options;
  options.rounds = kRounds;
  velm::bench::Pair("audit_report",
                    [&] {
                      const double s = velm::bench::Seconds([&] { dm.RefreshStatistics(0, -1, from, kToday, false); });
                      // Checked after the timing, so counting the records adds nothing to the
                      // result; a report with too few or too many paths fails the round.
                      if (dm.qStatAudit->RecordCount() != kPaths) throw velm::bench::Failed("the report missed paths");
                      return s;
                    },
                    [&] {
                      int rows = 0;
                      const double s = velm::bench::Seconds([&] { rows = RawRefresh(from, kToday); });
                      if (rows != kPaths) throw velm::bench::Failed("the raw statements missed paths");
                      return s;
                    },
                    options);
  // dm, conn and from are captured by reference and have to outlive the runs.
  return velm::bench::Main(argc, argv);
}
