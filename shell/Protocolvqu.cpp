/*
 * Turns the path of an internal address into bytes. ProvidePage splits the path and tests its name
 * against the icon, the pictures, the pages, the two error pages and the about page in turn;
 * whatever matches none of them gets the not-found text. Fixed content comes from a resource table
 * built on first use and not changed afterwards, while the 404 and about pages are put together
 * for each request. The product identity can change at run time, so a mutex guards it against
 * requests on other threads.
 */
#include "shell/Protocolvqu.h"
#include "platform/core/Guard.h"

#include "platform/core/Versioninfo.h"
#include "platform/web/CommandGate.h"
#include "platform/web/WebBrowser.h"

#include <QDirIterator>
#include <QFile>
#include <QHash>

#include <mutex>

// Keeps the pages' resources in the program (they live in a static library).
static void InitPageResources() {
  // Q_INIT_RESOURCE declares the function it calls, so it has to be used outside any namespace.
  // Without this reference the linker may drop the resource data of a static library. The static
  // local makes it run once, even when threads race here.
  static const bool done = [] {
    Q_INIT_RESOURCE(pages);
    return true;
  }();
  (void)done;
}

namespace velm {
namespace {

std::mutex g_identityMutex;
QString g_productTitle = QStringLiteral("Velmorant");
QString g_version;
// Kept apart from g_version because an empty version is a valid result: it is stored and not
// worked out again.
bool g_versionSet = false;

QString BuildVersionText() {
  QString text;  // empty: the about page then shows no version
  Guard(__LINE__, ": uProtocolVQ:: Exception:\n", [&] {
    TVersionInfo info;
    text = AboutVersionText(info.GetVersionNumber(0), info.GetVersionNumber(1), info.GetVersionNumber(2),
                            info.GetVersionNumber(3));
  });
  return text;
}

// Copies both texts under the lock, so the caller formats them without holding it. The build's
// version is worked out on the first call, unless SetAboutPageIdentity has already set one.
void Identity(QString* title, QString* version) {
  std::lock_guard lock(g_identityMutex);
  if (!g_versionSet) {
    g_version = BuildVersionText();
    g_versionSet = true;
  }
  *title = g_productTitle;
  *version = g_version;
}

// Fills the page's placeholders ("<~name>", name in any case) in one pass.
QString FillPlaceholders(const QString& page, const QList<QPair<QString, QString>>& values) {
  // Inserted values are not scanned again: a value that itself contains "<~host>" stays plain
  // text. Values go in unchanged, so the caller escapes them first.
  QString out;
  out.reserve(page.size() + 256);
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = page.indexOf(QLatin1String("<~"), from);
    if (at < 0) break;
    out += QStringView(page).mid(from, at - from);
    bool filled = false;
    for (const auto& [name, value] : values) {
      // Near the end of the page mid() returns a shorter piece, which simply does not match.
      if (QStringView(page).mid(at, name.size()).compare(name, Qt::CaseInsensitive) == 0) {
        out += value;
        from = at + name.size();
        filled = true;
        break;
      }
    }
    // An unknown placeholder is kept as text; stepping past its "<~" keeps the loop moving.
    if (!filled) {
      out += QLatin1String("<~");
      from = at + 2;
    }
  }
  out += QStringView(page).mid(from);
  return out;
}

// Ends inside an open table cell; ProvidePage adds the title and version, then closes the cell,
// the table and the page.
const char* kAboutBeginning =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n"
    "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
    "<title>About</title></head>\n"
    "<body bgcolor=\"#FFFFFF\">\n"
    "<table width=\"400\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\"><tr>"
    "<td><img src=\"http://velmorant/images/velm_solo.gif\" width=\"25\" height=\"35\" alt=\"\"></td>"
    "<td style=\"font: 13pt/15pt Verdana; color: #000000\">";

}  // namespace

// Sets the flag even for an empty version, so the build's own number does not replace it later.
void SetAboutPageIdentity(const QString& productTitle, const QString& version) {
  std::lock_guard lock(g_identityMutex);
  g_productTitle = productTitle;
  g_version = version;
  g_versionSet = true;
}

QString AboutVersionText(int major, int minor, int release, int build) {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(major)
      .arg(minor, 2, 10, QLatin1Char('0'))
      .arg(release, 2, 10, QLatin1Char('0'))
      .arg(build);
}

InternalRequest SplitInternalPath(const QString& path) {
  InternalRequest r;
  qsizetype cut = -1;
  for (qsizetype i = 0; i < path.size(); ++i)
    if (path[i] == QLatin1Char('?') || path[i] == QLatin1Char('#')) {
      cut = i;
      break;
    }
  r.name = (cut >= 0 ? path.left(cut) : path).toLower();
  r.query = cut >= 0 ? path.mid(cut + 1) : QString();
  const qsizetype sep = r.query.indexOf(QLatin1String("://"));
  r.scheme = sep >= 0 ? r.query.left(sep) : QString();
  // Without "://" the first two characters are dropped unread, so "//example.com/x" still gives
  // "example.com"; a shorter query gives an empty host.
  QString host = sep >= 0 ? r.query.mid(sep + 3) : r.query.mid(2);
  host.truncate(1000);
  // Each cut can only shorten the host, so the earliest stop character wins whatever the order of
  // the three.
  for (const QChar stop : {QLatin1Char('/'), QLatin1Char('#'), QLatin1Char('?')}) {
    const qsizetype at = host.indexOf(stop);
    if (at >= 0) host.truncate(at);
  }
  r.host = host;
  return r;
}

