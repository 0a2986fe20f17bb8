// Two real processes of the built program: the second hands its URL to the
// first and ends with 0, or with a message when the first does not answer.
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <gtest/gtest.h>

#include "app/tests/PreparedHome.h"
#include "app/StartUp.h"
#include "platform/ipc/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

using velm::test::ProgramPath;

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_GT(velm::test::PrepareLoggedInHome(home_.dataFolder()), 0);
    env_ = velm::test::ProgramEnvironment(home_, dir_);
    server_.setPage("/", "<html><head><title>First</title></head><body>first</body></html>");
    server_.setPage("/b", "<html><head><title>B</title></head><body>b</body></html>");
  }
  void TearDown() override {
    for (QProcess* p : {&first_, &second_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(15000)) {
        p->kill();
        p->waitForFinished(15000);
      }
    }
  }
  void Start(QProcess& p, const QString& url) {
    p.setProcessEnvironment(env_);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(ProgramPath(), {url});
    ASSERT_TRUE(p.waitForStarted(30000)) << p.errorString().toStdString();
  }
  bool WaitForRequest(const QByteArray& path, int ms) {
    velm::test::WaitUntil(
        [&] {
          return server_.requestCount(path) > 0 ||
                 (first_.state() == QProcess::NotRunning && second_.state() == QProcess::NotRunning);
        },
        ms, 100);
    return server_.requestCount(path) > 0;
  }

  velm::test::TempHome home_;
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  velm::test::LoopbackHttpServer server_;
  QProcess first_, second_;
};

TEST_F(HandOverTest, SecondStartHandsItsUrlToTheFirstAndEndsWithZero) {
  ASSERT_TRUE(QFile::exists(ProgramPath())) << ProgramPath().toStdString();
  Start(first_, server_.url("/"));
  ASSERT_TRUE(WaitForRequest("/", 120000)) << "the first instance did not open its page";

  Start(second_, server_.url("/b"));
  ASSERT_TRUE(second_.waitForFinished(60000));
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_TRUE(WaitForRequest("/b", 60000)) << "the first instance did not open the handed-over page";
  EXPECT_EQ(first_.state(), QProcess::Running);
}

// A long address (120 kB) beside a running instance opens whole there: a cut
// one would be another page.
TEST_F(HandOverTest, ALongAddressIsHandedOverWhole) {
  Start(first_, server_.url("/"));
  ASSERT_TRUE(WaitForRequest("/", 120000)) << "the first instance did not open its page";
  const QByteArray path = "/long?" + QByteArray(120000, 'A');
  server_.setPage(path, "<html><head><title>Long</title></head><body>long</body></html>");
  Start(second_, server_.url(QString::fromLatin1(path)));
  ASSERT_TRUE(second_.waitForFinished(60000));
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_TRUE(WaitForRequest(path, 60000)) << "the first instance did not open the whole address";
  for (const auto& request : server_.requests())
    if (request.path.startsWith("/long")) EXPECT_EQ(request.path.size(), path.size()) << "a cut address was opened";
}

TEST_F(HandOverTest, StartsRacingForTheNameOpenBothUrlsInOneInstance) {
  // The second start comes while the first is still starting (or even before
  // it holds the name): its URL is kept and opened once the winner runs.
  Start(first_, server_.url("/"));
  Start(second_, server_.url("/b"));
  EXPECT_TRUE(WaitForRequest("/", 120000));
  EXPECT_TRUE(WaitForRequest("/b", 120000));
  velm::test::WaitUntil(
      [&] { return first_.state() != QProcess::Running || second_.state() != QProcess::Running; }, 60000, 100);
  QProcess& ended = first_.state() == QProcess::NotRunning ? first_ : second_;
  QProcess& running = &ended == &first_ ? second_ : first_;
  EXPECT_EQ(ended.exitCode(), 0);
  EXPECT_EQ(running.state(), QProcess::Running);
}

// A first instance that is stopped takes the connection but never answers:
// the second says so and ends with an error instead of waiting it out.
TEST_F(HandOverTest, StoppedFirstInstanceIsToldAndTheSecondFails) {
  Start(first_, server_.url("/"));
  ASSERT_TRUE(WaitForRequest("/", 120000)) << "the first instance did not open its page";
  ASSERT_EQ(::kill(static_cast<pid_t>(first_.processId()), SIGSTOP), 0);
  second_.setProcessEnvironment(env_);
  second_.start(ProgramPath(), {server_.url("/b")});
  // The message below tells which way it ended; the deadline only has to
  // outlast a busy machine's start of the program.
  const bool ended = second_.waitForFinished(120000);
  ::kill(static_cast<pid_t>(first_.processId()), SIGCONT);
  ASSERT_TRUE(ended) << "the second start waited on the stopped one";
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 3);
  EXPECT_TRUE(second_.readAllStandardError().contains("Velmorant is running but does not answer: its process is stopped"));
}

// A first instance that runs but hangs (here: this test's listener, which
// never answers) and took its name long ago: the second gives up after a
// short wait instead of the full time, and says so.
TEST_F(HandOverTest, HangingFirstInstanceIsToldSooner) {
  const QByteArray runtime = env_.value("XDG_RUNTIME_DIR").toUtf8();
  const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime);
  velm::ipc::SingleInstanceServer hung;
  const bool listening = hung.listen(QString::fromLatin1(velm::kInstanceName));
  qputenv("XDG_RUNTIME_DIR", ownRuntime);
  ASSERT_TRUE(listening) << hung.errorString().toStdString();
  // It took its name two minutes ago: its start is long over.
  const QByteArray lock = runtime + "/" + velm::kInstanceName + ".lock";
  const struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.constData(), times, 0), 0);

  second_.setProcessEnvironment(env_);
  second_.start(ProgramPath(), {server_.url("/b")});
  // Its message says it gave up after the short wait, not the full 30 s a
  // busy instance is given; the deadline only has to outlast a busy machine.
  const bool ended = second_.waitForFinished(120000);
  ASSERT_TRUE(ended) << "the second start waited on the hanging one";
  EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second_.exitCode(), 3);
  EXPECT_TRUE(second_.readAllStandardError().contains("Velmorant is running but has not answered for 10 seconds"));
}

}  // namespace
