/*
 * Finds addresses in free text, shortens them at their separators and rewrites texts for mail
 * links, file names and rule fields. The functions keep no state between calls except the rule
 * hosts: KeepRuleHost writes a long host to the registry under the key RuleDomainKey makes, and
 * RuleHostOfKey reads it back and checks it by making the key again. LikeUrlCutPosition walks back
 * through an address with NextCutPosition, and MailLinkListBody sends its joined list through
 * MailEscape.
 */
#include "pagetools/LinkTexts.h"

#include "platform/core/Guard.h"
#include "platform/registry/Registry.h"
#include "store/Kestsettings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace velm {

namespace {

bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.isSpace(); }

QString TrimBlanksAndControls(const QString& text) {
  qsizetype from = 0, to = text.size();
  while (from < to && IsBlankOrControl(text.at(from))) ++from;
  while (to > from && IsBlankOrControl(text.at(to - 1))) --to;
  return text.mid(from, to - from);
}

// Characters an address never holds unescaped.
bool EndsAddress(QChar c) {
  static const QString refused = QStringLiteral("<>\"`{}|\\^");
  return IsBlankOrControl(c) || refused.contains(c);
}

bool IsCut(QChar c) {
  return c == QLatin1Char('&') || c == QLatin1Char('=') || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
         c == QLatin1Char('?');
}

}  // namespace

QStringList ScanClipboardLinks(const QString& text) {
  static const QString markers[] = {QStringLiteral("http:/"), QStringLiteral("https:/"), QStringLiteral("ftp:/"),
                                    QStringLiteral("www.")};
  QStringList list;
  QSet<QString> seen;
  qsizetype from = 0;
  while (from < text.size()) {
    qsizetype start = -1;
    for (const QString& marker : markers) {
      const qsizetype at = text.indexOf(marker, from);
      if (at >= 0 && (start < 0 || at < start)) start = at;
    }
    if (start < 0) break;
    qsizetype end = start;
    while (end < text.size() && end - start < 255) {
      const char16_t c = text.at(end).unicode();
      if (c < 33 || c > 127) break;
      ++end;
    }
    const QString address = text.mid(start, end - start);
    if (!seen.contains(address.toCaseFolded())) {
      seen.insert(address.toCaseFolded());
      list.append(address);
    }
    // A marker is itself at least four printable characters, so end lies beyond start and the loop
    // moves on.
    from = end;
  }
  return list;
}

QString UrlFromSelectedText(const QString& selected) {
  QString text = TrimBlanksAndControls(selected);
  static const QRegularExpression email(QStringLiteral("^[A-Za-z0-9._%+~-]+@([A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+)$"));
  if (const QRegularExpressionMatch m = email.match(text); m.hasMatch()) return QStringLiteral("www.") + m.captured(1);
  for (const char* marker : {"http://", "ftp://", "https://", "www."}) {
    const qsizetype at = text.indexOf(QLatin1String(marker));
    if (at >= 0) {
      text = text.mid(at);
      break;
    }
  }
  // Without a marker the text is cut from its own beginning, so "read this" gives "read".
  qsizetype end = 0;
  while (end < text.size() && !EndsAddress(text.at(end))) ++end;
  return text.left(end);
}

QString BaseDomainOf(const QString& url) {
  const qsizetype slashes = url.indexOf(QLatin1String("//"));
  if (slashes < 0) {
    const qsizetype slash = url.indexOf(QLatin1Char('/'));
    return slash < 0 ? url : url.left(slash);
  }
  const QString rest = url.mid(slashes + 2);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  return slash < 0 ? rest : rest.left(slash);
}

namespace {
// Long hosts are kept by their keys in the registry, where the next run finds them.
QString RuleHostsKey() { return QLatin1Char('\\') + ProgramRegistryKey() + QStringLiteral("\\RuleHosts"); }
constexpr const char* kRuleHostsTag = ": TdmKestrova::RuleHosts Exception:\n";
// The longest host a name may have (253 characters), with room for a port and a user part.
constexpr int kRuleHostMax = 1000;
}  // namespace

QString RuleDomainKey(const QString& host) {
  if (host.size() <= kRuleDomainSize) return host;
  const QByteArray digest = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Sha1).toHex();
  // 24 + 1 + 15 characters fill the field of 40 exactly, and RuleHostOfKey tells a key by that
  // length and the "~" at index 24.
  return host.left(24) + QLatin1Char('~') + QString::fromLatin1(digest.left(15));
}

