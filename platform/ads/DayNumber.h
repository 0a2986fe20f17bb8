#pragma once
// Date and time values as day numbers: whole days since 30 Dec 1899 plus the
// fraction of the day, in local time (the class library's date-time form).
// Date, Time and TimeStamp fields are stored this way, so "now - 10",
// "+ 1/1440", floor() and SUM() over stored values work as day arithmetic.
//
//   double d = velm::ToDayNumber(QDateTime::currentDateTime()) - 10;
//   QDateTime t = velm::FromDayNumber(d);
#include <QDateTime>

namespace velm {

double ToDayNumber(const QDateTime& t);
double ToDayNumber(const QDate& d);
double ToDayFraction(const QTime& t);   // 0 <= result < 1
QDateTime FromDayNumber(double days);
QDate DateOfDayNumber(double days);  // FromDayNumber(days).date() without the time zone's look-up
double NowDayNumber();

}  // namespace velm
