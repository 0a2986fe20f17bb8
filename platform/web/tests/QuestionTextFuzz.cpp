// libFuzzer target: page text for a question, any bytes. The result of one
// line holds no line separator, bidirectional control or other control.
#include "platform/web/QuestionText.h"

#include <QByteArray>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QString line = velm::web::PlainQuestionText(text);
  for (const QChar c : line) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x200E ||
        u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x061C)
      std::abort();
  }
  if (velm::web::PlainQuestionLines(text).split(QLatin1Char('\n')).join(QLatin1Char(' ')).contains(QChar(0x202E)))
    std::abort();
  (void)velm::web::InitiatorSiteName(QUrl(text), text);
  if (velm::web::InitiatorSiteName(QUrl(), QUrl(text), text).isEmpty()) std::abort();
  return 0;
}
