/*
 * Exercises the internal host over raw sockets and by direct calls: which addresses count as
 * internal, which requests are served and how the others are refused. The fixture starts the one
 * shared host, gives it a provider that echoes the path and activates it, then undoes the last two
 * after each test. Requests are written by hand so that a test can omit the access key, name
 * another host or send garbage. The content type and address zone tables at the end work without
 * the fixture.
 */
#include "platform/web/InternalHost.h"

#include <QTcpSocket>
#include <QUrl>
#include <QThread>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

// Sends one raw request to the internal host's server and returns the answer.
QByteArray Exchange(const QByteArray& request) {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", InternalHost::instance().port());
  if (!socket.waitForConnected(60000)) return "no connection";
  socket.write(request);
  socket.waitForBytesWritten(60000);
  QByteArray answer;
  while (socket.waitForReadyRead(60000)) answer += socket.readAll();
  // The loop ends when the server closes the connection or sends nothing for 60 seconds; the last
  // readAll() takes what is still buffered.
  return answer + socket.readAll();
}

QByteArray Get(const QByteArray& path, const QByteArray& host, bool withKey) {
  // The Host value goes in as given, so a test can name a host other than the one it connects to.
  QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
  if (withKey) request += QByteArray(InternalHost::kAccessKeyHeader) + ": " + InternalHost::instance().accessKey() + "\r\n";
  return Exchange(request + "\r\n");
}

class InternalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InternalHost& host = InternalHost::instance();
    // This runs before each fixture test and nothing here stops the server, so both calls must
    // also succeed on a host already started.
    ASSERT_TRUE(host.reserve());
    ASSERT_TRUE(host.start());
    host.setPageProvider([](const QString& path, bool& complete, QByteArray& content, QString&) {
      // The echoed path shows what the provider was given: a request for /about yields
      // "page:about", without the leading slash.
      content = "page:" + path.toUtf8();
      complete = true;
    });
    host.activate(true);
  }
  void TearDown() override {
    InternalHost::instance().activate(false);
    InternalHost::instance().setPageProvider(nullptr);
  }
};

// Every address the resolver rule sends to the server is the internal host's,
// whatever its letter case, port or scheme; its path is what the engine sends.
TEST_F(InternalHostTest, RecognisesInternalAddresses) {
  const struct { const char* url; bool internal; const char* path; } cases[] = {
      {"http://velmorant/about", true, "about"},
      {"HTTP://VELMORANT/about", true, "about"},
      {"http://Velmorant/error/dns?x=1#frag", true, "error/dns?x=1"},
      {"http://velmorant:8080/pages/a%20b.html", true, "pages/a%20b.html"},
      {"https://velmorant/about", true, "about"},
      {"http://user@velmorant/about", true, "about"},
      {"http://velmorant", true, ""},
      {"http://velmorantx/", false, ""},
      {"http://velmorant.example/", false, ""},
      {"http://other/velmorant/", false, ""},
      {"ftp://velmorant/about", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InternalHost::instance().isInternalAddress(QUrl(c.url)), c.internal) << c.url;
    EXPECT_EQ(InternalHost::instance().pathOf(QUrl(c.url)), QString(c.path)) << c.url;
  }
}

