#pragma once
// A plain crawler on the program's web engine, the baseline of the spider
// benchmark: up to `parallel` plain pages (hidden in a shown window, as
// background tabs are) load at once, each completed page
// has its links read and is closed, and links are followed breadth first on
// the start page's site down to `depth` link steps. Nothing is harvested,
// nothing is stored. Event-driven: Run() spins an event loop until the queue
// and the pages in flight are empty.
#include <QString>
#include <QStringList>

namespace velm::bench {

struct CrawlOptions {
  QString startUrl;
  int depth = 3;          // link steps from the start page
  int parallel = 1;       // pages loading at once
  int pageTimeoutMs = 30000;
  int runTimeoutMs = 600000;
};

struct CrawlResult {
  QStringList visited;  // examined pages, in the order of examination
  int failed = 0;       // pages whose navigation failed or that timed out
  double seconds = 0;   // from the start to the last page examined
  bool timedOut = false;
};

// The same-site test of both crawlers: the host of `url` equals `host` or
// is a sub-domain of it, and the ports are equal.
bool SameSite(const QString& url, const QString& host, int port);

// A link as the crawlers queue it: cut at "#", trimmed, http or https only;
// empty when it is not followed.
QString CrawlableLink(const QString& href);

CrawlResult PlainCrawl(const CrawlOptions& options);

}  // namespace velm::bench
