#pragma once
// Rules of the completed-document handler, apart from the widgets and
// tables: the page commands of ZAZIV_TAG elements, the dates they carry and
// the checksum that tells whether a watched page changed.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <functional>

namespace velm {

// A "schedule" page command, read from the element's attributes.
struct ScheduleRequest {
  QString group;
  QString url;
  QString eventTitle;
  QDateTime datetime;  // invalid: none
  QTime timeEnd;       // invalid: none
  QDate dateEnd;       // invalid: none
  bool repeat = false;
  int interval = 0;
  int intervalUnit = 0;  // 0 day, 1 hour, 2 week, 3 month, 4 quarter
  int repeatOn = 255;    // bit 1 << d for day d, Sunday = 0; 255 every day
  int after = 0;         // seconds; a negative value became 10
  // DESCRIPTION: the title, or the url when there is none.
  QString Description() const { return eventTitle.isEmpty() ? url : eventTitle; }
  // The start: the datetime, else now + after when after is above 0, else none.
  QDateTime Start(const QDateTime& now) const;
};

// Reads a request; `attribute` gives "" for a missing attribute.
ScheduleRequest ParseScheduleRequest(const std::function<QString(const QString&)>& attribute);

// Date and time texts of page commands, always in the fixed form
// "mm/dd/yy hh:nn:ss" (month first, "/" and ":"; the time may be left out,
// seconds too; a four-digit year is taken as it is, a two-digit one in the
// century that puts it within 50 years of now). Invalid when it does not parse.
QDateTime ParseEventDateTime(const QString& text);
// A time "hh:nn:ss" alone, or the time part of a full date-time text.
QTime ParseEventTime(const QString& text);

// repeat "3W" -> interval 3, unit 2; false when the text means no repetition.
bool ParseRepeat(const QString& text, int* interval, int* unit);
// repeat_on "17" -> 65 (Sunday and Saturday); 255 when no day 1..7 occurs.
int ParseRepeatOn(const QString& text);
// after: seconds, 0 when not an integer, 10 for a negative value.
int ParseAfter(const QString& text);

// "navigate": a new page unless newtab is empty, "0" or "false" (any case).
bool NavigateInNewTab(const QString& newtab);
// "sortpages": the sort mode of an order (url 1, label 0, time 2), -1 for none.
int SortModeOfOrder(const QString& order);

// The sum of the bytes of the text, each taken as a signed 8-bit value,
// wrapping in 32 bits: "abc" -> 294, byte 0xE9 -> -23. Stored checksums
// depend on this sum; being a sum, it cannot see a page whose content was
// only reordered (such a page is not marked changed).
int TextChecksum(const QByteArray& bytes);
// The same over the text's UTF-8 bytes.
int TextChecksum(const QString& text);

}  // namespace velm
