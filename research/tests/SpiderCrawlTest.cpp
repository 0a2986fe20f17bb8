// The crawl's walk over a fake site: which pages it examines at each depth,
// what it never queues, how it treats pages that hang, fail, cannot be
// opened or are closed under it, and Stop.
#include "research/SpiderCrawl.h"
#include "testsupport/WaitUntil.h"

#include <QHash>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

namespace velm::research {
namespace {

constexpr const char* kStart = "http://site.test/";

// A site of pages; each opened page loads on a later turn of the event loop.
class FakeSite : public CrawlPages {
 public:
  QHash<QString, QStringList> links;  // page -> its links
  QSet<QString> hang, fail, unopenable, redirects;
  QHash<QString, QString> redirectTo;
  SpiderCrawl* crawl = nullptr;
  QHash<int, QString> open;  // page id -> the URL it loads
  QStringList opened, closed, dropped;
  int lastId = 1;  // 1 is the start page
  int mostOpen = 0;
  int finished = 0;
  QString progress;

  int OpenPage(const QString& url, int parentId) override {
    EXPECT_EQ(parentId, 1);
    if (unopenable.contains(url)) return 0;
    const int id = ++lastId;
    open.insert(id, url);
    opened << url;
    mostOpen = qMax(mostOpen, int(open.size()));
    if (!hang.contains(url))
      QTimer::singleShot(1, [this, id, url] {
        if (!open.contains(id)) return;
        if (fail.contains(url)) crawl->PageFailed(id, 60000);
        else crawl->PageLoaded(id);
      });
    return id;
  }
  bool PageComplete(int pageId) override { return pageId == 1; }
  QString PageLocation(int pageId) override {
    const QString url = pageId == 1 ? QString::fromLatin1(kStart) : open.value(pageId);
    return redirectTo.value(url, url);
  }
  QStringList ExaminePage(int pageId, bool wantLinks) override {
    return wantLinks ? links.value(PageLocation(pageId)) : QStringList();
  }
  void ClosePage(int pageId) override {
    closed << open.value(pageId);
    open.remove(pageId);
    crawl->PageGone(pageId);  // as the page model tells the spider
  }
  void PageDropped(const QString& url, int waitedMs) override { dropped << url + QString(" %1").arg(waitedMs); }
  void Progress(const QString& text) override { progress = text; }
  void Finished() override { ++finished; }
};

class SpiderCrawlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crawl = std::make_unique<SpiderCrawl>(site);
    site.crawl = crawl.get();
    // Three levels below the start page; every page links back up and sideways.
    site.links[kStart] = {"/a", "http://site.test/a#top", "HTTP://SITE.TEST/A", "http://site.test/b ",
                          "mailto:x@site.test", "javascript:void(0)", "http://site.test.evil.net/x",
                          "http://evil.net/?site.test", "http://site.test@evil.net/", "http://www.site.test/w",
                          "http://site.test:8080/port", "ftp://site.test/f"};
    site.links["http://site.test/a"] = {"http://site.test/a1", "http://site.test/", "http://site.test/b"};
    site.links["http://site.test/b"] = {"http://site.test/b1", "http://site.test/a1"};
    site.links["http://www.site.test/w"] = {"http://site.test/w1"};
    site.links["http://site.test/a1"] = {"http://site.test/a2"};
    site.links["http://site.test/b1"] = {"http://site.test/b2"};
  }
  CrawlOptions Options(int depth) {
    CrawlOptions o;
    o.startUrl = kStart;
    o.startPageId = 1;
    o.maxLevel = depth + 1;
    o.parallelPages = 2;
    o.pageTimeoutMs = 5000;
    return o;
  }
  bool Run(const CrawlOptions& o) {
    crawl->Start(o);
    return test::WaitUntil([&] { return site.finished > 0; }, 60000);
  }
  QSet<QString> Visited() const { return QSet<QString>(crawl->VisitedUrls().begin(), crawl->VisitedUrls().end()); }

  FakeSite site;
  std::unique_ptr<SpiderCrawl> crawl;
};

TEST(SpiderSiteTest, TheSiteIsTheStartHostAndItsSubDomains) {
  EXPECT_EQ(StartHostOf("http://Example.COM:8080/a/b?q"), "example.com:8080");
  EXPECT_EQ(StartHostOf("https://example.com"), "example.com");
  EXPECT_EQ(StartHostOf("about:blank"), "");
  EXPECT_EQ(StartHostOf("file:///home/x.html"), "");
  EXPECT_EQ(CrawlLinkOf("  http://x/a#frag \t"), "http://x/a");
  struct Case {
    const char* link;
    const char* host;
    bool onSite;
  };
  for (const Case& c : {Case{"http://example.com/a", "example.com", true},
                        Case{"https://EXAMPLE.com/a", "example.com", true},
                        Case{"http://www.example.com/", "example.com", true},
                        Case{"http://example.com.evil.net/", "example.com", false},
                        Case{"http://evil.net/example.com", "example.com", false},
                        Case{"http://example.com@evil.net/", "example.com", false},
                        Case{"http://notexample.com/", "example.com", false},
                        Case{"http://127.0.0.1:8080@elsewhere.invalid/", "127.0.0.1:8080", false},
                        Case{"http://127.0.0.1.nip.io:8080/", "127.0.0.1:8080", false},
                        Case{"http://127.0.0.1:8080/x", "127.0.0.1:8080", true},
                        Case{"http://127.0.0.1:9090/x", "127.0.0.1:8080", false},
                        Case{"http://example.com:81/", "example.com", true},
                        Case{"mailto:a@example.com", "example.com", false},
                        Case{"http://example.com/", "", false}})
    EXPECT_EQ(OnSite(c.link, c.host), c.onSite) << c.link << " on " << c.host;
}

