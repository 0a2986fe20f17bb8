/*
 * Finds the installed manual, serves a chosen part of it over HTTP and builds the page lists that
 * the benchmark compares. One rule, DocSubtree::Serves, decides both what the server answers and
 * which crawled URLs count as pages, so the two cannot drift apart. WgetCrawl fetches the same
 * server's pages and turns the saved files into paths of the form HtmlPages gives. CompareSets can
 * therefore match the two lists as plain strings.
 */
#include "bench/spider/DocSite.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace velm::bench {

QString FindDocFolder() {
  QProcess dpkg;
  dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QString::fromLatin1(kDocPackage)});
  if (!dpkg.waitForFinished(30000)) return {};
  // dpkg prints one installed path per line. The first that ends in "/html/index.html" gives the
  // folder, so "/a/html/index.html" yields "/a/html".
  for (const QByteArray& line : dpkg.readAllStandardOutput().split('\n'))
    if (line.endsWith("/html/index.html")) return QFileInfo(QString::fromLocal8Bit(line)).path();
  return {};
}

bool DocSubtree::Serves(const QString& path) const {
  // The folder has no trailing slash, so the path must bring its own. Any ".." is refused, even
  // inside a file name.
  if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")) || !QFileInfo(folder + path).isFile())
    return false;
  // mid(1) drops the leading slash before the prefix test. With prefix "spi", "/spi-connect.html"
  // is served and "/sql-select.html" is not, while an existing "/x.css" is served under any
  // prefix.
  return !path.endsWith(QLatin1String(".html")) || path.mid(1).startsWith(prefix);
}

void ServeSubtree(velm::test::LoopbackHttpServer& server, const DocSubtree& site) {
  // The handler holds its own copy of the site, so later changes to the caller's object do not
  // reach it.
  server.setHandler([site](const velm::test::LoopbackHttpServer::Request& request) {
    velm::test::LoopbackHttpServer::Response response;
    QByteArray raw = request.path;
    // The query is cut before decoding, so an encoded "%3F" stays part of the file name.
    if (const int q = raw.indexOf('?'); q >= 0) raw.truncate(q);
    const QString path = QUrl::fromPercentEncoding(raw);
    QFile file(site.folder + path);
    if (site.Serves(path) && file.open(QIODevice::ReadOnly)) {
      response.body = file.readAll();
      if (path.endsWith(QLatin1String(".css"))) response.contentType = "text/css";
      else if (path.endsWith(QLatin1String(".svg"))) response.contentType = "image/svg+xml";
      else if (!path.endsWith(QLatin1String(".html"))) response.contentType = "application/octet-stream";
    } else {
      response.status = 404;
      response.body = "<html><head><title>Not found</title></head><body>Not found</body></html>";
    }
    return response;
  });
}

QStringList HtmlPages(const QStringList& urls, const DocSubtree& site) {
  QSet<QString> pages;
  for (const QString& url : urls) {
    const QString path = QUrl(url).path();
    // path() drops host, query and fragment, so URLs that differ only in those count as one page.
    if (path.endsWith(QLatin1String(".html")) && site.Serves(path)) pages.insert(path);
  }
  QStringList sorted(pages.begin(), pages.end());
  sorted.sort();
  return sorted;
}

WgetResult WgetCrawl(const QString& startUrl, int depth) {
  WgetResult result;
  QTemporaryDir dir;
  QProcess wget;
  wget.setWorkingDirectory(dir.path());
  QElapsedTimer clock;
  clock.start();
  wget.start(QStringLiteral("wget"), {QStringLiteral("-r"), QStringLiteral("-l"), QString::number(depth),
                                      QStringLiteral("-e"), QStringLiteral("robots=off"), QStringLiteral("-q"),
                                      QStringLiteral("-nH"), QStringLiteral("-P"), dir.path(), startUrl});
  if (!wget.waitForStarted(10000)) {
    result.error = QStringLiteral("wget did not start (run bench/spider/setup.sh)");
    return result;
  }
  wget.waitForFinished(600000);
  result.seconds = clock.nsecsElapsed() / 1e9;
  // 8: some answers were errors (a 404 on a page the manual links to), as on any site.
  if (wget.exitStatus() != QProcess::NormalExit || (wget.exitCode() != 0 && wget.exitCode() != 8)) {
    result.error = QStringLiteral("wget ended with %1").arg(wget.exitCode());
    return result;
  }
  // -nH leaves out the host folder, so a file saved as "spi.html" becomes "/spi.html", as in
  // HtmlPages. The names must be gathered here because the temporary folder is removed on return.
  QDirIterator it(dir.path(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) result.pages << QLatin1Char('/') + QDir(dir.path()).relativeFilePath(it.next());
  result.pages.sort();
  return result;
}

QString CompareSets(const QStringList& ours, const QStringList& theirs) {
  const QSet<QString> a(ours.begin(), ours.end()), b(theirs.begin(), theirs.end());
  // The benchmark's main takes a text that starts with "equal" as a match, so this wording is part
  // of the contract.
  if (a == b) return QStringLiteral("equal (%1 pages)").arg(a.size());
  const QSet<QString> extraSet = QSet<QString>(a).subtract(b);
  QStringList onlyOurs(extraSet.begin(), extraSet.end());
  const QSet<QString> missingSet = QSet<QString>(b).subtract(a);
  QStringList missing(missingSet.begin(), missingSet.end());
  onlyOurs.sort();
  missing.sort();
  auto some = [](const QStringList& list) {
    // Of seven pages, the first five are named and " …" follows; the count in the message is still
    // seven.
    return list.mid(0, 5).join(QLatin1String(" ")) + (list.size() > 5 ? QStringLiteral(" …") : QString());
  };
  return QStringLiteral("differs: %1 pages not in wget's set (%2), %3 of wget's pages missing (%4)")
      .arg(onlyOurs.size())
      .arg(some(onlyOurs))
      .arg(missing.size())
      .arg(some(missing));
}

}  // namespace velm::bench
