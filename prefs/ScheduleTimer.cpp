#include "prefs/ScheduleTimer.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/DayNumber.h"
#include "store/Kestdm.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace velm {

double IntervalUnitDays(int unit) {
  switch (unit) {
    case 1: return 1.0 / 24;
    case 2: return 7.0;
    case 3: return 30.0;
    case 4: return 91.0;
    default: return 1.0;
  }
}

bool WeekdayAllowed(int repeatOn, int weekday) {
  const int mask = repeatOn == 0 ? 255 : repeatOn;
  return (mask & (1 << weekday)) != 0;
}

int WeekdayOf(double day) { return DateOfDayNumber(day).dayOfWeek() % 7; }

namespace {

// Whether any run between `from` and `to` (both runs, `step` apart) fell on
// a day the mask allows: only those were really missed.
bool AnyRunAllowed(int repeatOn, double from, double to, double step) {
  if (to - from >= 7.0) return true;  // a whole week holds every allowed day
  for (double t = from; t <= to + 1e-9; t += step)
    if (WeekdayAllowed(repeatOn, WeekdayOf(t))) return true;
  return false;
}

}  // namespace

EventStep DecideScheduledEvent(const ScheduledEvent& event, double t0) {
  EventStep step;
  if (!WeekdayAllowed(event.repeatOn, WeekdayOf(t0))) {
    step.skipped = true;
    return step;
  }
  double next = event.next;
  const double length = std::max(event.interval, 1) * IntervalUnitDays(event.unit);
  if (next + kScheduleHour < t0) {
    if (!event.repeat) {
      step.missed = true;
      step.wait = next - t0;
      return step;
    }
    // A late repeating event catches up in one step: its last run not after
    // now is opened when it lies within the hour; otherwise that run was
    // missed too and the event waits for its next run.
    const double latest = next + std::floor((t0 - next) / length) * length;
    if (latest + kScheduleHour < t0) {
      step.missed = AnyRunAllowed(event.repeatOn, next, latest, length);
      next = latest + length;
    } else {
      next = latest;
    }
  }
  if (next <= t0 && t0 <= next + kScheduleHour) {
    step.open = true;
    if (event.repeat) step.storedNext = next + (std::floor((t0 - next) / length) + 1) * length;
    return step;
  }
  step.wait = next - t0;
  return step;
}

namespace {

void Exec(TAdsQuery& q, const char* sql, int dbid, const double* next = nullptr) {
  q.Close();
  q.SQL.SetText(QLatin1String(sql));
  q.ParamByName(QStringLiteral("id"))->SetAsInteger(dbid);
  if (next) q.ParamByName(QStringLiteral("d"))->SetAsDayNumber(*next);
  q.ExecSQL();
}

}  // namespace

int RunScheduleTick(TdmKestrova& dm, const std::function<void(int dbid, const QString& url)>& open) {
  const double t0 = ToDayNumber(dm.Now());
  double m = kScheduleLongestWait;
  TAdsQuery& qq = *dm.qq;
  TAdsQuery& q = *dm.q;
  qq.Close();
  // Only the fields the rules read.
  qq.SQL.SetText(QStringLiteral(
      "select DBID, DATETIME_NEXT, REPEAT, REPEAT_ON, INTERVAL, INTERVAL_UNIT, URL, VISITED, MISSED from schedule "
      "where user_id=:u and is_group=false and enabled=true"));
  qq.ParamByName(QStringLiteral("u"))->SetAsInteger(dm.UserId);
  const bool deleteVisited = dm.event_visited_del == 1;

  // The rows are read as the engine gives them, and only the few a tick
  // changes or opens are kept: the changes are stored once the reading is
  // done, in the rows' order. A value that does not read ends the walk at
  // its row, after the changes of the rows before it.
  struct Change {
    int dbid;
    bool repeat;
    EventStep step;
    bool remove;
    QString url;
  };
  std::vector<Change> changes;
  std::exception_ptr failed;
  qq.ReadRows([&](const velm::ads::Statement& st) {
    if (failed) return;
    try {
      ScheduledEvent event;
      event.dbid = int(velm::ads::ColumnAsLargeInt(st, 0));
      event.next = velm::ads::ColumnAsFloat(st, 1, ftDateTime);
      event.repeat = velm::ads::ColumnAsBoolean(st, 2);
      event.repeatOn = int(velm::ads::ColumnAsLargeInt(st, 3));
      event.interval = int(velm::ads::ColumnAsLargeInt(st, 4));
      event.unit = int(velm::ads::ColumnAsLargeInt(st, 5));
      const EventStep step = DecideScheduledEvent(event, t0);
      if (!step.open && !step.skipped && step.wait < m) m = step.wait;
      // Only a run-once event is done after its visit: a repeating one stays
      // for its next run.
      const bool remove = deleteVisited && !event.repeat && (step.open || velm::ads::ColumnAsBoolean(st, 7)) &&
                          !(step.missed || velm::ads::ColumnAsBoolean(st, 8));
      if (step.missed || step.open || remove)
        changes.push_back({event.dbid, event.repeat, step, remove,
                           step.open ? velm::ads::ColumnAsString(st, 6) : QString()});
    } catch (...) {
      failed = std::current_exception();
    }
  });
  for (const Change& c : changes) {
    if (c.step.missed)
      Exec(q, c.repeat ? "update schedule set missed=true where dbid=:id"
                       : "update schedule set missed=true, enabled=false where dbid=:id",
           c.dbid);
    if (c.step.open) {
      if (c.repeat)
        Exec(q, "update schedule set visited=true, missed=false, DATETIME_NEXT=:d where dbid=:id", c.dbid,
             &c.step.storedNext);
      else
        Exec(q, "update schedule set visited=true, enabled=false where dbid=:id", c.dbid);
      if (open) open(c.dbid, c.url);
    }
    if (c.remove) Exec(q, "delete from schedule where dbid=:id", c.dbid);
  }
  q.Close();
  if (failed) std::rethrow_exception(failed);
  const double ms = (m - (ToDayNumber(dm.Now()) - t0)) * 86400000.0;
  if (ms <= 0) return kScheduleShortestMs;
  return static_cast<int>(std::llround(std::min(ms, 3.0 * 60000)));  // day arithmetic is not exact to the ms
}

}  // namespace velm
