#pragma once
// Short dates as the date controls show and read them, with a format each
// control owns (nothing here is process-wide).

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace velm {

struct ShortDateFormat {
  // Day, month and year, in the order and with the separator of the format.
  QString format = QStringLiteral("dd.MM.yyyy");
  QChar separator = QLatin1Char('.');

  QString Format(const QDate& date) const;
  // Reads "d.m.y" in the format's order; blanks around the parts are allowed
  // (an input mask leaves them), a two-digit year falls in 1950 … 2049.
  std::optional<QDate> Parse(const QString& text) const;
};

// The Qt input mask for a mask of the form "!99/99/0000;1; ": '0' a required
// and '9' an optional digit, '/' the date separator, the third field the blank.
QString QtInputMaskOf(const QString& editMask, QChar dateSeparator);

// The edit mask of kDateEditMask's kind for a format: two digits for the day
// and the month, four for the year, in the format's order.
QString EditMaskOf(const ShortDateFormat& format);

// Shows an error message for a control; tests replace it to read the text.
using ErrorMessageHandler = std::function<void(QWidget* parent, const QString& text)>;
ErrorMessageHandler& ErrorMessage();

}  // namespace velm
