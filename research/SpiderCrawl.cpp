/*
 * Runs a crawl over one site, with a limited number of pages loading at once and one page examined
 * at a time. An address waits in queue_, moves to inFlight_ when its page is opened, and ends as
 * visited or failed; known_ keeps it from being queued twice. Load events and the timer only
 * update these lists and call Pump, which takes every next step. CrawlPages does the opening,
 * examining and closing, and it may call back into the crawl while doing so.
 */
#include "research/SpiderCrawl.h"

#include <QUrl>

namespace velm::research {

namespace {

// Links are compared as whole texts without regard to letter case.
QString Key(const QString& url) { return url.toLower(); }

}  // namespace

// Gives the host in lower case with the port if the address names one: host "Site.Test" with port
// 8080 becomes "site.test:8080". An empty result makes OnSite refuse every link.
QString StartHostOf(const QString& startUrl) {
  const QUrl url(startUrl.trimmed());
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
    return {};
  if (url.host().isEmpty()) return {};
  QString host = url.host(QUrl::FullyEncoded).toLower();
  // QUrl returns an IPv6 host without brackets; they keep its colons apart from the port's when
  // OnSite parses the text again.
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');  // IPv6
  return url.port() < 0 ? host : host + QLatin1Char(':') + QString::number(url.port());
}

QString CrawlLinkOf(const QString& href) {
  QStringView link(href);
  // The fragment goes before the blanks, so "a.html #top" becomes "a.html" and links to different
  // places in one page count as one address.
  if (const qsizetype hash = link.indexOf(QLatin1Char('#')); hash >= 0) link = link.left(hash);
  qsizetype from = 0, to = link.size();
  while (from < to && link[from].unicode() <= u' ') ++from;
  while (to > from && link[to - 1].unicode() <= u' ') --to;
  return link.sliced(from, to - from).toString();
}

bool IsWebLink(const QString& link) {
  // The length test refuses a bare scheme with nothing behind it.
  return (link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && link.size() > 7) ||
         (link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && link.size() > 8);
}

bool OnSite(const QString& link, const QString& startHost) {
  if (startHost.isEmpty() || !IsWebLink(link)) return false;
  const QUrl start(QStringLiteral("http://") + startHost);
  const QUrl url(link);
  if (!url.isValid()) return false;
  const QString host = start.host();
  const QString linkHost = url.host();
  if (host.isEmpty() || (linkHost != host && !linkHost.endsWith(QLatin1Char('.') + host))) return false;
  if (start.port() < 0) return true;
  // A link without a port counts with its scheme's default, so an https link matches a start host
  // given with port 443.
  const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
  return url.port(defaultPort) == start.port();
}

SpiderCrawl::SpiderCrawl(CrawlPages& pages, QObject* parent) : QObject(parent), pages_(pages) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { TimeOut(); });
}

SpiderCrawl::~SpiderCrawl() = default;

void SpiderCrawl::Start(const CrawlOptions& options) {
  if (running_) return;
  options_ = options;
  // With fewer than one page allowed, Pump could never hand anything out and the run would never
  // end.
  options_.parallelPages = qMax(1, options_.parallelPages);
  // The start page is level 1 and seeds are level 2. With the minimum of 2, links found on the
  // start page are opened, but links found on those pages are not.
  options_.maxLevel = qMax(2, options_.maxLevel);
  startHost_ = StartHostOf(options_.startUrl);
  running_ = true;
  stopRequested_ = false;
  queue_.clear();
  inFlight_.clear();
  ready_.clear();
  visited_.clear();
  known_.clear();
  failed_ = 0;
  if (options_.examineStartPage) Queue(options_.startUrl, 1);
  for (const QString& seed : options_.seeds) Queue(seed, 2);
  Report();
  Pump();
}

// While Pump is at work this only leaves the flag, and the run ends once the current step returns.
// Otherwise the run finishes within this call.
void SpiderCrawl::Stop() {
  stopRequested_ = true;
  Pump();
}

