#pragma once
// The spider's walk over a site, as a state machine driven by the pages'
// events: URLs wait in a queue, load in at most `parallelPages` background
// pages at once, are examined when their page completes (or given up after
// the page time-out), and the links of an examined page join the queue while
// they stay on the start page's site and within the depth. Headless: the
// pages are reached through CrawlPages, so a test drives the walk with a
// fake site and the program with its browser pages.
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace velm::research {

// The host of a start address as the crawl compares it: "host" or
// "host:port" for http, https and ftp addresses; empty for any other address
// (about:blank, files), on which no link is on the site.
QString StartHostOf(const QString& startUrl);
// A link as the crawl queues it: cut before its first "#", blanks and
// control characters trimmed from both ends.
QString CrawlLinkOf(const QString& href);
// An http or https link (scheme in any letter case).
bool IsWebLink(const QString& link);
// The link's host is the start host or a sub-domain of it (letter case
// ignored); a start host with a port also asks for that port.
bool OnSite(const QString& link, const QString& startHost);

// What a run asks of the browser pages.
class CrawlPages {
 public:
  virtual ~CrawlPages() = default;
  // Opens the URL in a new background spider page under `parentId`; the
  // page's id, 0 when no page could be opened.
  virtual int OpenPage(const QString& url, int parentId) = 0;
  // Whether the page exists and its document has completed.
  virtual bool PageComplete(int pageId) = 0;
  // The address the page shows now.
  virtual QString PageLocation(int pageId) = 0;
  // Harvests the completed page under the run's filters; returns its links
  // in document order when `wantLinks`. Must not throw.
  virtual QStringList ExaminePage(int pageId, bool wantLinks) = 0;
  virtual void ClosePage(int pageId) = 0;
  // The page gave up without completing, after `waitedMs`: the run names it.
  virtual void PageDropped(const QString& /*url*/, int /*waitedMs*/) {}
  // "processed/queued", e.g. "12/30".
  virtual void Progress(const QString& text) = 0;
  // The run has ended (its pages are closed); called once per run.
  virtual void Finished() = 0;
};

struct CrawlOptions {
  QString startUrl;
  int startPageId = 0;          // the page the run starts from; it stays open
  int maxLevel = 3;             // the deepest level queued; the start page is level 1
  int parallelPages = 5;        // pages loading at once
  int pageTimeoutMs = 30000;    // a page not complete by then is closed and counted as failed
  bool examineStartPage = true; // the crawl examines its start page first
  bool followLinks = true;      // links of examined pages join the queue
  QStringList seeds;            // URLs queued at level 2 at the start (links like the selection)
};

class SpiderCrawl : public QObject {
  Q_OBJECT
 public:
  explicit SpiderCrawl(CrawlPages& pages, QObject* parent = nullptr);
  ~SpiderCrawl() override;

  void Start(const CrawlOptions& options);
  // Hands out no further page, closes the pages still loading and ends the run.
  void Stop();
  bool Running() const { return running_; }

  // Events of the pages.
  void PageLoaded(int pageId);  // the top document completed
  // The page's browser gave up after `waitedMs` with no answer: a page that
  // answered, if with an error, completes instead and is examined.
  void PageFailed(int pageId, int waitedMs);
  void PageGone(int pageId);    // closed by other means: dropped from the run

  // Whether the page is loading for the run (it must not be closed by bulk commands).
  bool HoldsPage(int pageId) const;
  int InFlightCount() const { return int(inFlight_.size()); }

  // What the run did (kept after its end until the next start).
  const QStringList& VisitedUrls() const { return visited_; }
  int FailedCount() const { return failed_; }
  QString ProgressText() const;

 private:
  struct Loading {
    QString url;
    int pageId = 0;
    int linkLevel = 2;  // the level of the links found on this page
    QDeadlineTimer deadline;
    bool ready = false;  // complete, waiting for its examination
  };
  struct Waiting {
    QString url;
    int level = 1;
  };

  void Pump();
  void HandOut();
  void Examine(int pageId);
  void Queue(const QString& url, int level);
  void Fail(int index);
  void Finish();
  void ArmTimer();
  void TimeOut();
  int IndexOfPage(int pageId) const;
  void Report();

  CrawlPages& pages_;
  CrawlOptions options_;
  QString startHost_;
  bool running_ = false;
  bool stopRequested_ = true;
  bool pumping_ = false;
  std::deque<Waiting> queue_;
  QList<Loading> inFlight_;  // in the order handed out
  QList<int> ready_;         // completed pages in the order they completed
  QStringList visited_;
  QSet<QString> known_;      // every URL queued in this run, lower case
  int failed_ = 0;
  QTimer timer_;
};

}  // namespace velm::research
