/*
 * Converts dates to text and back by a format held in each object, and derives input masks from
 * that format. EditMaskOf builds a mask in the format's field order, and QtInputMaskOf translates
 * such a mask to Qt's syntax.
 */
#include "components/ShortDate.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QStringList>

namespace velm {

QString ShortDateFormat::Format(const QDate& date) const { return date.toString(format); }

std::optional<QDate> ShortDateFormat::Parse(const QString& text) const {
  const QStringList parts = text.split(separator);
  if (parts.size() != 3) return std::nullopt;
  // The order of day, month and year follows the format.
  const int dPos = format.indexOf(QLatin1Char('d'));
  const int mPos = format.indexOf(QLatin1Char('M'));
  const int yPos = format.indexOf(QLatin1Char('y'));
  if (dPos < 0 || mPos < 0 || yPos < 0) return std::nullopt;
  // Counts the format letters standing before a position, which is the index of the matching part:
  // "dd.MM.yyyy" has them at 0, 3 and 6, giving 0, 1 and 2.
  auto rank = [&](int pos) { return int(pos > dPos) + int(pos > mPos) + int(pos > yPos); };
  int values[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const QString part = parts[i].trimmed();
    if (part.isEmpty() || part.size() > 4) return std::nullopt;
    bool ok = false;
    values[i] = part.toInt(&ok);
    // toInt accepts a leading sign, so signs are turned away separately.
    if (!ok || part.startsWith(QLatin1Char('+')) || part.startsWith(QLatin1Char('-'))) return std::nullopt;
    digits[i] = int(part.size());
  }
  const int d = values[rank(dPos)], m = values[rank(mPos)];
  int y = values[rank(yPos)];
  // The digits typed decide, not the value: "49" becomes 2049 and "50" becomes 1950, while "0049"
  // stays year 49.
  if (digits[rank(yPos)] <= 2) y += y < 50 ? 2000 : 1900;
  const QDate date(y, m, d);
  if (!date.isValid()) return std::nullopt;
  return date;
}

QString QtInputMaskOf(const QString& editMask, QChar dateSeparator) {
  const QStringList fields = editMask.split(QLatin1Char(';'));
  const QString pattern = fields.value(0);
  const QString blank = fields.value(2, QStringLiteral(" ")).left(1);
  QString mask;
  for (QChar ch : pattern) {
    if (ch == QLatin1Char('!')) continue;
    // Qt gives the two digits the opposite meaning, so they swap; other characters are escaped to
    // stay literal.
    if (ch == QLatin1Char('0')) mask += QLatin1Char('9');
    else if (ch == QLatin1Char('9')) mask += QLatin1Char('0');
    else if (ch == QLatin1Char('/')) mask += QLatin1Char('\\') + QString(dateSeparator);
    else mask += QLatin1Char('\\') + QString(ch);
  }
  return mask + QLatin1Char(';') + (blank.isEmpty() ? QStringLiteral(" ") : blank);
}

QString EditMaskOf(const ShortDateFormat& format) {
  QString order;
  // The first occurrence of each letter counts, so "dd.MM.yyyy" gives "dMy" and the mask
  // "!99/99/0000;1; ".
  for (QChar ch : format.format)
    if ((ch == QLatin1Char('d') || ch == QLatin1Char('M') || ch == QLatin1Char('y')) && !order.contains(ch)) order += ch;
  QStringList parts;
  for (QChar ch : order) parts << (ch == QLatin1Char('y') ? QStringLiteral("0000") : QStringLiteral("99"));
  return QLatin1Char('!') + parts.join(QLatin1Char('/')) + QStringLiteral(";1; ");
}

// Returns a reference to one static handler, so assigning to it changes what later callers get.
ErrorMessageHandler& ErrorMessage() {
  static ErrorMessageHandler handler = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QString(), text, QMessageBox::Ok);
  };
  return handler;
}

}  // namespace velm
