/*
 * Parses the attribute texts of page commands into dates, times, repeat rules and flags, and sums
 * text bytes for change detection. ParseScheduleRequest asks its callback for one attribute after
 * another and passes the texts that need parsing to the functions above it; ScheduleRequest::Start
 * later settles the starting moment against a given time. Unreadable text raises no error: it
 * becomes an invalid date or time, a default or false. The two TextChecksum overloads must agree
 * on the same text.
 */
#include "shell/MainfrmDocumentRules.h"

#include <QRegularExpression>

namespace velm {

namespace {

int FullYear(int year, int digits) {
  // The number of digits decides, not the value: "0024" stays the year 24.
  if (digits > 2) return year;
  // The century that brings the year within 50 years of now.
  const int now = QDate::currentDate().year();
  int full = now - now % 100 + year;
  // With the current year 2024 the window is 1974 to 2073: 73 stays 2073, while 74 first gives
  // 2074 and then 1974.
  if (full > now + 49) full -= 100;
  else if (full < now - 50) full += 100;
  return full;
}

const QRegularExpression& DateTimePattern() {
  // The pattern limits only the number of digits; a month 13 or an hour 25 passes here and is
  // turned down by QDate or QTime.
  static const QRegularExpression re(
      QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
  return re;
}

const QRegularExpression& TimePattern() {
  static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?\s*$)"));
  return re;
}

}  // namespace

QDateTime ParseEventDateTime(const QString& text) {
  const QRegularExpressionMatch m = DateTimePattern().match(text);
  if (!m.hasMatch()) return {};
  const QDate date(FullYear(m.captured(3).toInt(), static_cast<int>(m.captured(3).size())), m.captured(1).toInt(),
                   m.captured(2).toInt());
  QTime time(0, 0);
  // When the seconds are left out, group 6 is empty and toInt() gives 0. A date alone keeps
  // midnight.
  if (m.hasCaptured(4)) time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time);
}

QTime ParseEventTime(const QString& text) {
  const QRegularExpressionMatch m = TimePattern().match(text);
  // Once the short form matches, its result stands: "25:00" gives an invalid time and is not tried
  // as a date-time.
  if (m.hasMatch()) return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QDateTime full = ParseEventDateTime(text);
  return full.isValid() ? full.time() : QTime();
}

bool ParseRepeat(const QString& text, int* interval, int* unit) {
  if (text.isEmpty()) return false;
  static const QString units = QStringLiteral("dhwmq");  // index = the unit's code
  const int code = static_cast<int>(units.indexOf(text.back().toLower()));
  if (code < 0) return false;
  bool ok = false;
  // "W" alone leaves no number to read, so the interval is 1; a sign is dropped, so "-3d" gives 3.
  const int number = text.left(text.size() - 1).toInt(&ok);
  *interval = ok ? std::abs(number) : 1;
  *unit = code;
  return true;
}

int ParseRepeatOn(const QString& text) {
  int mask = 0;
  for (int d = 1; d <= 7; ++d)
    if (text.contains(QChar(u'0' + d))) mask |= 1 << (d - 1);
  // All seven days together give 127, so 255 arises only when no day was named.
  return mask == 0 ? 255 : mask;
}

int ParseAfter(const QString& text) {
  const int after = text.trimmed().toInt();
  return after < 0 ? 10 : after;
}

QDateTime ScheduleRequest::Start(const QDateTime& now) const {
  if (datetime.isValid()) return datetime;
  if (after > 0) return now.addSecs(after);
  return {};
}

ScheduleRequest ParseScheduleRequest(const std::function<QString(const QString&)>& attribute) {
  ScheduleRequest r;
  r.group = attribute(QStringLiteral("group"));
  r.url = attribute(QStringLiteral("url"));
  r.datetime = ParseEventDateTime(attribute(QStringLiteral("datetime")));
  r.timeEnd = ParseEventTime(attribute(QStringLiteral("time_end")));
  const QString dateEnd = attribute(QStringLiteral("datetime_end"));
  // An invalid date-time has an invalid date, so a missing attribute still reads as "none".
  r.dateEnd = ParseEventDateTime(dateEnd).date();
  r.eventTitle = attribute(QStringLiteral("event_title"));
  r.repeat = ParseRepeat(attribute(QStringLiteral("repeat")), &r.interval, &r.intervalUnit);
  if (r.repeat) r.repeatOn = ParseRepeatOn(attribute(QStringLiteral("repeat_on")));
  else r.interval = 0;
  r.after = ParseAfter(attribute(QStringLiteral("after")));
  return r;
}

bool NavigateInNewTab(const QString& newtab) {
  return !newtab.isEmpty() && newtab != QLatin1String("0") && newtab.toLower() != QLatin1String("false");
}

int SortModeOfOrder(const QString& order) {
  const QString o = order.toLower();
  if (o == QLatin1String("url")) return 1;
  if (o == QLatin1String("label")) return 0;
  if (o == QLatin1String("time")) return 2;
  return -1;
}

int TextChecksum(const QByteArray& bytes) {
  quint32 sum = 0;  // unsigned arithmetic wraps as the stored 32-bit value does
  // Going through signed char gives the same sum whether the platform's char is signed or not:
  // 0xE9 adds 4294967273, which is -23 in 32 bits.
  for (char c : bytes) sum += static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(c)));
  return static_cast<int>(sum);
}

int TextChecksum(const QString& text) {
  // The sum over the UTF-8 bytes, without making them.
  quint32 sum = 0;
  // Extends the sign as the byte overload does. U+00E9 becomes 0xC3 and 0xA9, which add -61 and
  // -87, together -148.
  const auto add = [&sum](quint32 byte) { sum += static_cast<quint32>(static_cast<qint32>(static_cast<signed char>(byte))); };
  const QChar* p = text.constData();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = p[i].unicode();
    if (c < 0x80) {
      sum += c;
      continue;
    }
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1].unicode())) {
      // Stepping i past the low surrogate keeps it from being counted again as a lone one. U+1F600
      // gives F0 9F 98 80, a sum of -345.
      c = QChar::surrogateToUcs4(static_cast<char16_t>(c), p[++i].unicode());
    } else if (QChar::isSurrogate(c)) {
      sum += u'?';  // as the UTF-8 encoder writes a lone surrogate
      continue;
    }
    if (c < 0x800) {
      add(0xC0 | (c >> 6));
      add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      add(0xE0 | (c >> 12));
      add(0x80 | ((c >> 6) & 0x3F));
      add(0x80 | (c & 0x3F));
    } else {
      add(0xF0 | (c >> 18));
      add(0x80 | ((c >> 12) & 0x3F));
      add(0x80 | ((c >> 6) & 0x3F));
      add(0x80 | (c & 0x3F));
    }
  }
  return static_cast<int>(sum);
}

}  // namespace velm
