// libFuzzer target: a page's mailto: address, any bytes, with the scheme put
// in front and as given, and as the name of a field that names a file. What
// would reach the mail program carries no field that takes a file
// ("attach", "attachment", "insert"), however often it is decoded, and a
// second pass changes nothing.
#include "platform/shell/Mail.h"

#include <QByteArray>
#include <cstdlib>

namespace {

void Check(const QString& address) {
  const QString once = velm::desktop::WithoutAttachments(address);
  if (once.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive) && velm::desktop::CarriesAttachment(once.mid(7)))
    std::abort();
  if (velm::desktop::WithoutAttachments(once) != once) std::abort();
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(c | 0x20);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// A reader's view of a field's name, worked out apart from Mail.cpp:
// decoded ("%" and two hex digits) until it no longer changes, "+" read as
// a blank, blanks around it, controls and invisible characters left out.
bool ReaderSeesAFileField(QByteArray name) {
  for (bool changed = true; changed;) {
    changed = false;
    QByteArray decoded;
    for (qsizetype i = 0; i < name.size(); ++i) {
      if (name[i] == '%' && i + 2 < name.size() && Hex(name[i + 1]) >= 0 && Hex(name[i + 2]) >= 0) {
        decoded += char(Hex(name[i + 1]) * 16 + Hex(name[i + 2]));
        i += 2;
        changed = true;
      } else {
        decoded += name[i];
      }
    }
    name = decoded;
  }
  QString word = QString::fromUtf8(name).replace(QLatin1Char('+'), QLatin1Char(' '));
  word.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
  word = word.trimmed().toLower();
  return word == QLatin1String("attach") || word == QLatin1String("attachment") || word == QLatin1String("insert");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString given = QString::fromUtf8(
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  Check(QStringLiteral("mailto:") + given);
  Check(given);
  // Given as a field's name: when a reader would take it for a field that
  // names a file, the file never reaches the mail program.
  const QString field = QStringLiteral("mailto:a@b.example?") + given + QStringLiteral("=/etc/passwd");
  Check(field);
  const QByteArray name = given.toUtf8();
  const bool oneName = !name.contains('&') && !name.contains('?') && !name.contains(';') && !name.contains('=');
  if (oneName && ReaderSeesAFileField(name) &&
      velm::desktop::WithoutAttachments(field).contains(QStringLiteral("/etc/passwd")))
    std::abort();
  return 0;
}
