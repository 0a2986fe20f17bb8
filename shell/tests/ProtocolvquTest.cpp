/*
 * Checks the pages the program serves to itself and the handler that makes them reachable under
 * its internal host. A path is split into a page name and the address after it, and ProvidePage
 * turns that into bytes. Most tests read those bytes as text through Serve, while pictures are
 * fetched directly because their bytes are not text. The handler test installs ProvidePage in a
 * process-wide hook before starting the handler, and clears the hooks at the end.
 */
#include "shell/Protocolu.h"
#include "shell/Protocolvqu.h"
#include "shell/tests/FakePages.h"

#include <QImage>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Even an unknown page must be reported as complete, since it is answered with a message rather
// than left pending.
QString Serve(const QString& path) {
  bool complete = false;
  QByteArray content;
  QString text;
  ProvidePage(path, complete, content, text);
  EXPECT_TRUE(complete);
  return QString::fromUtf8(content);
}

TEST(InternalPages, AboutShowsTitleAndVersion) {
  const QString about = Serve("about");
  EXPECT_TRUE(about.contains("Velmorant - Version 2.01.05.30</td></tr></table></body></html>")) << about.toStdString();
  EXPECT_TRUE(about.contains("windows-1252"));
  EXPECT_TRUE(about.contains("http://velmorant/images/velm_solo.gif"));
  EXPECT_EQ(Serve("ABOUT?x=1"), about);  // name in capitals, query cut off
  // The second and third numbers are padded to at least two digits, while the first and last stand
  // as they are. A longer number such as 123 is not cut.
  EXPECT_EQ(velm::AboutVersionText(2, 1, 5, 30), "2.01.05.30");
  EXPECT_EQ(velm::AboutVersionText(10, 12, 123, 4), "10.12.123.4");
}

TEST(InternalPages, Error404LinksToTheFailedSite) {
  const QString page = Serve("error/404?s://h/x");
  // The link leads to the site's root, not the failed page: scheme s and host h are kept and the
  // path /x is dropped.
  EXPECT_TRUE(page.contains("href=\"s://h/\">h</a>")) << page.toStdString();
  EXPECT_FALSE(page.contains("<~"));
  const QString bare = Serve("error/404");
  // Without an address both scheme and host are empty, which leaves only the fixed ":///" of the
  // link.
  EXPECT_TRUE(bare.contains("href=\":///\"></a>")) << bare.toStdString();
}

TEST(InternalPages, AddressTextIsEscaped) {
  const QString page = Serve("error/404?http://<script>alert(1)</script>/x");
  EXPECT_FALSE(page.contains("<script>"));
  EXPECT_TRUE(page.contains("&lt;script&gt;"));
  // A scheme that would run script is left out of the link.
  const QString js = Serve("error/404?javascript://%0Aalert(1)");
  EXPECT_FALSE(js.contains("href=\"javascript:", Qt::CaseInsensitive)) << js.toStdString();
  // The program's own page neither shows nor links a command: its links run.
  for (const char* command : {"error/404?zaziv://app/tools/settings/", "error/404#zaziv://app/pwn?case=70",
                              "error/404?ZAZIV://app/", "error/404?%7Aaziv://app/", "error/404?velmorant://x/"}) {
    const QString page = Serve(command);
    EXPECT_FALSE(page.contains("aziv", Qt::CaseInsensitive) || page.contains("velmorant://")) << command;
    EXPECT_TRUE(page.contains("href=\":///\"></a>")) << command;
  }
  EXPECT_EQ(Serve("nothing<img src=x onerror=alert(1)>"),
            "Velmorant page not found: nothing&lt;img src=x onerror=alert(1)&gt;");
}

