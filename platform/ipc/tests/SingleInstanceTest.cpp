/*
 * Runs a client and a server against each other over a local socket and checks delivery, size
 * limits, ownership of a name and the refusal of other users. The fixture points XDG_RUNTIME_DIR
 * at a temporary folder before each test, so both sides meet there under one name. Sending blocks
 * until there is a result, so SendAndServe puts it on a second thread while the test's thread
 * turns the event loop the server needs to accept, read and answer. Counters and lists filled by
 * the handlers are compared after the send has returned.
 */
#include "platform/ipc/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm::ipc;

namespace {

// A private runtime folder per test.
class SingleInstanceTest : public ::testing::Test {
 protected:
  // The folder must be closed to others before a test asks for a socket: SocketFolder passes over
  // one with mode 0755 and picks another place.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ::chmod(QFile::encodeName(dir_.path()).constData(), 0700);
    old_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.path()));
  }
  // Runs after the test's own servers and clients are destroyed; the folder itself goes later,
  // with the fixture.
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", old_); }

  // Sends from another thread while this one runs the server's event loop.
  SingleInstanceClient::Result SendAndServe(SingleInstanceClient& client, quint32 number, const QByteArray& data) {
    auto result = std::async(std::launch::async, [&] { return client.send("velm-test", number, data, 10000); });
    // The zero-second wait only polls, so qWaitFor can go on handling server events between
    // checks. A blocking wait here would starve the server the sender is waiting for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
    return result.get();
  }

  QTemporaryDir dir_;
  QByteArray old_;
};

TEST_F(SingleInstanceTest, MessageIsDeliveredAndAnsweredAfterTheHandlerRan) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen("velm-test")) << server.errorString().toStdString();
  QList<QPair<quint32, QByteArray>> received;
  QObject::connect(&server, &SingleInstanceServer::messageReceived,
                   [&](quint32 n, const QByteArray& d) { received.append({n, d}); });

  SingleInstanceClient client;
  EXPECT_EQ(SendAndServe(client, CD_COMMANDLINE, QByteArray("\"/x/Velmorant\" http://a/\0", 24)),
            SingleInstanceClient::Result::Delivered);
  EXPECT_EQ(SendAndServe(client, WWW_OPENURL, "b.com"), SingleInstanceClient::Result::Delivered);
  // Stops the test here when a message is missing, since the lines below index both entries.
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].first, CD_COMMANDLINE);
  EXPECT_EQ(received[0].second, QByteArray("\"/x/Velmorant\" http://a/\0", 24));  // bytes kept as sent
  EXPECT_EQ(received[1].first, WWW_OPENURL);
  EXPECT_EQ(received[1].second, "b.com");
}

// Anything a command line can be arrives whole; beyond the bound the sender
// is told, and nothing (no cut part) reaches the listener.
TEST_F(SingleInstanceTest, LongMessagesArriveWholeAndTooLongOnesAreRefusedBySender) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen("velm-test")) << server.errorString().toStdString();
  QList<QByteArray> received;
  QObject::connect(&server, &SingleInstanceServer::messageReceived,
                   [&](quint32, const QByteArray& d) { received.append(d); });
  SingleInstanceClient client;
  // The 29-character start, 3 MiB of 'q' and a closing NUL make 3145758 bytes, more than one
  // socket read usually returns, so the server has to join pieces.
  const QByteArray line = "\"/x/Velmorant\" http://a/long?" + QByteArray(3 * 1024 * 1024, 'q') + '\0';
  EXPECT_EQ(SendAndServe(client, CD_COMMANDLINE, line), SingleInstanceClient::Result::Delivered);
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0], line);
  EXPECT_EQ(SendAndServe(client, CD_COMMANDLINE, QByteArray(kMaxMessageBytes + 1, 'q')),
            SingleInstanceClient::Result::TooLong);
  EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, OnlyOneListenerPerNameAndNoneMeansNoInstance) {
  SingleInstanceClient client;
  // Called directly, without SendAndServe, because no server exists that would need the event
  // loop.
  EXPECT_EQ(client.send("velm-test", CD_COMMANDLINE, "x", 2000), SingleInstanceClient::Result::NoInstance);
  SingleInstanceServer first, second;
  ASSERT_TRUE(first.listen("velm-test"));
  EXPECT_FALSE(second.listen("velm-test"));
  first.close();
  EXPECT_TRUE(second.listen("velm-test"));  // the name is free again
}

