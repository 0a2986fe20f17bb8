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

QDateTime FromDayNumber(double days) {
  const double whole = std::floor(days);
  qint64 ms = std::llround((days - whole) * kMsPerDay);
  qint64 dayCount = qint64(whole);
  if (ms >= qint64(kMsPerDay)) {  // rounding up to the next midnight
    ms -= qint64(kMsPerDay);
    ++dayCount;
  }
  return QDateTime(kEpoch.addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double NowDayNumber() { return ToDayNumber(QDateTime::currentDateTime()); }

}  // namespace velm