TEST_F(SpiderCrawlTest, DepthDecidesWhichPagesAreExaminedAndNothingLeavesTheSite) {
  ASSERT_TRUE(Run(Options(1)));
  // Any port of a host named without one is the site's (the host test
  // compares hosts); relative texts, other schemes and look-alikes are not.
  EXPECT_EQ(Visited(), (QSet<QString>{kStart, "http://site.test/a", "http://site.test/b", "http://www.site.test/w",
                                      "http://site.test:8080/port"}));
  EXPECT_EQ(site.finished, 1);
  EXPECT_EQ(crawl->VisitedUrls().first(), kStart);  // the start page first

  site.finished = 0;
  site.opened.clear();
  ASSERT_TRUE(Run(Options(2)));
  EXPECT_EQ(Visited(), (QSet<QString>{kStart, "http://site.test/a", "http://site.test/b", "http://www.site.test/w",
                                      "http://site.test:8080/port", "http://site.test/a1", "http://site.test/b1",
                                      "http://site.test/w1"}));
  // Each page once (the case and fragment variants are one URL), no page
  // off the site, the start page never reopened, every page closed.
  EXPECT_EQ(site.opened.size(), QSet<QString>(site.opened.begin(), site.opened.end()).size());
  EXPECT_FALSE(site.opened.contains(kStart));
  EXPECT_TRUE(site.open.isEmpty());
  EXPECT_LE(site.mostOpen, 2);
  EXPECT_EQ(crawl->ProgressText(), "8/0");
  EXPECT_FALSE(crawl->Running());
}

TEST_F(SpiderCrawlTest, HangingFailingAndUnopenablePagesAreCountedAndTheWalkGoesOn) {
  site.hang << "http://site.test/a";
  site.fail << "http://site.test/b";
  site.unopenable << "http://www.site.test/w";
  CrawlOptions o = Options(2);
  o.pageTimeoutMs = 80;
  o.parallelPages = 1;  // the hang holds the only slot until its time-out
  ASSERT_TRUE(Run(o));
  EXPECT_EQ(Visited(), (QSet<QString>{kStart, "http://site.test:8080/port"}));
  EXPECT_EQ(crawl->FailedCount(), 3);
  // The pages that never came are named with the wait; the unopenable one was never waited for.
  EXPECT_EQ(site.dropped, (QStringList{"http://site.test/a 80", "http://site.test/b 60000"}));
  EXPECT_TRUE(site.closed.contains("http://site.test/a"));
  EXPECT_TRUE(site.closed.contains("http://site.test/b"));
  EXPECT_TRUE(site.open.isEmpty());
  EXPECT_EQ(crawl->ProgressText(), "5/0");
}

TEST_F(SpiderCrawlTest, APageClosedByTheUserLeavesTheRunAndStopClosesThePending) {
  site.hang << "http://site.test/a" << "http://site.test/b" << "http://www.site.test/w" << "http://site.test:8080/port";
  crawl->Start(Options(2));
  ASSERT_TRUE(test::WaitUntil([&] { return site.open.size() == 2; }));
  const int userClosed = site.open.key("http://site.test/a");
  EXPECT_TRUE(crawl->HoldsPage(userClosed));
  site.open.remove(userClosed);
  crawl->PageGone(userClosed);  // dropped: not examined, not counted as processed
  ASSERT_TRUE(test::WaitUntil([&] { return site.open.size() == 2; }));  // the next URL took the slot
  EXPECT_EQ(crawl->ProgressText(), "1/3");
  crawl->Stop();
  EXPECT_EQ(site.finished, 1);
  EXPECT_TRUE(site.open.isEmpty());
  EXPECT_FALSE(crawl->Running());
  EXPECT_FALSE(crawl->HoldsPage(userClosed));
  crawl->Stop();  // a stop with no run changes nothing
  EXPECT_EQ(site.finished, 1);
}

TEST_F(SpiderCrawlTest, AStartPageOffTheWebOrARedirectOffTheSiteStopsThere) {
  CrawlOptions o = Options(3);
  o.startUrl = "about:blank";
  ASSERT_TRUE(Run(o));
  EXPECT_EQ(crawl->VisitedUrls(), QStringList{"about:blank"});
  EXPECT_TRUE(site.opened.isEmpty());

  site.finished = 0;
  site.redirectTo["http://site.test/a"] = "http://evil.net/a";
  site.links["http://evil.net/a"] = {"http://site.test/from-evil"};
  ASSERT_TRUE(Run(Options(2)));
  EXPECT_FALSE(Visited().contains("http://site.test/a"));
  EXPECT_FALSE(site.opened.contains("http://site.test/from-evil"));
}

TEST_F(SpiderCrawlTest, LinksLikeTheSelectionOpenEachSeedOnceAndFollowNothing) {
  CrawlOptions o = Options(5);
  o.examineStartPage = false;
  o.followLinks = false;
  o.seeds = {"http://site.test/a", "http://site.test/A", "http://elsewhere.test/b"};
  ASSERT_TRUE(Run(o));
  EXPECT_EQ(crawl->VisitedUrls(), (QStringList{"http://site.test/a", "http://elsewhere.test/b"}));
  EXPECT_EQ(site.opened.size(), 2);
}

}  // namespace
}  // namespace velm::research
