// One tick of the schedule timer over 10,000 enabled events of the current
// user, none of them due (the tick reads every row and stores nothing),
// against selecting the same rows on raw SQLCipher and applying the same
// rules to each, in alternating rounds.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "checker/TableAccess.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/core/ProgramFolder.h"
#include "prefs/ScheduleTimer.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

namespace {

constexpr int kEvents = 10000;
const QString kSession = QStringLiteral("Sc4]y;Q|8~");

using velm::bench::QuietDialogs;

// The baseline's own copy of the tick's rule for one event (the baseline
// runs no code of the program): days since 30 Dec 1899 in local time, the
// weekday mask, a missed or late repeating event caught up, the wait.
namespace plain {

const QDate kEpoch(1899, 12, 30);

double Now() {
  const QDateTime t = QDateTime::currentDateTime();
  return double(kEpoch.daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 86400000.0;
}

int Weekday(double day) {
  const double whole = std::floor(day);
  qint64 ms = std::llround((day - whole) * 86400000.0);
  qint64 days = qint64(whole);
  if (ms >= 86400000) ++days;
  return kEpoch.addDays(days).dayOfWeek() % 7;
}

bool Allowed(int repeatOn, int weekday) { return ((repeatOn == 0 ? 255 : repeatOn) & (1 << weekday)) != 0; }

double UnitDays(int unit) {
  switch (unit) {
    case 1: return 1.0 / 24;
    case 2: return 7.0;
    case 3: return 30.0;
    case 4: return 91.0;
    default: return 1.0;
  }
}

struct Event {
  double next;
  bool repeat;
  int repeatOn, interval, unit;
};

// Whether a run from `from` to `to`, `step` apart, fell on an allowed day.
bool AnyAllowed(int repeatOn, double from, double to, double step) {
  if (to - from >= 7.0) return true;
  for (double t = from; t <= to + 1e-9; t += step)
    if (Allowed(repeatOn, Weekday(t))) return true;
  return false;
}

// Days until the event is due; negative for one past; `skip` when today's
// weekday is not among its days, `open` when it is due now, `missed` when a
// run passed unopened.
double Wait(const Event& e, double t0, bool& open, bool& skip, bool& missed) {
  open = skip = missed = false;
  if (!Allowed(e.repeatOn, Weekday(t0))) return skip = true, 0;
  const double hour = 1.0 / 24;
  double next = e.next;
  const double length = std::max(e.interval, 1) * UnitDays(e.unit);
  if (next + hour < t0) {
    if (!e.repeat) return missed = true, next - t0;
    const double latest = next + std::floor((t0 - next) / length) * length;
    if (latest + hour < t0) {
      missed = AnyAllowed(e.repeatOn, next, latest, length);
      next = latest + length;
    } else {
      next = latest;
    }
  }
  if (next <= t0 && t0 <= next + hour) return open = true, 0;
  return next - t0;
}

}  // namespace plain

void Prepare() {
  velm::bench::RunChecker();
  const int user = velm::bench::LogIn({.session = kSession});
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();

  // Events from one hour to about a week ahead, some repeating, some on weekdays only.
  const double now = velm::NowDayNumber();
  TAdsTable schedule(&conn);
  schedule.SetTableName("schedule");
  OpenEncryptedTable(schedule);
  for (int i = 0; i < kEvents; ++i) {
    schedule.Append();
    schedule.FieldByName("USER_ID")->SetAsInteger(user);
    schedule.FieldByName("IS_GROUP")->SetAsBoolean(false);
    schedule.FieldByName("ENABLED")->SetAsBoolean(true);
    schedule.FieldByName("VISITED")->SetAsBoolean(false);
    schedule.FieldByName("MISSED")->SetAsBoolean(false);
    schedule.FieldByName("DESCRIPTION")->SetAsString(QStringLiteral("event %1").arg(i));
    schedule.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/page").arg(i % 97));
    schedule.FieldByName("DATETIME_NEXT")->SetAsFloat(now + 1.0 / 24 + (i % 168) / 24.0);
    schedule.FieldByName("REPEAT")->SetAsBoolean(i % 2 == 0);
    schedule.FieldByName("INTERVAL")->SetAsInteger(1 + i % 3);
    schedule.FieldByName("INTERVAL_UNIT")->SetAsInteger(i % 5);
    schedule.FieldByName("REPEAT_ON")->SetAsInteger(i % 3 == 0 ? 0 : 127);
    schedule.Post();
  }
  CloseEncryptedTable(schedule);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  Prepare();
  QuietDialogs dialogs;
  auto dm = std::make_unique<TdmKestrova>();
  dmKestrova = dm.get();
  dm->Dialogs = &dialogs;
  dm->DataModuleCreate();
  sqlite3* db = velm::bench::OpenRawTable("schedule", {.readOnly = true});

  const auto tick = [&] {
    if (!dm->LoggedIn) throw velm::bench::Failed("no user was taken up");
    int opened = 0;
    int interval = 0;
    const double s = velm::bench::Seconds([&] {
      interval = velm::RunScheduleTick(*dm, [&](int, const QString&) { ++opened; });
    });
    if (opened != 0 || interval < 170000) throw velm::bench::Failed("the tick found due events");
    return s;
  };
  const auto raw = [&] {
    int rows = 0, due = 0;
    const double s = velm::bench::Seconds([&] {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db,
                             "SELECT DBID, DATETIME_NEXT, REPEAT, REPEAT_ON, INTERVAL, INTERVAL_UNIT, URL, VISITED, MISSED "
                             "FROM SCHEDULE WHERE USER_ID=? AND IS_GROUP=0 AND ENABLED=1", -1, &st,
                             nullptr) != SQLITE_OK)
        throw velm::bench::Failed(sqlite3_errmsg(db));
      sqlite3_bind_int(st, 1, dm->UserId);
      const int columns = sqlite3_column_count(st);
      int next = -1, repeat = -1, repeatOn = -1, interval = -1, unit = -1, dbid = -1, url = -1;
      for (int c = 0; c < columns; ++c) {
        const QByteArray name = QByteArray(sqlite3_column_name(st, c)).toUpper();
        if (name == "DATETIME_NEXT") next = c;
        else if (name == "REPEAT") repeat = c;
        else if (name == "REPEAT_ON") repeatOn = c;
        else if (name == "INTERVAL") interval = c;
        else if (name == "INTERVAL_UNIT") unit = c;
        else if (name == "DBID") dbid = c;
        else if (name == "URL") url = c;
      }
      const double t0 = plain::Now();
      double m = 3.0 / 1440;  // the longest wait, three minutes
      while (sqlite3_step(st) == SQLITE_ROW) {
        const plain::Event e{sqlite3_column_double(st, next), sqlite3_column_int(st, repeat) != 0,
                             sqlite3_column_int(st, repeatOn), sqlite3_column_int(st, interval),
                             sqlite3_column_int(st, unit)};
        const int id = sqlite3_column_int(st, dbid);
        const QString address = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, url)));
        bool open = false, skip = false, missed = false;
        const double wait = plain::Wait(e, t0, open, skip, missed);
        if (!open && !skip && wait < m) m = wait;
        due += (open || missed) && id > 0;
        rows += address.isEmpty() ? 0 : 1;
      }
      sqlite3_finalize(st);
      benchmark::DoNotOptimize(m);
    });
    if (rows != kEvents) throw velm::bench::Failed("the selection missed rows");
    if (due != 0) throw velm::bench::Failed("the selection found due events");
    return s;
  };
  velm::bench::PairOptions options;
  options.rounds = 9;
  velm::bench::Pair("tick_10000_events", tick, raw, options);
  const int result = velm::bench::Main(argc, argv);
  sqlite3_close(db);
  dm.reset();
  return result;
}