TEST(InternalPages, UnknownNamesAndPicturesInAnyCase) {
  EXPECT_EQ(Serve("whatever?q=1"), "Velmorant page not found: whatever?q=1");
  QByteArray lower, upper;
  bool complete = false;
  QString text;
  ProvidePage("images/velm_solo.gif", complete, lower, text);
  ProvidePage("IMAGES/VELM_SOLO.GIF", complete, upper, text);
  EXPECT_EQ(lower, upper);
  // Shows that the equal results above are a real picture and not two empty answers.
  EXPECT_EQ(QImage::fromData(lower).size(), QSize(25, 35));
  for (const char* name : {"favicon.ico", "images/back.bmp", "images/Refresh.BMP"}) {
    QByteArray bytes;
    ProvidePage(name, complete, bytes, text);
    EXPECT_FALSE(QImage::fromData(bytes).isNull()) << name;
  }
  QByteArray shortName;
  ProvidePage("images/a.gi", complete, shortName, text);  // fewer than 5 characters
  EXPECT_TRUE(shortName.isEmpty());
  EXPECT_TRUE(Serve("pages/shortcuts.html").contains("<title>Velmorant Shortcut Keys</title>"));
  EXPECT_TRUE(Serve("error/dns?http://gone/").contains("<html>"));
  // Names from an address reach only the pages' own resources.
  EXPECT_TRUE(Serve("images/../../velm-pages/PG_SHORTCUTS").startsWith("Velmorant page not found: "));
}

TEST(InternalPages, RequestParts) {
  // The first ? or # ends the name, here the #, so the later ones stay in the query. Only the name
  // is put in lower case.
  const velm::InternalRequest r = velm::SplitInternalPath("Error/404#https://Host.example:8080/p?q#f");
  EXPECT_EQ(r.name, "error/404");
  EXPECT_EQ(r.query, "https://Host.example:8080/p?q#f");
  EXPECT_EQ(r.scheme, "https");
  EXPECT_EQ(r.host, "Host.example:8080");
  // A failed search gives position -1, and the host is taken 3 characters further on, at index 2.
  // "ab" has nothing there, so the host is empty.
  EXPECT_EQ(velm::SplitInternalPath("error/404?ab").host, "");  // no "://": from the third character
}

TEST(InternalCommand, IsParsedAndChangesNothing) {
  const velm::InternalCommand c = velm::ParseInternalCommand("//Cmd/Sub/Path?Arg=1");
  EXPECT_EQ(c.word, "cmd");
  // The word and path are put in lower case and the path is enclosed in slashes, but the argument
  // keeps its case.
  EXPECT_EQ(c.path, "/sub/path/");
  EXPECT_EQ(c.argument, "Arg=1");
  velm::test::RecordingBrowser browser;
  RunInternalCommand("about", &browser);
  // A missing browser must be tolerated.
  RunInternalCommand("about", nullptr);
  EXPECT_TRUE(browser.navigations.isEmpty());
}

TEST(NamespaceHandler, ServesTheInternalHostInAnyCase) {
  NSGetData = ProvidePage;
  VelmorantNSInit();
  velm::web::InternalHost& host = velm::web::InternalHost::instance();
  EXPECT_TRUE(host.isActive());
  for (const char* url : {"http://velmorant/about", "HTTP://VELMORANT/about"}) {
    ASSERT_TRUE(host.isInternalAddress(QUrl(url))) << url;
    EXPECT_TRUE(QString::fromUtf8(host.serve(host.pathOf(QUrl(url))).body).contains(" - Version ")) << url;
  }
  // The whole host name is compared, so a longer name with the same beginning is not internal.
  EXPECT_FALSE(host.isInternalAddress(QUrl("http://velmorantx/about")));
  EXPECT_FALSE(host.isAdvertisement("http://ads.example/x.gif"));  // no check installed: nothing is one
  NSCheckAds = [](const QString& url) { return url.contains("ads."); };
  VelmorantNSInit();
  EXPECT_TRUE(host.isAdvertisement("http://ads.example/x.gif"));
  // Stopping the handler also takes the ad check out of use, although NSCheckAds is still set.
  VelmorantNSFin();
  EXPECT_FALSE(host.isActive());
  EXPECT_FALSE(host.isAdvertisement("http://ads.example/x.gif"));
  // The hooks are globals, so they are cleared to keep them from reaching other tests in the
  // process.
  NSCheckAds = nullptr;
  NSGetData = nullptr;
}

}  // namespace
