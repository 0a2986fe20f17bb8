#include "bench/spider/PlainCrawler.h"

#include "platform/web/Dom.h"
#include "platform/web/EmbeddedWB.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <deque>

namespace velm::bench {

bool SameSite(const QString& url, const QString& host, int port) {
  const QUrl u(url);
  const QString h = u.host();
  if (u.port(-1) != port) return false;
  return h.compare(host, Qt::CaseInsensitive) == 0 || h.endsWith(QLatin1Char('.') + host, Qt::CaseInsensitive);
}

QString CrawlableLink(const QString& href) {
  QString link = href;
  const int hash = link.indexOf(QLatin1Char('#'));
  if (hash >= 0) link.truncate(hash);
  link = link.trimmed();
  if (!link.startsWith(QLatin1String("http://")) && !link.startsWith(QLatin1String("https://"))) return {};
  return link;
}

namespace {

class Crawl {
 public:
  explicit Crawl(const CrawlOptions& options) : options_(options) {
    window_.resize(1000, 700);
    window_.show();
    const QUrl start(options.startUrl);
    host_ = start.host();
    port_ = start.port(-1);
    maxLevel_ = std::max(options.depth, 0) + 1;
  }

  CrawlResult Run() {
    QElapsedTimer clock;
    clock.start();
    Queue(options_.startUrl, 1);
    Fill();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop_, [this] {
      result_.timedOut = true;
      loop_.quit();
    });
    guard.start(options_.runTimeoutMs);
    if (!Done()) loop_.exec();
    result_.seconds = clock.nsecsElapsed() / 1e9;
    for (auto it = pages_.begin(); it != pages_.end(); ++it) it.key()->deleteLater();
    pages_.clear();
    if (startPage_) startPage_->deleteLater();
    return result_;
  }

 private:
  struct Page {
    QString url;
    int level = 0;
    QTimer* timeout = nullptr;  // a child of the page's browser
  };

  // A page whose links are being read (the read waits in an event loop of
  // its own, where other pages finish) may still queue more.
  bool Done() const { return queue_.empty() && pages_.isEmpty() && reading_ == 0; }

  void Queue(const QString& url, int level) {
    if (level > maxLevel_) return;
    if (!seen_.contains(url.toLower())) {
      seen_.insert(url.toLower());
      queue_.emplace_back(url, level);
    }
  }

  void Fill() {
    while (pages_.size() < options_.parallel && !queue_.empty()) {
      auto [url, level] = queue_.front();
      queue_.pop_front();
      // In a shown window and hidden, as a page in a background tab is.
      auto* browser = new TEmbeddedWB(&window_);
      Page page{url, level, new QTimer(browser)};
      page.timeout->setSingleShot(true);
      QObject::connect(page.timeout, &QTimer::timeout, browser, [this, browser] { Finish(browser, false); });
      page.timeout->start(options_.pageTimeoutMs);
      pages_.insert(browser, page);
      QObject::connect(browser, &velm::web::WebBrowser::DocumentComplete, browser,
                       [this](velm::web::WebBrowser* sender, const QString&, bool topLevel) {
                         // Read after the engine's task has ended: a script sent
                         // before (also from a zero timer) is answered only when
                         // re-sent, 2 s later.
                         auto* b = static_cast<TEmbeddedWB*>(sender);
                         if (topLevel) QTimer::singleShot(1, b, [this, b] { Finish(b, true); });
                       });
      // A failed navigation (a 404) is given up at once, as the spider does.
      QObject::connect(browser, &velm::web::WebBrowser::NavigateError, browser,
                       [this](velm::web::WebBrowser* sender, velm::web::NavigateErrorArgs*) {
                         auto* b = static_cast<TEmbeddedWB*>(sender);
                         QTimer::singleShot(0, b, [this, b] { Finish(b, false); });
                       });
      browser->Navigate(url);
    }
    if (Done()) loop_.quit();
  }

  // Reads the links of a completed page (or gives a stalled one up), closes it
  // and hands out the next URLs.
  void Finish(TEmbeddedWB* browser, bool completed) {
    auto it = pages_.find(browser);
    if (it == pages_.end()) return;
    const Page page = *it;
    pages_.erase(it);
    page.timeout->stop();
    if (completed) {
      result_.visited << page.url;
      ++reading_;
      if (const velm::web::Document doc = browser->document()) {
        const velm::web::Collection links = doc.links();
        for (int i = 0; i < links.length(); ++i) {
          const QString link = CrawlableLink(links.item(i).href());
          if (!link.isEmpty() && SameSite(link, host_, port_)) Queue(link, page.level + 1);
        }
      }
      --reading_;
    } else {
      ++result_.failed;
    }
    // The start page stays open to the end, as the spider's does (it also
    // keeps the site's renderer process alive between pages).
    if (page.level == 1) startPage_ = browser;
    else browser->deleteLater();
    Fill();
  }

  CrawlOptions options_;
  QString host_;
  int port_ = -1;
  int maxLevel_ = 1;
  std::deque<std::pair<QString, int>> queue_;
  QSet<QString> seen_;
  QHash<TEmbeddedWB*, Page> pages_;
  int reading_ = 0;
  QPointer<TEmbeddedWB> startPage_;
  CrawlResult result_;
  QEventLoop loop_;
  QWidget window_;
};

}  // namespace

CrawlResult PlainCrawl(const CrawlOptions& options) {
  Crawl crawl(options);
  return crawl.Run();
}

}  // namespace velm::bench
