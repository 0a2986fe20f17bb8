/*
 * Plain string work that keeps no state: it cuts a page address down to its host, joins an icon
 * link to the page that names it, and decides which addresses qualify for a download. The page
 * test reuses the host cut, while the icon test parses with QUrl. An empty string stands for no
 * result.
 */
#include "favorites/IconAddress.h"

#include <QUrl>

namespace velm::favorites {

namespace {
QString CutAt(QString text, QChar c) {
  const qsizetype at = text.indexOf(c);
  if (at >= 0) text.truncate(at);
  return text;
}
}  // namespace

QString DomainOfAddress(const QString& address) {
  QString host = address;
  const qsizetype scheme = host.indexOf(QLatin1String("://"));
  if (scheme >= 0) host = host.mid(scheme + 3, 1000);
  qsizetype skip = 0;
  while (skip < host.size() && host[skip] == QLatin1Char('/')) ++skip;
  host = host.mid(skip, 100);
  // Each cut only shortens the text, so their order does not matter: what stays ends before the
  // first of the four characters.
  for (QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('?'), QLatin1Char('#')}) host = CutAt(host, c);
  return host.trimmed().toLower();
}

QString AbsoluteIconAddress(const QString& key, const QString& href) {
  if (href.contains(QLatin1String("://"))) return href;
  QString base;
  const qsizetype scheme = key.indexOf(QLatin1String("://"));
  if (href.startsWith(QLatin1Char('/'))) {
    // Behind the scheme and host of the page.
    const qsizetype slash = scheme >= 0 ? key.indexOf(QLatin1Char('/'), scheme + 3) : -1;
    base = slash >= 0 ? key.left(slash) : key;
  } else {
    // Behind the page's directory.
    base = CutAt(CutAt(key, QLatin1Char('#')), QLatin1Char('?'));
    const qsizetype last = base.lastIndexOf(QLatin1Char('/'));
    // With "://" at 4 the host starts at 7, so the slashes at 5 and 6 do not count as a directory;
    // a bare host gets its "/" below.
    if (scheme >= 0 && last >= scheme + 3) base = base.left(last + 1);
    else base += QLatin1Char('/');
  }
  if (base.isEmpty()) return {};
  return base + href;
}

bool FetchableIconAddress(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  const QString host = url.host().toLower();
  return !host.isEmpty() && host != QLatin1String("velmorant");
}

bool SiteOfAddressFetchable(const QString& address) {
  const QString lower = address.trimmed().toLower();
  // The scheme is tested here because DomainOfAddress also returns a host for addresses without
  // one.
  if (!lower.startsWith(QLatin1String("http://")) && !lower.startsWith(QLatin1String("https://"))) return false;
  const QString host = DomainOfAddress(address);
  return !host.isEmpty() && host != QLatin1String("velmorant");
}

}  // namespace velm::favorites
