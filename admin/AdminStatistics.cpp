/*
 * Turns statistics data into display text and builds the SQL that the data module runs. Dates pass
 * through one format, derived once from the system locale, so grids and date edits agree. The
 * statements are returned as lists of lines, which the caller joins and binds.
 */
#include "admin/AdminStatistics.h"

#include <cmath>

namespace velm::admin {

QString EventName(int eventId) {
  switch (eventId) {
    case 1: return QStringLiteral("ok");
    case 100: return QStringLiteral("first start");
    case 101: return QStringLiteral("start");
    case 102: return QStringLiteral("end");
    case 103: return QStringLiteral("login ok");
    case 104: return QStringLiteral("login error");
    case 105: return QStringLiteral("end of permitted hours");
    default: return QStringLiteral("unknown");
  }
}

QString DurationText(double days) {
  // NaN and infinities give an empty text.
  if (!std::isfinite(days)) return {};
  const bool negative = days < 0;
  // Whole seconds, so 0.9999999 of a day reads 1 days 00:00:00, not 23:59:60.
  const qint64 total = std::llround(std::fabs(days) * 86400.0);
  // Example: 1.5 days are 129600 seconds, so whole is 1 and rest is 43200, which reads "1 days
  // 12:00:00".
  const qint64 whole = total / 86400;
  const qint64 rest = total % 86400;
  QString text = negative ? QStringLiteral("-") : QString();
  if (whole != 0) text += QString::number(whole) + QStringLiteral(" days ");
  text += QStringLiteral("%1:%2:%3")
              .arg(rest / 3600, 2, 10, QLatin1Char('0'))
              .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
              .arg(rest % 60, 2, 10, QLatin1Char('0'));
  return text;
}

QString DateFormatOf(const QLocale& locale) {
  const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
  const QString iso = QStringLiteral("yyyy-MM-dd");
  // This also catches MMMM; both stand for month names, which digits cannot replace.
  if (shortFormat.contains(QLatin1String("MMM"))) return iso;
  // The parts in their order, and the first mark between two of them.
  QString order;
  QChar separator;
  bool quoted = false;
  for (const QChar ch : shortFormat) {
    // Text in quotes is literal, so its letters are not date parts.
    if (ch == QLatin1Char('\'')) quoted = !quoted;
    if (quoted || ch == QLatin1Char('\'')) continue;
    if (ch == QLatin1Char('d') || ch == QLatin1Char('M') || ch == QLatin1Char('y')) {
      // Each part counts once, however often its letter repeats: "dd.MM.yyyy" gives the order
      // "dMy".
      if (!order.contains(ch)) order += ch;
    } else if (separator.isNull() && order.size() == 1 && ch.isPunct()) {
      // Only a mark seen after the first part and before the second is taken. "M/d/yy" gives the
      // order "Mdy" and "/", hence "MM/dd/yyyy".
      separator = ch;
    }
  }
  if (order.size() != 3 || separator.isNull()) return iso;
  QStringList parts;
  for (const QChar ch : order)
    parts << (ch == QLatin1Char('d') ? QStringLiteral("dd") : ch == QLatin1Char('M') ? QStringLiteral("MM")
                                                                                      : QStringLiteral("yyyy"));
  return parts.join(separator);
}

QString ConsoleDateFormat() {
  // Read once, so a change of the system locale shows only after a restart.
  static const QString format = DateFormatOf(QLocale::system());
  return format;
}

QString DateText(const QDate& date) { return date.toString(ConsoleDateFormat()); }

QString DateTimeText(const QDateTime& at) {
  return at.isValid() ? DateText(at.date()) + at.time().toString(QStringLiteral(" hh:mm:ss")) : QString();
}

// Qt numbers Monday 1 to Sunday 7. The remainder makes Sunday 0, which stays put, while a
// Wednesday goes back three days.
QDate WeekStart(const QDate& today) { return today.addDays(-(today.dayOfWeek() % 7)); }

QDate MonthStart(const QDate& today) { return QDate(today.year(), today.month(), 1); }

QStringList AuditSql(bool orderByHits, bool oneUser) {
  QStringList sql = {QStringLiteral("select SUM(ACCESSES)  SUM_A, SUM(TIME_SPEND) as SUM_T, PATH from audit "),
                     QStringLiteral("WHERE ACCESS_TIME>=:d1 AND ACCESS_TIME<:d2 ")};
  // The :user parameter exists only in this variant, so the caller must bind it only then.
  if (oneUser) sql << QStringLiteral("AND USER_ID=:user ");
  // The order refers to columns by position: 1 is SUM_A, 2 is SUM_T.
  sql << QStringLiteral("group by PATH ")
      << (orderByHits ? QStringLiteral("order by 1 desc ") : QStringLiteral("order by 2 desc "));
  return sql;
}

QStringList InitialAuditSql() {
  return {QStringLiteral("select SUM(ACCESSES)  SUM_A, SUM(TIME_SPEND) as SUM_T, PATH from audit"),
          QStringLiteral("group by PATH"), QStringLiteral("order by 2 desc")};
}

QStringList EventSql() {
  // Rows with event id 1, "ok", are left out.
  return {QStringLiteral("select * from event"), QStringLiteral("where user_id=:user "),
          QStringLiteral("and event_id>1"), QStringLiteral("order by event_time desc")};
}

QStringList TrackingSql() {
  return {QStringLiteral("select * from tracking"), QStringLiteral("where user_id=:user "),
          QStringLiteral("order by access_time desc")};
}

}  // namespace velm::admin
