#include "favorites/FavoritesClipboard.h"

#include <algorithm>

namespace velm::favorites {

namespace {

QByteArray Bytes(const QString& text) { return text.toLocal8Bit(); }

int Number(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

}  // namespace

QByteArray EncodeLinks(const std::vector<ClipLink>& links, bool cut) {
  const QByteArray sep = cut ? kCutSeparator : kCopySeparator;
  QByteArray out;
  for (const ClipLink& l : links) {
    for (const QByteArray& field :
         {Bytes(l.address), Bytes(l.title), Bytes(l.resourceUrl), QByteArray("0"), QByteArray::number(l.key),
          QByteArray::number(l.typeId), QByteArray::number(l.privacy)}) {
      out += field;
      out += sep;
    }
  }
  out += '\0';
  return out;
}

QByteArray EncodeAddresses(const std::vector<ClipLink>& links, bool cut) {
  const QByteArray sep = cut ? kCutSeparator : kCopySeparator;
  QByteArray out;
  for (size_t i = 0; i < links.size(); ++i) {
    if (i) out += sep;
    out += Bytes(links[i].url);
  }
  out += '\0';
  return out;
}

std::vector<ClipLink> DecodeLinks(const QByteArray& block) {
  QByteArray text = block;
  if (const qsizetype zero = text.indexOf('\0'); zero >= 0) text.truncate(zero);
  // Every field ends with "\n\r" in both writers' forms; splitting on it keeps
  // an empty field in its place (a line reader would take the "\r\n" that an
  // empty field makes of two separators for one line end).
  const QList<QByteArray> fields = text.split('\n');
  std::vector<QString> values;
  for (qsizetype i = 0; i + 1 < fields.size(); ++i) values.push_back(QString::fromLocal8Bit(fields[i]));
  // Each piece after the first starts with the "\r" of the previous separator.
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i].startsWith(QLatin1Char('\r'))) values[i].remove(0, 1);
  std::vector<ClipLink> links;
  for (size_t at = 0; at + 7 <= values.size(); at += 7) {
    ClipLink l;
    l.key = Number(values[at + 4]);
    if (l.key == 0) continue;
    l.address = values[at].trimmed();
    l.title = values[at + 1].trimmed();
    l.resourceUrl = values[at + 2].trimmed();
    l.typeId = std::clamp(Number(values[at + 5]), 0, 6);
    l.privacy = std::clamp(Number(values[at + 6]), 0, 2);
    l.url = l.address;
    links.push_back(l);
  }
  return links;
}

QStringList AddressLines(const QString& text) {
  static const char* const prefixes[] = {"http://", "https://", "zaziv://", "ftp://", "www."};
  QStringList out;
  QString normalized = text;
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  for (const QString& raw : normalized.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    for (const char* p : prefixes)
      if (line.startsWith(QLatin1String(p))) {
        out << line;
        break;
      }
  }
  return out;
}

}  // namespace velm::favorites