void KeepRuleHost(const QString& host) {
  if (host.size() <= kRuleDomainSize || host.size() > kRuleHostMax) return;
  const QString key = RuleDomainKey(host);
  Guard(__LINE__, kRuleHostsTag, [&] {
    TRegistry reg;
    if (reg.OpenKey(RuleHostsKey(), true) && reg.ReadString(key) != host) reg.WriteString(key, host);
  });
}

QString RuleHostOfKey(const QString& key) {
  if (key.size() != kRuleDomainSize || key.at(24) != QLatin1Char('~')) return key;
  // Stays empty when nothing could be read; an empty host makes an empty key, which differs from
  // the 40 characters of key, so key itself is returned.
  QString host;
  Guard(__LINE__, kRuleHostsTag, [&] {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(RuleHostsKey()) && reg.GetDataType(key) == TRegDataType::rdString) host = reg.ReadString(key);
  });
  // Only a host that makes this very key stands for it.
  return host.size() <= kRuleHostMax && RuleDomainKey(host) == key ? host : key;
}

QString ExclusionProposal(const QString& link) {
  if (const qsizetype q = link.indexOf(QLatin1Char('?')); q >= 0) return link.left(q);
  QString text = link;
  if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) text.truncate(hash);
  // The trailing separator goes first so that a folder proposes its parent: a/b/ becomes a/b and
  // then a/.
  if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'))) text.chop(1);
  const qsizetype last = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
  if (last >= 0) text.truncate(last + 1);
  return text;
}

bool IsExcludedLink(const QString& link, const QStringList& excludeParts) {
  // An empty part would match a link, as a text begins with the empty string, so the list must not
  // hold one.
  for (const QString& part : excludeParts)
    if (link.startsWith(part)) return true;
  return false;
}

int NextCutPosition(const QString& address, int position, bool forward) {
  const int step = forward ? 1 : -1;
  const int length = static_cast<int>(address.size());
  // A position counts the characters up to the cut, so the last of them is at n - 1; the loop's
  // bounds keep that index valid.
  int n = position + step;
  while (n > 0 && n < length && !IsCut(address.at(n - 1))) n += step;
  return std::clamp(n, 0, length);
}

int LikeUrlCutPosition(const QString& address, const QStringList& links) {
  int n = static_cast<int>(address.size());
  // One match is not enough, as the address itself may be in the list. For a/b/c with the links
  // a/b/c and a/b/d, 5 finds one and 4 finds two, so the result is 4.
  do {
    const QString prefix = address.left(n);
    int sharing = 0;
    for (const QString& link : links)
      if (link.startsWith(prefix) && ++sharing > 1) break;
    if (sharing > 1) break;
    n = NextCutPosition(address, n, false);
  } while (n > 1);
  return std::max(n, 1);
}

QString MailEscape(const QString& text) {
  static const QByteArray kept = "-._~,/:";
  QString out;
  const QByteArray bytes = text.toUtf8();
  out.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    // As a signed char, a byte from 0x80 up would be negative and index before the hex digits; é
    // is C3 A9 and gives %c3%a9.
    const auto c = static_cast<unsigned char>(byte);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kept.contains(byte)) {
      out += QLatin1Char(byte);
    } else {
      static const char hex[] = "0123456789abcdef";
      out += QLatin1Char('%');
      out += QLatin1Char(hex[c >> 4]);
      out += QLatin1Char(hex[c & 15]);
    }
  }
  return out;
}

QString MailLinkListBody(const QStringList& links) {
  QStringList trimmed;
  for (const QString& link : links) trimmed << TrimBlanksAndControls(link);
  // The comma is kept and the blank escaped, so the joins appear as ,%20 in the body.
  return MailEscape(trimmed.join(QLatin1String(", ")));
}

QString SafeFileName(const QString& title) {
  QString name;
  for (const QChar c : title) {
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    name += c.unicode() < 0x20 || c.unicode() == 0x7f || refused.contains(c) ? QLatin1Char('_') : c;
  }
  name.replace(QLatin1String(".."), QLatin1String("_"));
  name = name.trimmed();
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  // Trimmed again because the cut at 120 can leave a blank at the end.
  name = name.left(120).trimmed();
  return name.isEmpty() ? QStringLiteral("page") : name;
}

}  // namespace velm
