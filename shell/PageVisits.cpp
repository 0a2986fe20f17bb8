/*
 * Turns page visits and schedule requests into rows of the data module's tables. A visit first
 * passes CountsAsVisit, then goes to the in-memory URL lists, the history row, the purge of old
 * history and the tracking row, in that order. A schedule request first resolves its folder
 * through FindScheduleFolder, because the event row needs the folder's id as its parent. The purge
 * and the folder search share the query dm.q, so each closes it before setting new SQL and again
 * when done. Checksums are written to the event rows of the same schedule table.
 */
#include "shell/PageVisits.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/core/Guard.h"
#include "shell/MainfrmNavigationRules.h"
#include "store/Kestdm.h"

#include <algorithm>

namespace velm {

namespace {

// Keeps the spelling that came first: with "a" and "C" in the list, "B" goes in before "C", while
// "c" finds "C" at its insertion point and is dropped. The binary search works only while each
// insertion uses this same case-blind order.
void AddSorted(QStringList& list, const QString& url) {
  // The list is sorted ignoring case and holds no duplicates.
  const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
  const auto at = std::lower_bound(list.begin(), list.end(), url, less);
  if (at != list.end() && at->compare(url, Qt::CaseInsensitive) == 0) return;
  list.insert(at, url);
}

}  // namespace

bool RecordPageVisit(TdmKestrova& dm, const QString& location, const QString& referrer) {
  if (!CountsAsVisit(location)) return false;
  // Newest first, and repeated visits are kept here, unlike in the sorted list below. Either list
  // may be null and is then skipped.
  if (dm.RecentHistoryUrls) dm.RecentHistoryUrls->insert(0, location);
  if (dm.HistoryUrls) AddSorted(*dm.HistoryUrls, location);
  // Read once, so the history row, the purge limit and the tracking row of one visit agree on the
  // time.
  const QDateTime now = dm.Now();

  TAdsTable& history = *dm.tblHistory;
  const QString key = HistoryKey(location);
  // The lookup uses the same HistoryKey result that a new row stores, so a later visit to the
  // address finds the row again.
  if (history.Locate(QStringLiteral("URL"), key, loCaseInsensitive)) {
    history.Edit();
  } else {
    history.Append();
    history.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm.UserId);
    history.FieldByName(QStringLiteral("URL"))->SetAsString(key);
  }
  history.FieldByName(QStringLiteral("LAST_VISITED"))->SetAsDateTime(now);
  TField* visited = history.FieldByName(QStringLiteral("VISITED"));
  // A new row has no count yet, so null is taken as 0 and the first visit stores 1; a row holding
  // 4 becomes 5.
  visited->SetAsInteger((visited->IsNull() ? 0 : visited->AsInteger()) + 1);
  history.Post();

  // Rows unvisited for 30 days go, looked for only once the oldest visit
  // known has reached that age.
  const QDateTime last = now.addDays(-30);
  // The cached oldest visit spares most calls the delete. It is invalid until the first purge has
  // run, which forces that one. If the oldest row left is 12 days old, the test stays false for
  // about 18 more days. The visit's own row is already posted with the current time, so it is not
  // deleted.
  if (!dm.HistoryOldestVisit.isValid() || dm.HistoryOldestVisit < last) {
    TAdsQuery& q = *dm.q;
    q.Close();
    q.SQL.SetText(QStringLiteral("delete from history where user_id=:u and last_visited<:last"));
    q.ParamByName(QStringLiteral("u"))->SetAsInteger(dm.UserId);
    q.ParamByName(QStringLiteral("last"))->SetAsDateTime(last);
    q.ExecSQL();
    // The open table must not keep (and later edit) rows that are gone.
    if (q.RowsAffected() > 0) history.Refresh();
    q.Close();
    q.SQL.SetText(QStringLiteral("select min(last_visited) from history where user_id=:u"));
    q.ParamByName(QStringLiteral("u"))->SetAsInteger(dm.UserId);
    q.Open();
    // min() over no rows gives a null, so both an empty result and a null field count as "nothing
    // older than now".
    const QDateTime oldest = q.Eof() || q.Fields(0)->IsNull() ? now : q.Fields(0)->AsDateTime();
    q.Close();
    // A last visit dated in the future, as after the clock was set back, is capped at now;
    // otherwise it would put off the next purge by the extra time.
    dm.HistoryOldestVisit = std::min(oldest, now);
  }

  TAdsTable& tracking = *dm.tblTracking;
  // Unlike history, tracking gets a new row for each counted visit, cut to the column's size. An
  // empty referrer leaves its field unset.
  tracking.Append();
  tracking.FieldByName(QStringLiteral("URL"))->SetAsString(location.left(kTrackingUrlSize));
  if (!referrer.isEmpty()) tracking.FieldByName(QStringLiteral("REFERRER"))->SetAsString(referrer);
  tracking.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm.UserId);
  tracking.FieldByName(QStringLiteral("ACCESS_TIME"))->SetAsDateTime(now);
  tracking.Post();
  return true;
}