void SpiderCrawl::Queue(const QString& url, int level) {
  const QString key = Key(url);
  if (known_.contains(key)) return;
  // Marked when queued, not when visited, so an address found on several pages waits only once.
  known_.insert(key);
  queue_.push_back({url, level});
}

// The one loop of a run. Examining a page may wait for the engine, during
// which further events arrive and call Pump again: those calls only leave
// their mark (ready pages, the stop flag) for the loop already running.
void SpiderCrawl::Pump() {
  if (pumping_ || !running_) return;
  pumping_ = true;
  while (running_) {
    if (stopRequested_) {
      Finish();
      break;
    }
    // Loaded pages are examined before new ones are opened.
    if (!ready_.isEmpty()) {
      Examine(ready_.takeFirst());
      continue;
    }
    if (int(inFlight_.size()) < options_.parallelPages && !queue_.empty()) {
      HandOut();
      continue;
    }
    // With pages still loading the loop just ends; their events or the timer call Pump again.
    if (queue_.empty() && inFlight_.isEmpty()) Finish();
    break;
  }
  pumping_ = false;
  // Still running means that pages are loading or that Finished() has started a new run, whose own
  // call to Pump returned at once because pumping_ was set.
  if (!running_) return;
  ArmTimer();
  // A run started from inside the end of the previous one begins here.
  if (!ready_.isEmpty() || (int(inFlight_.size()) < options_.parallelPages && !queue_.empty()))
    QTimer::singleShot(0, this, [this] { Pump(); });
}

void SpiderCrawl::HandOut() {
  const Waiting next = queue_.front();
  queue_.pop_front();
  // The start URL is the start page itself: it is not opened again.
  const int id = next.level == 1 ? options_.startPageId : pages_.OpenPage(next.url, options_.startPageId);
  // An id already in flight is refused, because later events name a page by its id alone and two
  // entries could not be told apart.
  if (id <= 0 || IndexOfPage(id) >= 0) {
    ++failed_;  // no page for it: counted, never waited for
    Report();
    return;
  }
  inFlight_ << Loading{next.url, id, next.level + 1, QDeadlineTimer(options_.pageTimeoutMs)};
  // The start page has usually completed already; the others report it.
  if (next.level == 1 && pages_.PageComplete(id)) {
    inFlight_.last().ready = true;
    ready_ << id;
  }
}

void SpiderCrawl::Examine(int pageId) {
  const int index = IndexOfPage(pageId);
  if (index < 0) return;  // gone meanwhile
  // The entry leaves the list before any call to pages_, so events for this page that arrive
  // during the examination find nothing and are ignored.
  const Loading page = inFlight_.takeAt(index);
  const bool isStart = pageId == options_.startPageId;
  // A redirect may have taken the page elsewhere: its address is known too,
  // and a page that left the site is not the site's.
  const QString location = pages_.PageLocation(pageId);
  if (!location.isEmpty()) known_.insert(Key(location));
  if (!isStart && options_.followLinks && IsWebLink(location) && !OnSite(location, startHost_)) {
    ++failed_;
    Report();
    pages_.ClosePage(pageId);
    return;
  }
  visited_ << page.url;
  Report();
  // linkLevel is the level the page's links would get: with maxLevel 3, links on a level 2 page
  // are followed and those on a level 3 page are not.
  const bool follow = options_.followLinks && page.linkLevel <= options_.maxLevel;
  const QStringList links = pages_.ExaminePage(pageId, follow);
  if (follow && running_) {
    for (const QString& href : links) {
      const QString link = CrawlLinkOf(href);
      if (!IsWebLink(link) || known_.contains(Key(link)) || !OnSite(link, startHost_)) continue;
      Queue(link, page.linkLevel);
    }
    Report();
  }
  // The start page was not opened by the crawl and is left open.
  if (!isStart) pages_.ClosePage(pageId);
}