TEST_F(InternalHostTest, ServesOnlyKeyedRequestsForTheInternalHost) {
  EXPECT_TRUE(Get("/about", "velmorant", true).startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(Get("/about", "velmorant", true).endsWith("page:about"));
  EXPECT_TRUE(Get("/about", "VELMORANT:80", true).startsWith("HTTP/1.1 200"));
  EXPECT_TRUE(Get("/about", "velmorant", false).startsWith("HTTP/1.1 403"));
  // The right key alone is not enough: the Host header must name the internal host as well.
  EXPECT_TRUE(Get("/about", "127.0.0.1", true).startsWith("HTTP/1.1 403"));
  // Deactivating does not close the port; the same keyed request that got 200 above now gets 403.
  InternalHost::instance().activate(false);
  EXPECT_TRUE(Get("/about", "velmorant", true).startsWith("HTTP/1.1 403"));
}

TEST_F(InternalHostTest, UnsetProviderGivesEmptyCompleteContent) {
  InternalHost::instance().setPageProvider(nullptr);
  const InternalContent content = InternalHost::instance().serve("about");
  EXPECT_TRUE(content.body.isEmpty());
  EXPECT_TRUE(content.fullyAvailable);
  EXPECT_TRUE(Get("/about", "velmorant", true).contains("Content-Length: 0\r\n"));
}

TEST_F(InternalHostTest, OversizedOrGarbledRequestsAreRefused) {
  // These headers never reach their closing blank line, so the size limit must act on an
  // unfinished request.
  EXPECT_TRUE(Exchange("GET /x HTTP/1.1\r\nHost: velmorant\r\nX: " + QByteArray(70000, 'a')).startsWith("HTTP/1.1 431"));
  EXPECT_TRUE(Exchange("DELETE /x HTTP/1.1\r\nHost: velmorant\r\n\r\n").startsWith("HTTP/1.1 405"));
  EXPECT_TRUE(Exchange("\x01\x02garbage\r\n\r\n").startsWith("HTTP/1.1 405"));
}

TEST_F(InternalHostTest, AdvertisementCheckOnlyWhileActive) {
  InternalHost& host = InternalHost::instance();
  host.setAdCheck([](const QString& url) { return url.contains("banner"); });
  EXPECT_TRUE(host.isAdvertisement("http://ads.test/banner.gif"));
  EXPECT_FALSE(host.isAdvertisement("http://ads.test/logo.gif"));
  // The check above would match this address, as it contains "banner", so the refusal has to come
  // from the host itself.
  EXPECT_FALSE(host.isAdvertisement("http://velmorant/banner"));  // internal pages are never blocked
  host.activate(false);
  EXPECT_FALSE(host.isAdvertisement("http://ads.test/banner.gif"));
  // TearDown does not clear the check, so it is removed here before the next test.
  host.setAdCheck(nullptr);
}

TEST(GuessContentTypeTest, ByExtensionThenBySignature) {
  // The extension is matched in either case and without the query, so style.css?v=2 is text/css
  // even with an empty body. Names without an extension are judged by their first bytes. The
  // icon's length is given because a plain literal would end at its first zero byte.
  const struct { const char* path; QByteArray body; QByteArray type; } cases[] = {
      {"about", "<html>", "text/html; charset=utf-8"},
      {"img/logo.PNG", "", "image/png"},
      {"style.css?v=2", "", "text/css"},
      {"empty", QByteArray("GIF89a"), "image/gif"},
      {"icon", QByteArray("\x00\x00\x01\x00", 4), "image/x-icon"},
  };
  for (const auto& c : cases) EXPECT_EQ(GuessContentType(c.path, c.body), c.type) << c.path;
}

}  // namespace
}  // namespace velm::web

#include "platform/web/WebBrowser.h"

namespace velm::web {
namespace {

TEST(UrlZoneTest, ClassifiesByAddress) {
  // Zone 0 is this machine with its files and the internal host, zone 1 covers a name without dots
  // and private addresses, and zone 3 takes the rest, including a scheme that is not a web
  // address.
  const struct { const char* url; int zone; } cases[] = {
      {"file:///home/u/page.html", 0}, {"http://velmorant/about", 0}, {"http://127.0.0.1:8080/", 0},
      {"http://localhost/", 0},        {"http://intranet/wiki", 1},   {"http://192.168.1.5/", 1},
      {"http://10.0.0.1/", 1},         {"https://example.com/", 3},   {"zaziv:cmd", 3},
  };
  for (const auto& c : cases) {
    const ZoneInfo z = UrlZone(c.url);
    EXPECT_EQ(z.zone, c.zone) << c.url;
    EXPECT_FALSE(z.displayName.isEmpty()) << c.url;
  }
}

}  // namespace
}  // namespace velm::web
