#pragma once
// Rules of the statistics page without widgets: event names, the text of a
// duration in days, the date buttons and the audit statement.
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace velm::admin {

// The name of an event id as the event grid shows it.
QString EventName(int eventId);

// A duration in days as "N days hh:mm:ss" ("hh:mm:ss" below one day).
QString DurationText(double days);

// "This week" starts on the Sunday on or before `today`; "This month" on the first.
QDate WeekStart(const QDate& today);
QDate MonthStart(const QDate& today);

// The audit statement of a period: paths summed, from :d1 (a midnight) up to
// before :d2 (the midnight after "To"); with `oneUser` only the rows of :user.
QStringList AuditSql(bool orderByHits, bool oneUser);
// The statement opened at start-up: every date, every user.
QStringList InitialAuditSql();

QStringList EventSql();
QStringList TrackingSql();

// The console's one date format, everywhere it shows or reads a date (the
// Audit tab's edits, the event and tracking grids, the printed reports): the
// desktop's short date, in its order and with its separator, as digits of a
// fixed width (two for day and month, four for the year) so that the date
// edits can mask it and no year reads two ways. A short date without digits
// for its month, or without a separator, gives yyyy-MM-dd.
QString DateFormatOf(const QLocale& locale);
QString ConsoleDateFormat();   // of QLocale::system()
QString DateText(const QDate& date);
QString DateTimeText(const QDateTime& at);   // the date, then hh:mm:ss

// The text a report's header prints for the users whose audit it sums.
inline constexpr const char* kAllUsers = "all users";

}  // namespace velm::admin
