#pragma once
// The schedule timer's rules: which of a user's browsing events a tick opens,
// marks missed or moves on, and when the next tick comes. Times are day
// numbers (platform/ads/DayNumber.h); the tick reads the data module's clock
// `Now`, so tests drive it with their own.
#include <QString>

#include <functional>

class TdmKestrova;

namespace velm {

inline constexpr double kScheduleHour = 1.0 / 24;
inline constexpr double kScheduleLongestWait = 3.0 / 1440;  // three minutes
inline constexpr int kScheduleShortestMs = 1000;
inline constexpr int kScheduleFormOpenMs = 10000;  // ticks while the form is open, and after it
inline constexpr int kScheduleEventAddedMs = 100;

// Length in days of INTERVAL_UNIT: 0 day, 1 hour, 2 week, 3 month (30 days),
// 4 quarter (91 days); any other value counts as a day.
double IntervalUnitDays(int unit);
// REPEAT_ON allows weekday d (Sunday 0); 0 means every day.
bool WeekdayAllowed(int repeatOn, int weekday);
// Weekday of a day number, Sunday 0 ... Saturday 6.
int WeekdayOf(double day);

// The fields of an enabled event that a tick reads.
struct ScheduledEvent {
  int dbid = 0;
  double next = 0;  // DATETIME_NEXT; empty reads as 0 (30 Dec 1899)
  bool repeat = false;
  int repeatOn = 0;
  int interval = 0;
  int unit = 0;
};

// What one tick does with one event at t0.
struct EventStep {
  bool skipped = false;  // today's weekday is not in REPEAT_ON: left alone
  bool missed = false;   // mark MISSED (a non-repeating event is disabled too)
  bool open = false;     // open it now
  double storedNext = 0; // a repeating event opened: its next DATETIME_NEXT
  double wait = 0;       // not opened: days until it is due (negative when past)
};
EventStep DecideScheduledEvent(const ScheduledEvent& event, double t0);

// One tick over the current user's enabled events: opens the due ones with
// `open` (the event's DBID and URL), stores what changed and returns the
// next interval in milliseconds. A database error ends the walk at that row
// and reaches the caller.
int RunScheduleTick(TdmKestrova& dm, const std::function<void(int dbid, const QString& url)>& open);

}  // namespace velm
