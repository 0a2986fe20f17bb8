/*
 * Checks a blocking HTTP GET against a loopback server: the body it returns, directly or through a
 * redirect, and how it reports failures. Each test registers its pages first, then makes its
 * requests through one helper that runs the call on a fresh thread and joins it.
 */
#include "platform/web/HttpGetBlocking.h"
#include "testsupport/LoopbackHttpServer.h"

#include <QThread>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

using velm::test::LoopbackHttpServer;

// Runs the blocking GET on a worker thread, as its callers do.
HttpGetResult GetOnWorker(const QString& url, const HttpGetOptions& options = {}) {
  HttpGetResult result;
  // The lambda writes through references to this frame; wait() returns only once the thread has
  // ended, so the result is complete when read and needs no lock.
  std::unique_ptr<QThread> thread(QThread::create([&] { result = HttpGetBlocking(url, options); }));
  thread->start();
  thread->wait();
  return result;
}

TEST(HttpGetBlockingTest, ReadsTheBodyAndFollowsHttpRedirects) {
  LoopbackHttpServer server;
  server.setPage("/apps.dll?a=v&v=200105&r=7", "200106");
  server.setRedirect("/old", "/apps.dll?a=v&v=200105&r=7");
  HttpGetResult r = GetOnWorker(server.url("/apps.dll?a=v&v=200105&r=7"));
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.body, "200106");
  r = GetOnWorker(server.url("/old"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "200106");
}

TEST(HttpGetBlockingTest, FailuresAreReportedNotHidden) {
  LoopbackHttpServer server;
  server.setPage("/big", QByteArray(200000, 'x'));
  server.setRedirect("/tofile", "file:///etc/passwd");
  LoopbackHttpServer::Response stall;
  stall.body = "partial";
  // The answer starts but never ends, so only the timeout set below can finish this request.
  stall.neverFinish = true;
  server.setRoute("/stall", stall);

  HttpGetResult r = GetOnWorker(server.url("/missing"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.status, 404);

  HttpGetOptions small;
  small.maxBytes = 1000;
  r = GetOnWorker(server.url("/big"), small);
  EXPECT_FALSE(r.ok);
  // Over the limit the body is dropped whole, not cut to its first 1000 bytes.
  EXPECT_TRUE(r.body.isEmpty());
  EXPECT_TRUE(r.error.contains("larger"));

  // The scheme rule holds for redirect targets too, not just for the address passed in.
  r = GetOnWorker(server.url("/tofile"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.isEmpty());

  HttpGetOptions quick;
  quick.timeoutMs = 1000;
  r = GetOnWorker(server.url("/stall"), quick);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());

  for (const QString& bad : {QString("file:///etc/passwd"), QString("ftp://127.0.0.1/x"), QString("not a url"),
                             QString("http://127.0.0.1/a\nb")}) {
    r = GetOnWorker(bad);
    EXPECT_FALSE(r.ok) << bad.toStdString();
    EXPECT_FALSE(r.error.isEmpty()) << bad.toStdString();
  }
}

}  // namespace
}  // namespace velm::web