int FindScheduleFolder(TdmKestrova& dm, const QString& description) {
  // The group name comes from a web page: it is bound, never pasted into the text.
  TAdsQuery& q = *dm.q;
  // Stays 0 when the query returns no row, which callers read as "no such folder".
  int id = 0;
  try {
    q.Close();
    q.SQL.SetText(QStringLiteral(
        "select dbid from schedule where is_group=true and user_id=:u and description=:d"));
    q.ParamByName(QStringLiteral("u"))->SetAsInteger(dm.UserId);
    q.ParamByName(QStringLiteral("d"))->SetAsString(description);
    q.Open();
    if (!q.Eof()) id = q.Fields(0)->AsInteger();
  } catch (...) {
    // A search that failed is not "no folder": that would add a second one.
    velm::GuardCaught(__LINE__, ": TdmKestrova::FindScheduleFolder Exception:\n");
    // The query is shared, so it is closed on the failure path too before the exception goes on to
    // the caller.
    q.Close();
    throw;
  }
  q.Close();
  return id;
}

// Writes up to two rows: a folder when the group has none yet, then the event under it. The folder
// has to be posted first, since its id is what the event stores in PARENT_ID. Without a group the
// parent stays 0, the same value a folder itself gets. A failed folder search leaves by exception
// before the first Append.
int AddScheduleEvent(TdmKestrova& dm, const ScheduleRequest& request) {
  TAdsTable& schedule = *dm.tblSchedule;
  int parent = 0;
  if (!request.group.isEmpty()) {
    parent = FindScheduleFolder(dm, request.group);
    if (parent == 0) {
      schedule.Append();
      schedule.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm.UserId);
      schedule.FieldByName(QStringLiteral("PARENT_ID"))->SetAsInteger(0);
      schedule.FieldByName(QStringLiteral("IS_GROUP"))->SetAsBoolean(true);
      schedule.FieldByName(QStringLiteral("ENABLED"))->SetAsBoolean(true);
      schedule.FieldByName(QStringLiteral("DESCRIPTION"))->SetAsString(request.group.left(100));
      schedule.Post();
      parent = FindScheduleFolder(dm, request.group.left(100));
    }
  }
  schedule.Append();
  schedule.FieldByName(QStringLiteral("USER_ID"))->SetAsInteger(dm.UserId);
  schedule.FieldByName(QStringLiteral("PARENT_ID"))->SetAsInteger(parent);
  schedule.FieldByName(QStringLiteral("IS_GROUP"))->SetAsBoolean(false);
  schedule.FieldByName(QStringLiteral("REPEAT"))->SetAsBoolean(request.repeat);
  // A one-time event stores interval 0, and its unit and repeat day are left unset.
  schedule.FieldByName(QStringLiteral("INTERVAL"))->SetAsInteger(request.repeat ? request.interval : 0);
  if (request.repeat) {
    schedule.FieldByName(QStringLiteral("INTERVAL_UNIT"))->SetAsInteger(request.intervalUnit);
    schedule.FieldByName(QStringLiteral("REPEAT_ON"))->SetAsInteger(request.repeatOn);
  }
  schedule.FieldByName(QStringLiteral("ENABLED"))->SetAsBoolean(true);
  schedule.FieldByName(QStringLiteral("DESCRIPTION"))->SetAsString(request.Description().left(100));
  schedule.FieldByName(QStringLiteral("URL"))->SetAsString(request.url.left(200));
  // An event started by `after` is due then: without DATETIME_NEXT the timer
  // would only ever find it missed.
  if (const QDateTime start = request.Start(dm.Now()); start.isValid()) {
    // The full date and time goes into all three fields, so the start and the next due time come
    // from a single value.
    schedule.FieldByName(QStringLiteral("DATE_START"))->SetAsDateTime(start);
    schedule.FieldByName(QStringLiteral("TIME_START"))->SetAsDateTime(start);
    schedule.FieldByName(QStringLiteral("DATETIME_NEXT"))->SetAsDateTime(start);
  } else {
    // Neither a time nor a delay: due now (an empty time would read as long
    // past and the event would only be found missed).
    schedule.FieldByName(QStringLiteral("DATETIME_NEXT"))->SetAsDateTime(dm.Now());
  }
  schedule.FieldByName(QStringLiteral("VISITED"))->SetAsBoolean(false);
  schedule.FieldByName(QStringLiteral("MISSED"))->SetAsBoolean(false);
  // A bare time needs some date to be stored as a date-time; 30 December 1899 is day zero of the
  // TDateTime format, so the value carries only the time of day.
  if (request.timeEnd.isValid())
    schedule.FieldByName(QStringLiteral("TIME_END"))->SetAsDateTime(QDateTime(QDate(1899, 12, 30), request.timeEnd));
  // The end date is stored as midnight at the start of that day.
  if (request.dateEnd.isValid())
    schedule.FieldByName(QStringLiteral("DATE_END"))->SetAsDateTime(QDateTime(request.dateEnd, QTime(0, 0)));
  schedule.Post();
  // Read after Post, while the table still stands on the new event row.
  return schedule.FieldByName(QStringLiteral("DBID"))->AsInteger();
}

// Reports a change once: with 5 stored, a sum of 7 is written and gives true, and the next call
// with 7 gives false. A row without a sum counts a first nonzero sum as a change.
bool UpdateEventChecksum(TdmKestrova& dm, int eventId, int sum) {
  TAdsTable& schedule = *dm.tblSchedule;
  if (!schedule.Locate(QStringLiteral("DBID"), eventId)) return false;
  TField* stored = schedule.FieldByName(QStringLiteral("CHECKSUM"));
  if (!stored->IsNull() && stored->AsInteger() == sum) return false;
  if (stored->IsNull() && sum == 0) return false;  // an empty sum reads as 0
  schedule.Edit();
  stored->SetAsInteger(sum);
  schedule.Post();
  return true;
}

}  // namespace velm
