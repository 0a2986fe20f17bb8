/*
 * Checks the server's replies as raw bytes over a plain socket, so status lines and headers are
 * compared unparsed and redirects are not followed.
 */
#include "testsupport/LoopbackHttpServer.h"

#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// A raw client on the test's own thread, so the server's own thread is what
// answers.
QByteArray fetch(quint16 port, const QByteArray& path) {
  QTcpSocket s;
  s.connectToHost(QHostAddress::LocalHost, port);
  if (!s.waitForConnected(60000)) return {};
  s.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
  // Reading stops once the connection closes or 60 s pass without data, so a reply left open would
  // delay the return.
  QByteArray all;
  while (s.waitForReadyRead(60000)) all += s.readAll();
  return all;
}

TEST(LoopbackHttpServer, ServesRoutesFoldersRedirectsAndRecords) {
  velm::test::LoopbackHttpServer server;
  server.setPage("/a", "<p>A</p>");
  server.setRedirect("/r", "/a");
  ASSERT_GT(server.port(), 0);

  const QByteArray a = fetch(server.port(), "/a?x=1");
  EXPECT_TRUE(a.startsWith("HTTP/1.1 200")) << a.constData();
  EXPECT_TRUE(a.endsWith("<p>A</p>"));
  EXPECT_TRUE(fetch(server.port(), "/r").contains("Location: /a"));
  EXPECT_TRUE(fetch(server.port(), "/missing").startsWith("HTTP/1.1 404"));
  // The count is looked up with the query, though the page was set as plain /a.
  EXPECT_EQ(server.requestCount("/a?x=1"), 1);
  EXPECT_EQ(server.url("/a"), QString("http://127.0.0.1:%1/a").arg(server.port()));
}

}  // namespace
