/*
 * Converts between Qt dates and times and day numbers, with invalid input giving 0 and both
 * reading functions sharing Split, so they agree on the day.
 */
#include "platform/ads/DayNumber.h"
#include <cmath>

namespace velm {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

double ToDayNumber(const QDate& d) { return d.isValid() ? double(kEpoch.daysTo(d)) : 0.0; }

double ToDayFraction(const QTime& t) {
  return t.isValid() ? t.msecsSinceStartOfDay() / kMsPerDay : 0.0;
}

double ToDayNumber(const QDateTime& t) {
  if (!t.isValid()) return 0.0;
  const QDateTime local = t.toLocalTime();
  return ToDayNumber(local.date()) + ToDayFraction(local.time());
}

namespace {

struct DayAndMs {
  qint64 day;
  qint64 ms;
};

DayAndMs Split(double days) {
  // Rounding down keeps the time positive before the epoch: -0.25 gives day -1 and 64800000 ms,
  // 18:00 on 29 Dec 1899.
  const double whole = std::floor(days);
  DayAndMs split{qint64(whole), std::llround((days - whole) * kMsPerDay)};
  // For 2.9999999999 the rounded time is 86400000 ms, which is no valid QTime; it becomes day 3, 0
  // ms.
  if (split.ms >= qint64(kMsPerDay)) {  // rounding up to the next midnight
    split.ms -= qint64(kMsPerDay);
    ++split.day;
  }
  return split;
}

}  // namespace

QDateTime FromDayNumber(double days) {
  const DayAndMs split = Split(days);
  return QDateTime(kEpoch.addDays(split.day), QTime::fromMSecsSinceStartOfDay(int(split.ms)));
}

QDate DateOfDayNumber(double days) { return kEpoch.addDays(Split(days).day); }

double NowDayNumber() { return ToDayNumber(QDateTime::currentDateTime()); }

}  // namespace velm
