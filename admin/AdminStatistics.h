#pragma once
// Rules of the statistics page without widgets: event names, the text of a
// duration in days, the date buttons and the audit statement.
#include <QDate>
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

// The text a report's header prints for the users whose audit it sums.
inline constexpr const char* kAllUsers = "all users";

}  // namespace velm::admin
