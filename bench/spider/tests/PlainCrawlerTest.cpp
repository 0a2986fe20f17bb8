// The spider benchmark's baseline and its yardstick: the plain crawler
// visits exactly the pages within its depth on its own site, and wget's
// set over the same site is the same.
#include "bench/spider/DocSite.h"
#include "bench/spider/PlainCrawler.h"
#include "platform/web/WebSetup.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestMain.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const bool kPrepared = velm::test::AddBeforeApplicationHook([] {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  velm::web::WebSetupOptions options;
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  velm::web::PrepareBeforeApplication(options);
});

TEST(CrawlLinks, SiteAndSchemeTests) {
  struct Case {
    const char* url;
    bool same;
  } cases[] = {
      {"http://docs.example/a.html", true},
      {"https://DOCS.example/a.html", true},
      {"http://www.docs.example/a.html", true},           // a sub-domain
      {"http://docs.example.evil.net/a.html", false},     // only begins with the host
      {"http://xdocs.example/a.html", false},
      {"http://docs.example:81/a.html", false},           // another port is another site
  };
  for (const Case& c : cases) EXPECT_EQ(velm::bench::SameSite(c.url, "docs.example", -1), c.same) << c.url;

  EXPECT_EQ(velm::bench::CrawlableLink(" http://a.example/x.html#part "), "http://a.example/x.html");
  EXPECT_EQ(velm::bench::CrawlableLink("mailto:ann@a.example"), "");
  EXPECT_EQ(velm::bench::CrawlableLink("javascript:void(0)"), "");
  EXPECT_EQ(velm::bench::CrawlableLink("ftp://a.example/"), "");
}

// A site of four levels: each page links one level down, back to the top,
// to itself with a fragment and in capitals (no such file: a duplicate for
// the crawler, a 404 for wget), to a missing page and off the site.
class FixtureSite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kPrepared);
    Write("index.html", {"a1.html", "a2.html", "INDEX.html#top"});
    Write("a1.html", {"b1.html", "index.html", "a1.html#x"});
    Write("a2.html", {"b2.html"});
    Write("b1.html", {"c1.html", "missing.html"});
    Write("b2.html", {"c2.html"});
    Write("c1.html", {"d1.html"});
    Write("c2.html", {});
    Write("d1.html", {});
    velm::bench::ServeSubtree(server, {dir.path(), QString()});
  }
  void Write(const QString& name, const QStringList& links) {
    QByteArray html = "<html><head><title>" + name.toUtf8() + "</title></head><body>";
    for (const QString& l : links) html += "<a href='" + l.toUtf8() + "'>" + l.toUtf8() + "</a> ";
    html += "<a href='http://127.0.0.1.evil.net/x.html'>off</a> <a href='mailto:a@b.example'>mail</a></body></html>";
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(html);
  }
  QStringList Crawl(int depth, int parallel) {
    const auto result = velm::bench::PlainCrawl({.startUrl = server.url("/index.html"), .depth = depth,
                                                 .parallel = parallel, .pageTimeoutMs = 20000, .runTimeoutMs = 120000});
    EXPECT_FALSE(result.timedOut);
    return velm::bench::HtmlPages(result.visited, {dir.path(), QString()});
  }
  QTemporaryDir dir;
  velm::test::LoopbackHttpServer server;
};

TEST_F(FixtureSite, CrawlsExactlyTheLevelsAsWgetDoes) {
  const QStringList depth1{"/a1.html", "/a2.html", "/index.html"};
  const QStringList depth2{"/a1.html", "/a2.html", "/b1.html", "/b2.html", "/index.html"};
  EXPECT_EQ(Crawl(1, 1), depth1);
  EXPECT_EQ(Crawl(2, 3), depth2);
  EXPECT_EQ(Crawl(3, 8), (QStringList{"/a1.html", "/a2.html", "/b1.html", "/b2.html", "/c1.html", "/c2.html",
                                      "/index.html"}));
  // "missing.html" was asked for and answered 404: not a page of the site.
  if (QStandardPaths::findExecutable("wget").isEmpty()) GTEST_SKIP() << "wget is not installed";
  const auto wget = velm::bench::WgetCrawl(server.url("/index.html"), 2);
  ASSERT_TRUE(wget.error.isEmpty()) << wget.error.toStdString();
  EXPECT_EQ(velm::bench::CompareSets(depth2, wget.pages), "equal (5 pages)");
}

TEST(CompareSets, NamesWhatEachSideLacks) {
  EXPECT_EQ(velm::bench::CompareSets({"/a", "/b"}, {"/b", "/a"}), "equal (2 pages)");
  EXPECT_EQ(velm::bench::CompareSets({"/a", "/x"}, {"/a", "/y"}),
            "differs: 1 pages not in wget's set (/x), 1 of wget's pages missing (/y)");
}

}  // namespace