QByteArray PageResource(const QString& name) {
  // The pages and pictures are few and small: read (and unpacked) once, then
  // shared read-only by the threads that serve them.
  static const QHash<QString, QByteArray> resources = [] {
    InitPageResources();
    QHash<QString, QByteArray> all;
    QDirIterator it(QStringLiteral(":/velm-pages"));
    while (it.hasNext()) {
      QFile file(it.next());
      // The key is the file name as stored, while lookups are upper-cased: a resource is found
      // only if its stored name is upper case and equals the whole name asked for, extension
      // included.
      if (file.open(QIODevice::ReadOnly)) all.insert(it.fileName(), file.readAll());
    }
    return all;
  }();
  // A lookup by name only: nothing from an address reaches another resource.
  return resources.value(name.toUpper());
}

// The apostrophe is replaced last; done first, the "&" of its "&#39;" would itself be escaped.
QString HtmlEscape(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")); }

// "//Word/Sub?Arg" gives the word "word", the path "/sub/" and the argument "Arg", whose case is
// kept. Without a slash after the word the path is "/".
InternalCommand ParseInternalCommand(const QString& command) {
  InternalCommand c;
  qsizetype i = 0;
  while (i < command.size() && command[i] == QLatin1Char('/')) ++i;
  const QString rest = command.mid(i);
  const qsizetype q = rest.indexOf(QLatin1Char('?'));
  const QString beforeQuery = q >= 0 ? rest.left(q) : rest;
  c.argument = q >= 0 ? rest.mid(q + 1) : QString();
  const qsizetype slash = beforeQuery.indexOf(QLatin1Char('/'));
  c.word = (slash >= 0 ? beforeQuery.left(slash) : beforeQuery).toLower();
  c.path = slash >= 0 ? beforeQuery.mid(slash).toLower() : QString();
  if (!c.path.endsWith(QLatin1Char('/'))) c.path += QLatin1Char('/');
  return c;
}

}  // namespace velm

void ProvidePage(const QString& path, bool& fullyAvailable, QByteArray& content, QString& /*text*/) {
  // Set before any branch, so not-found texts and empty answers count as complete too.
  fullyAvailable = true;
  const velm::InternalRequest r = velm::SplitInternalPath(path);
  auto serveResource = [&](const QString& resource) -> bool {
    const QByteArray bytes = velm::PageResource(resource);
    if (bytes.isEmpty()) return false;
    content += bytes;
    return true;
  };
  auto notFound = [&] { content += ("Velmorant page not found: " + velm::HtmlEscape(path)).toUtf8(); };

  // A missing icon leaves the content empty instead of adding the not-found text.
  if (r.name.startsWith(QLatin1String("favicon.ico"))) {
    serveResource(QStringLiteral("PGIMG_FAVICON"));
    return;
  }
  if (r.name.startsWith(QLatin1String("images/"))) {
    // "images/velm_solo.gif" becomes "velm_solo.gif", then "VELM_SOLO", and is served from
    // PGIMG_VELM_SOLO. Names under five characters, extension included, get an empty answer.
    QString image = r.name.mid(7, 100);
    if (image.size() < 5) return;
    image = image.toUpper().remove(QLatin1String(".GIF")).remove(QLatin1String(".JPG")).remove(QLatin1String(".BMP"));
    if (!serveResource(QStringLiteral("PGIMG_") + image)) notFound();
    return;
  }
  if (r.name.startsWith(QLatin1String("pages/"))) {
    QString page = r.name.mid(6, 100);
    if (page.size() < 5) return;
    // ".HTML" has to go before ".HTM"; the other way round "HELP.HTML" would end up as "HELPL".
    page = page.toUpper().remove(QLatin1String(".HTML")).remove(QLatin1String(".HTM"));
    if (!serveResource(QStringLiteral("PG_") + page)) notFound();
    return;
  }
  if (r.name.startsWith(QLatin1String("error/dns"))) {
    serveResource(QStringLiteral("PG_DNSERROR"));
    return;
  }
  if (r.name.startsWith(QLatin1String("error/404"))) {
    QString page = QString::fromUtf8(velm::PageResource(QStringLiteral("PG_ERROR404")));
    // The program's own page, whose links run commands: a command named in
    // its address is neither shown nor linked, and text from the address is
    // escaped.
    const velm::InternalRequest failed =
        velm::web::IsCommandAddress(r.query) || velm::web::IsCommandAddress(QUrl::fromPercentEncoding(r.query.toUtf8()))
            ? velm::InternalRequest{}
            : r;
    const QString home = failed.scheme + QStringLiteral("://") + failed.host + QLatin1Char('/');
    const QString link = velm::web::CommandGate::ProgramPageMayLink(home) ? home : home.mid(failed.scheme.size());
    content += velm::FillPlaceholders(
                   page, {{QStringLiteral("<~url>"), velm::HtmlEscape(failed.query)},
                          {QStringLiteral("<~host>"), velm::HtmlEscape(link)},
                          {QStringLiteral("<~domain>"), velm::HtmlEscape(failed.host)}})
                   .toUtf8();
    return;
  }
  // An exact match, unlike the prefixes above: "about?x" arrives here as "about", but "about/" is
  // not found.
  if (r.name == QLatin1String("about")) {
    QString title, version;
    velm::Identity(&title, &version);
    content += QByteArray(velm::kAboutBeginning);
    // One byte per character, to suit the single-byte charset the page declares; characters
    // outside Latin-1 are lost.
    content += (velm::HtmlEscape(title) + QStringLiteral(" - Version ") + version).toLatin1();
    content += "</td></tr></table></body></html>";
    return;
  }
  notFound();
}

void RunInternalCommand(const QString& command, QObject* sender) {
  if (!qobject_cast<velm::web::WebBrowser*>(sender)) return;
  const velm::InternalCommand parsed = velm::ParseInternalCommand(command);
  Q_UNUSED(parsed);  // no "velmorant:" command has an action
}
