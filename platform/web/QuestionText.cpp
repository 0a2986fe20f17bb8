#include "platform/web/QuestionText.h"

#include "platform/web/ShownHost.h"

namespace velm::web {

namespace {

// A long local address is cut: the question must stay readable.
constexpr int kMaxSiteChars = 200;

bool IsLineSeparator(char16_t c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Bidirectional controls (U+200E/200F, U+202A-202E, U+2066-2069, U+061C)
// and the other invisible format characters (zero-width spaces and joiners,
// the byte order mark), controls, and halves of a pair that lost the other.
bool IsHidden(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
      return true;
    default:
      return false;
  }
}

// The site an origin or an address names: its host (in its ASCII form when
// its letters could pass for another host's), or a local file's address
// (the origin "file://" names none: every local page has it); a blob: or
// filesystem: address carries the origin that made it.
QString SiteOf(QUrl url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("blob") || scheme == QLatin1String("filesystem")) url = QUrl(url.path());
  if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
    return url.path().size() > 1 ? url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString() : QString();
  return ShownHost(url.host(QUrl::EncodeUnicode));
}

}  // namespace

QString PlainQuestionText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if ((c < 0x10000 && IsLineSeparator(char16_t(c))) || c == U'\t') {
      if (!out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
    } else if (!IsHidden(c)) {
      out += QString::fromUcs4(&c, 1);
    }
  }
  return out.trimmed();
}

QString PlainQuestionLines(const QString& text) {
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (!IsLineSeparator(c)) {
      line += text[i];
      continue;
    }
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
    lines << PlainQuestionText(line);
    line.clear();
  }
  lines << PlainQuestionText(line);
  return lines.join(QLatin1Char('\n'));
}

QString PlainQuestionAddress(const QString& address) {
  // The host is judged as the line shows it.
  return PlainQuestionText(ShownAddress(PlainQuestionText(address)));
}

QString InitiatorSiteName(const QUrl& origin, const QUrl& address, const QString& fallbackSite) {
  QString name = PlainQuestionText(SiteOf(origin));
  if (name.isEmpty()) name = PlainQuestionText(SiteOf(address));
  if (name.isEmpty()) name = PlainQuestionText(fallbackSite);
  if (name.isEmpty()) return QStringLiteral("(no site)");
  if (name.size() > kMaxSiteChars) name = name.left(kMaxSiteChars - 1) + QChar(0x2026);
  return name;
}

}  // namespace velm::web