TEST_F(SingleInstanceTest, SocketLeftByADeadInstanceIsReplaced) {
  const QString path = SocketPath("velm-test");
  // A plain empty file takes the socket's place: the path is occupied but nobody listens behind
  // it.
  QFile stale(path);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  SingleInstanceServer server;
  EXPECT_TRUE(server.listen("velm-test")) << server.errorString().toStdString();
}

TEST_F(SingleInstanceTest, SocketIsOwnerOnly) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen("velm-test"));
  struct stat st {};
  // Must stop on failure: st would stay all zero and the mode check below would pass without
  // having looked at anything.
  ASSERT_EQ(::stat(QFile::encodeName(server.fullPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SingleInstanceTest, PeerOfAnotherUserIsRefused) {
  // The server trusts a user id the test process does not have: the test's
  // socket stands for another user's process.
  SingleInstanceServer server;
  // Set before listen, so no connection can be judged by the real user id.
  server.setTrustedUid(::getuid() + 1);
  ASSERT_TRUE(server.listen("velm-test"));
  int received = 0;
  QObject::connect(&server, &SingleInstanceServer::messageReceived, [&] { ++received; });
  SingleInstanceClient client;
  EXPECT_NE(SendAndServe(client, CD_COMMANDLINE, "\"v\" http://evil/"), SingleInstanceClient::Result::Delivered);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(server.refusedCount(), 1);
}

TEST_F(SingleInstanceTest, ClientDoesNotHandOverToAnotherUsersListener) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen("velm-test"));
  int received = 0;
  QObject::connect(&server, &SingleInstanceServer::messageReceived, [&] { ++received; });
  SingleInstanceClient client;
  client.setTrustedUid(::getuid() + 1);
  EXPECT_EQ(SendAndServe(client, CD_COMMANDLINE, "secret"), SingleInstanceClient::Result::Untrusted);
  // A message that is answered comes after anything the refused one sent.
  SingleInstanceClient trusted;
  EXPECT_EQ(SendAndServe(trusted, WWW_OPENURL, "b.com"), SingleInstanceClient::Result::Delivered);
  // Only "b.com" may count; had "secret" reached the handler too, this would be 2.
  EXPECT_EQ(received, 1);
}

TEST_F(SingleInstanceTest, OversizedMessageDropsTheConnection) {
  SingleInstanceServer server;
  ASSERT_TRUE(server.listen("velm-test"));
  int received = 0;
  QObject::connect(&server, &SingleInstanceServer::messageReceived, [&] { ++received; });
  // A bare socket is needed because SingleInstanceClient refuses an oversized message itself and
  // would send nothing.
  QLocalSocket raw;
  raw.connectToServer(server.fullPath());
  ASSERT_TRUE(raw.waitForConnected(60000));
  QByteArray header = EncodeMessage(CD_COMMANDLINE, {});
  header[4] = '\x7f';  // announces far more than the limit
  // Only three body bytes follow, so the server has to act on the announced length instead of
  // waiting for the rest.
  raw.write(header + "abc");
  raw.flush();
  EXPECT_TRUE(QTest::qWaitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }, 60000));
  EXPECT_EQ(received, 0);
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsNotUsed) {
  ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
  const QString folder = SocketFolder();
  EXPECT_NE(folder, dir_.path());
  EXPECT_FALSE(folder.isEmpty());  // the private folder under the temporary folder
  struct stat st {};
  // With lstat a symbolic link is judged as itself, not by the folder it points to.
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, ::getuid());
}

}  // namespace
