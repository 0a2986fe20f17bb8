#include "shell/MainfrmNavigationRules.h"

#include "platform/web/CommandGate.h"
#include "platform/web/WebBrowser.h"

#include <QUrl>
#include <cstring>

namespace velm {

namespace {
constexpr int kMaxAddressText = 1000;

bool StartsWithNoCase(const QString& text, const char* prefix) {
  return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Spaces, controls, quotes, brackets and non-ASCII as %XX (UTF-8); every
// other character, "%" included, as it is.
QString EscapedForAddress(const QString& text) {
  QString out;
  for (const char c : text.toUtf8()) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7F && !std::strchr("\"<>\\^`{|}", c)) out += QLatin1Char(c);
    else out += QString::asprintf("%%%02X", u);
  }
  return out;
}
}  // namespace

int ProgressPercent(int progress, int progressMax) {
  if (progressMax <= 0) return 0;
  const int percent = static_cast<int>(static_cast<qint64>(progress) * 100 / progressMax);
  return percent > 100 ? 0 : percent;
}

NewWindowTarget NewWindowFor(int mode, int popups) {
  if (mode == 1 || popups == 0) return NewWindowTarget::Blocked;
  if ((mode == 0 && popups == 1) || mode == 3) return NewWindowTarget::PopupWindow;
  return NewWindowTarget::Page;
}

QString CancelledNavigationAddress(const QString& source) {
  if (!StartsWithNoCase(source, web::kErrorPageCancelled)) return {};
  // The text from the "#" on, as the page carries the address behind it.
  const QString rest = source.mid(static_cast<int>(qstrlen(web::kErrorPageCancelled)));
  return QStringLiteral("http://velmorant/canceled?") + rest.left(kMaxAddressText);
}

QString ErrorPageReplacement(const QString& url, const QString& location) {
  QString page;
  const char* prefix = nullptr;
  if (StartsWithNoCase(url, web::kErrorPageDns)) {
    prefix = web::kErrorPageDns;
    page = QStringLiteral("http://velmorant/error/dns");
  } else if (StartsWithNoCase(url, web::kErrorPage404)) {
    prefix = web::kErrorPage404;
    page = QStringLiteral("http://velmorant/error/404");
  } else {
    return {};
  }
  const QString rest = url.mid(static_cast<int>(qstrlen(prefix)));
  const qsizetype hash = rest.indexOf(QLatin1Char('#'));
  const QString address = hash >= 0 ? rest.mid(hash + 1).left(kMaxAddressText) : location;
  // The error page itself failed: it is not wrapped in another one.
  if (StartsWithNoCase(address.trimmed(), "http://velmorant/error/")) return {};
  // The page would show the command and hand it to the address box.
  if (web::IsCommandAddress(address) || web::IsCommandAddress(QUrl::fromPercentEncoding(address.toUtf8()))) return {};
  // What would make the page's own address invalid (spaces, quotes,
  // brackets) is escaped, so that it loads; escapes already there stay.
  return page + QLatin1Char('?') + EscapedForAddress(address);
}

bool CountsAsVisit(const QString& location) {
  const QString trimmed = location.trimmed();
  return !trimmed.isEmpty() && location != QLatin1String("about:blank") &&
         location != QLatin1String("http://velmorant/about") &&
         !location.toLower().startsWith(QLatin1String("http://velmorant/error/"));
}

QString HistoryKey(const QString& location) { return location.left(kHistoryUrlSize); }

}  // namespace velm
