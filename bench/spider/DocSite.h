#pragma once
// The documentation site of the spider benchmark: the HTML manual that
// Debian's postgresql-doc-15 installs (./setup.sh installs it), served from
// a loopback server, and the same crawl by wget for the set of pages.
#include "testsupport/LoopbackHttpServer.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace velm::bench {

inline constexpr const char* kDocPackage = "postgresql-doc-15";

// The package's HTML folder (without the trailing "/"); empty when the
// package is not installed.
QString FindDocFolder();

// The part of the manual a run crawls: the HTML pages whose file names begin
// with `prefix` (all pages when empty), and every other file (style sheet,
// pictures); other pages answer 404 as pages missing from a mirror do.
struct DocSubtree {
  QString folder;
  QString prefix;
  bool Serves(const QString& path) const;  // "/sql-select.html"
};

// Serves the sub-tree on `server`.
void ServeSubtree(velm::test::LoopbackHttpServer& server, const DocSubtree& site);

// The HTML pages of the sub-tree among `urls`, as paths ("/index.html"),
// sorted, each once.
QStringList HtmlPages(const QStringList& urls, const DocSubtree& site);

struct WgetResult {
  QStringList pages;  // HTML pages saved, as paths, sorted
  double seconds = 0;
  QString error;      // empty when wget ran
};
// `wget -r -l <depth>` from `startUrl` into a temporary folder (robots.txt
// not asked for: the server has none).
WgetResult WgetCrawl(const QString& startUrl, int depth);

// "equal (n pages)" or what differs: the pages only one side has.
QString CompareSets(const QStringList& ours, const QStringList& theirs);

}  // namespace velm::bench
