// The version check against a loopback server, and the notice it leads to.
#include "shell/Inetupdateu.h"
#include "shell/Newversionfrm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using velm::test::LoopbackHttpServer;
using velm::test::WaitUntil;

namespace {

constexpr int kRunning = 200003;

// Runs one check without its start-up delay; the number it stored, -1 for none.
int Check(const QString& serverUrl) {
  QObject context;
  int stored = -1;
  TJUVersionThread thread(kRunning, serverUrl, 0, &context, [&](int version) { stored = version; });
  thread.start();
  EXPECT_TRUE(thread.wait(20000));
  QCoreApplication::processEvents();  // the number arrives through the GUI thread's queue
  return stored;
}

TEST(VersionCheckTest, AsksTheServerAndStoresTheNumberItAnswers) {
  struct Case {
    QByteArray body;
    int status;
    int stored;
  };
  const Case cases[] = {
      {"201005\n", 200, 201005},  // a trailing line break does not make it 0
      {" 201005 ", 200, 201005},
      {"abc", 200, 0},            // not a number: 0, which shows no notice
      {"201005", 404, -1},        // an error answer stores nothing
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server;
    server.setHandler([&](const LoopbackHttpServer::Request&) {
      LoopbackHttpServer::Response r;
      r.status = c.status;
      r.contentType = "text/plain";
      r.body = c.body;
      return r;
    });
    EXPECT_EQ(Check(server.baseUrl() + "/"), c.stored) << c.body.constData();
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray path = server.requests().first().path;
    EXPECT_TRUE(path.startsWith("/apps.dll?a=v&v=200003&r=")) << path.constData();
    bool ok = false;
    const int random = path.mid(path.lastIndexOf('=') + 1).toInt(&ok);
    EXPECT_TRUE(ok && random >= 0 && random < 10000) << path.constData();
  }
}

TEST(VersionCheckTest, StoppingEndsTheWaitAndAHangingRequestAtOnce) {
  LoopbackHttpServer server;
  LoopbackHttpServer::Response hang;
  hang.body = "2010";
  hang.neverFinish = true;
  server.setHandler([&](const LoopbackHttpServer::Request&) { return hang; });

  QObject context;
  int stored = -1;
  // Stopped while it asks: the server never finishes its answer.
  auto asking = std::make_unique<TJUVersionThread>(kRunning, server.baseUrl(), 0, &context, [&](int v) { stored = v; });
  asking->start();
  ASSERT_TRUE(WaitUntil([&] { return !server.requests().isEmpty(); }, 60000));
  asking->Stop();
  EXPECT_TRUE(asking->wait(5000));  // far below the request's own time-out
  // Stopped while it waits for its start (five seconds in the program).
  auto waiting = std::make_unique<TJUVersionThread>(kRunning, server.baseUrl(), 60000, &context, [&](int v) { stored = v; });
  waiting->start();
  waiting->Stop();
  EXPECT_TRUE(waiting->wait(5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(stored, -1);
  EXPECT_EQ(server.requests().size(), 1);
}

TEST(VersionCheckTest, RequestAddressAndNumbers) {
  EXPECT_EQ(velm::VersionRequestUrl("https://v.example//", 201005, 7), "https://v.example/apps.dll?a=v&v=201005&r=7");
  EXPECT_EQ(velm::VersionRequestUrl("v.example:8443", 1, 0), "https://v.example:8443/apps.dll?a=v&v=1&r=0");
  EXPECT_EQ(velm::VersionNumberText(201005), "2.1.5");
  EXPECT_EQ(velm::VersionNumberText(1023999), "10.23.999");
  EXPECT_EQ(velm::ParseVersionAnswer(QByteArray("301000\0junk", 11)), 301000);
}

TEST(VersionCheckTest, TheNoticeShowsBothVersionsAndLeadsToTheHomepage) {
  TfrmNewVersion notice(nullptr, 200003, 201005);
  EXPECT_EQ(notice.windowTitle(), "A new version of Velmorant is available!");
  EXPECT_EQ(notice.l1->text(), "Your Velmorant version: 2.0.3");
  EXPECT_EQ(notice.l2->text(), "Current available version:  2.1.5");
  QTimer::singleShot(0, &notice, [&] { notice.bYes->click(); });
  EXPECT_EQ(notice.exec(), velm::mrYes);
  QTimer::singleShot(0, &notice, [&] { notice.bNo->click(); });
  EXPECT_EQ(notice.exec(), velm::mrNo);
}

}  // namespace