void SpiderCrawl::PageLoaded(int pageId) {
  const int index = IndexOfPage(pageId);
  if (!running_ || index < 0 || inFlight_[index].ready) return;
  inFlight_[index].ready = true;
  ready_ << pageId;
  Pump();
}

void SpiderCrawl::PageFailed(int pageId, int waitedMs) {
  const int index = IndexOfPage(pageId);
  if (!running_ || index < 0) return;
  // Copied first, because Fail removes the entry.
  const QString url = inFlight_[index].url;
  Fail(index);
  pages_.PageDropped(url, waitedMs);
  Pump();
}

void SpiderCrawl::Fail(int index) {
  // Taken out before ClosePage, so a PageGone caused by the closing finds no entry and does
  // nothing further.
  const Loading page = inFlight_.takeAt(index);
  ready_.removeAll(page.pageId);
  ++failed_;
  Report();
  if (page.pageId != options_.startPageId) pages_.ClosePage(page.pageId);
}

// A page closed from outside is dropped without counting as failed, which frees its place for the
// next address.
void SpiderCrawl::PageGone(int pageId) {
  const int index = IndexOfPage(pageId);
  if (index < 0) return;
  inFlight_.removeAt(index);
  ready_.removeAll(pageId);
  Report();
  Pump();
}

bool SpiderCrawl::HoldsPage(int pageId) const { return running_ && IndexOfPage(pageId) >= 0; }

int SpiderCrawl::IndexOfPage(int pageId) const {
  for (int i = 0; i < inFlight_.size(); ++i)
    if (inFlight_[i].pageId == pageId) return i;
  return -1;
}

// One timer serves all pages and is set to the nearest deadline. Pages already loaded no longer
// have one to meet, so without loading pages it stops.
void SpiderCrawl::ArmTimer() {
  qint64 soonest = -1;
  for (const Loading& page : inFlight_) {
    if (page.ready) continue;
    const qint64 left = page.deadline.remainingTime();
    if (soonest < 0 || left < soonest) soonest = left;
  }
  if (soonest < 0) timer_.stop();
  else timer_.start(int(qMin<qint64>(soonest, 24 * 3600 * 1000)));
}

void SpiderCrawl::TimeOut() {
  if (!running_) return;
  // Walks backwards because Fail removes entries. The bound is tested again since the calls to
  // pages_ may have shortened the list further.
  for (int i = int(inFlight_.size()) - 1; i >= 0; --i)
    if (i < inFlight_.size() && !inFlight_[i].ready && inFlight_[i].deadline.hasExpired()) {
      const QString url = inFlight_[i].url;
      Fail(i);
      pages_.PageDropped(url, options_.pageTimeoutMs);
    }
  Pump();
  // Pump returns without arming the timer when another Pump is already running, so it is armed
  // here as well.
  if (running_) ArmTimer();
}

void SpiderCrawl::Finish() {
  timer_.stop();
  // Cleared before pages are closed, so a Pump call caused by the closing returns at once.
  running_ = false;
  stopRequested_ = true;
  // Closing a page takes it out of the list (PageGone): walk a copy.
  const QList<Loading> pending = inFlight_;
  inFlight_.clear();
  ready_.clear();
  queue_.clear();
  for (const Loading& page : pending)
    if (page.pageId != options_.startPageId) pages_.ClosePage(page.pageId);
  // Comes last, when all lists are empty, because the receiver may start the next run from inside
  // this call.
  pages_.Finished();
}

// Done pages, then those still waiting or loading: 3 visited, 1 failed, 5 queued and 2 in flight
// give "4/7".
QString SpiderCrawl::ProgressText() const {
  return QString::number(visited_.size() + failed_) + QLatin1Char('/') +
         QString::number(qsizetype(queue_.size()) + inFlight_.size());
}

void SpiderCrawl::Report() { pages_.Progress(ProgressText()); }

}  // namespace velm::research
