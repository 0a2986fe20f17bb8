/*
 * Uses a file lock per name to decide which process is first, and carries framed messages from
 * later processes to it over a local socket. The server takes the lock, listens, drops peers of
 * other users, and answers each frame after its signal has been handled. The client retries
 * connecting while the lock is held, checks the peer's user id, sends one frame and waits for the
 * 8-byte answer. The lock file's modification time tells the client how long to wait.
 */
#include "platform/ipc/SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::ipc {
namespace {

// A folder is safe for our sockets when it is a real folder of ours that
// nobody else may enter.
bool SafeFolder(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  // lstat does not follow a symbolic link, so a link fails S_ISDIR. The mask covers the group and
  // other bits: mode 0700 gives 0 and passes, 0750 gives 050 and is refused.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString LockPath(const QString& name) {
  const QString folder = SocketFolder();
  return folder.isEmpty() ? QString() : folder + "/" + name + ".lock";
}

// Takes the lock that marks the first instance; the descriptor stays open
// (and the lock held) while the process lives. -1 when another holds it.
int TakeInstanceLock(const QString& name, QString* error) {
  const QString path = LockPath(name);
  if (path.isEmpty()) {
    if (error) *error = "no private folder for the instance socket";
    return -1;
  }
  // O_CLOEXEC keeps the descriptor out of programs this process starts, which could otherwise hold
  // the lock after it ended.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = QString("cannot open %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return -1;
  }
  // LOCK_NB returns at once instead of waiting. The kernel drops the lock when the process dies,
  // so a crash leaves the file behind but not the lock.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    if (error) *error = "another instance runs";
    return -1;
  }
  // The file's time says since when this instance holds the name.
  ::futimens(fd, nullptr);
  return fd;
}

// How long ago the instance holding `name` took it, in milliseconds; 0 when unknown.
qint64 InstanceAgeMs(const QString& name) {
  struct stat st {};
  const QString path = LockPath(name);
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The nanosecond part may be negative and is then taken off the seconds: 100.2 s now against
  // 98.7 s on the file gives 2000 - 500 = 1500 ms.
  const qint64 ms = (qint64(now.tv_sec) - st.st_mtim.tv_sec) * 1000 + (now.tv_nsec - st.st_mtim.tv_nsec) / 1000000;
  return std::max<qint64>(ms, 0);
}

bool LockHeldByOther(const QString& name) {
  const QString path = LockPath(name);
  if (path.isEmpty()) return false;
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // flock conflicts between separately opened descriptors even inside one process, so the holder
  // itself also gets true here. Errors other than EWOULDBLOCK count as not held.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace

QString OwnSocketFolder() { return QDir::tempPath() + "/velmorant-" + QString::number(::getuid()); }

QString SocketFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && SafeFolder(runtime)) return runtime;
  const QString own = OwnSocketFolder();
  const QByteArray ownPath = QFile::encodeName(own);
  // EEXIST is no failure: the folder may be left from an earlier run or belong to someone else,
  // and SafeFolder then decides.
  if (::mkdir(ownPath.constData(), 0700) != 0 && errno != EEXIST) return {};
  return SafeFolder(own) ? own : QString();
}

QString SocketPath(const QString& name) {
  const QString folder = SocketFolder();
  return folder.isEmpty() ? QString() : folder + "/" + name;
}

long PeerUid(int socketDescriptor) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.uid);
}

namespace {

long PeerPid(int socketDescriptor) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return -1;
  return static_cast<long>(cred.pid);
}

// Whether a process is stopped (job control or a debugger) or no longer runs:
// the state letter of /proc/<pid>/stat, after the name in parentheses.
bool ProcessStopped(long pid) {
  if (pid <= 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.read(512);
  // The name may itself contain ')', so the last one counts: in "812 (a) b) T 1" the state T
  // stands two characters after it.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0 || close + 2 >= text.size()) return false;
  const char state = text.at(close + 2);
  return state == 'T' || state == 't' || state == 'Z' || state == 'X';
}

}  // namespace

// An 8-byte header goes before the data: number 20100 with 5 bytes becomes 13 bytes, and an answer
// with empty data is the header alone.
QByteArray EncodeMessage(quint32 number, const QByteArray& data) {
  QByteArray frame(8, Qt::Uninitialized);
  qToBigEndian<quint32>(number, frame.data());
  qToBigEndian<quint32>(static_cast<quint32>(data.size()), frame.data() + 4);
  return frame + data;
}

// ---- Server -------------------------------------------------------------------

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent), trustedUid_(::getuid()) {}

SingleInstanceServer::~SingleInstanceServer() { close(); }

bool SingleInstanceServer::listen(const QString& name) {
  close();
  const QString path = SocketPath(name);
  if (path.isEmpty()) {
    folder_ = OwnSocketFolder();
    error_ = "no private folder for the instance socket: " + folder_ +
             " is not a folder of this user closed to others (another user may have made it)";
    return false;
  }
  folder_ = QFileInfo(path).path();
  lockFd_ = TakeInstanceLock(name, &error_);
  // Taking the lock also fails when the file cannot be opened; this second look tells that case
  // from a running instance.
  another_ = lockFd_ < 0 && LockHeldByOther(name);
  if (lockFd_ < 0) return false;
  // We hold the lock, so a socket file left there belongs to a dead instance.
  QLocalServer::removeServer(path);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path)) {
    error_ = server_->errorString();
    delete server_;
    server_ = nullptr;
    ::close(lockFd_);
    lockFd_ = -1;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstanceServer::onNewConnection);
  error_.clear();
  return true;
}

// The server goes before the lock: a new instance that got the lock earlier could put its socket
// file at the same path, and closing this server would then remove that file. Both members are
// reset, so calling again does nothing more.
void SingleInstanceServer::close() {
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
  }
  if (lockFd_ >= 0) {
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

bool SingleInstanceServer::isListening() const { return server_ && server_->isListening(); }
QString SingleInstanceServer::fullPath() const { return server_ ? server_->fullServerName() : QString(); }

void SingleInstanceServer::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    const long uid = PeerUid(static_cast<int>(socket->socketDescriptor()));
    if (uid < 0 || static_cast<uid_t>(uid) != trustedUid_) {
      ++refused_;
      socket->abort();
      socket->deleteLater();
      emit peerRefused(uid);
      continue;
    }
    // A pending socket starts as a child of server_; taken over here, it outlives the deletion of
    // server_ in close().
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Bytes may have arrived before readyRead was connected, and no further signal need follow for
    // them.
    if (socket->bytesAvailable() > 0) onReadyRead(socket);
  }
}

// Changes the buffer and the outputs only for Message. A frame of length 3 needs 8 + 3 = 11 bytes;
// with 10 it is Incomplete and the buffer stays as it is for the next read.
TakeResult TakeMessage(QByteArray& buffer, quint32* number, QByteArray* data) {
  if (buffer.size() < 8) return TakeResult::Incomplete;
  const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
  if (length > kMaxMessageBytes) return TakeResult::TooLong;
  if (buffer.size() < 8 + static_cast<qsizetype>(length)) return TakeResult::Incomplete;
  *number = qFromBigEndian<quint32>(buffer.constData());
  *data = buffer.mid(8, length);
  buffer.remove(0, 8 + length);
  return TakeResult::Message;
}

void SingleInstanceServer::onReadyRead(QLocalSocket* socket) {
  QByteArray buffer = socket->property("velmBuffer").toByteArray() + socket->readAll();
  for (;;) {
    quint32 number = 0;
    QByteArray data;
    const TakeResult taken = TakeMessage(buffer, &number, &data);
    if (taken == TakeResult::TooLong) {
      socket->abort();
      return;
    }
    if (taken == TakeResult::Incomplete) break;
    // Stored before the emit: a handler with a nested loop can bring this method in again for the
    // same socket, and that call must find the remaining bytes without the frame being handled.
    // The loop fetches the property again afterwards, since such a call may have changed it.
    socket->setProperty("velmBuffer", buffer);
    emit messageReceived(number, data);
    // The handler may have run a nested loop in which the peer went away.
    if (socket->state() != QLocalSocket::ConnectedState) return;
    socket->write(EncodeMessage(number, {}));
    socket->flush();
    buffer = socket->property("velmBuffer").toByteArray();
  }
  socket->setProperty("velmBuffer", buffer);
}

// ---- Client -------------------------------------------------------------------

SingleInstanceClient::SingleInstanceClient() : trustedUid_(::getuid()) {}

namespace {

// Blocking local-socket calls of the second instance: no event loop and no
// application object exist yet when it hands its command line over.
class RawSocket {
 public:
  ~RawSocket() { if (fd_ >= 0) ::close(fd_); }
  bool connectTo(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    sockaddr_un addr{};
    if (p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, p.constData(), static_cast<size_t>(p.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return true;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  int fd() const { return fd_; }
  bool peerStopped() const { return peerStopped_; }
  // send may take only part of the bytes, so `done` moves on by what it took. MSG_NOSIGNAL turns a
  // closed peer into an error return instead of a SIGPIPE, which would end the process by default.
  bool writeAll(const QByteArray& bytes, const QElapsedTimer& timer, int timeoutMs) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      if (!waitFor(POLLOUT, timer, timeoutMs)) return false;
      const ssize_t n = ::send(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }
  bool readExactly(char* out, qsizetype size, const QElapsedTimer& timer, int timeoutMs) {
    qsizetype done = 0;
    while (done < size) {
      if (!waitFor(POLLIN, timer, timeoutMs)) return false;
      const ssize_t n = ::recv(fd_, out + done, static_cast<size_t>(size - done), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

 private:
  // Waits in short slices and looks at the peer between them: a stopped
  // peer's socket still takes the message, but it never answers.
  bool waitFor(short events, const QElapsedTimer& timer, int timeoutMs) {
    const long pid = PeerPid(fd_);
    // -1 while the peer is seen running, so a peer that resumes starts the count over. One stopped
    // from the start is first noticed after about 200 ms and given up about 2000 ms later.
    qint64 stoppedSince = -1;
    for (;;) {
      const int left = timeoutMs - static_cast<int>(timer.elapsed());
      if (left <= 0) return false;
      pollfd p{fd_, events, 0};
      const int r = ::poll(&p, 1, std::min(left, 200));
      if (r < 0 && errno == EINTR) continue;
      if (r > 0) return !(p.revents & (POLLERR | POLLNVAL));
      if (r < 0) return false;
      if (!ProcessStopped(pid)) {
        stoppedSince = -1;
      } else if (stoppedSince < 0) {
        stoppedSince = timer.elapsed();
      } else if (timer.elapsed() - stoppedSince >= kStoppedPeerMs) {
        peerStopped_ = true;
        return false;
      }
    }
  }
  int fd_ = -1;
  bool peerStopped_ = false;
};

}  // namespace

bool InstanceLockHeld(const QString& name) { return LockHeldByOther(name); }

SingleInstanceClient::Result SingleInstanceClient::send(const QString& name, quint32 number, const QByteArray& data,
                                                        int timeoutMs) {
  const QString path = SocketPath(name);
  if (path.isEmpty()) return Result::Failed;
  QElapsedTimer timer;
  timer.start();
  RawSocket socket;
  while (!socket.connectTo(path)) {
    // The first instance may hold its lock and not listen yet: try again a while.
    if (!LockHeldByOther(name)) return Result::NoInstance;
    // This limit covers connecting only; answerTimer starts from zero later, so a call can last
    // longer than timeoutMs in all.
    if (timer.elapsed() > timeoutMs) return Result::Failed;
    QThread::msleep(50);
  }
  const long uid = PeerUid(socket.fd());
  if (uid < 0 || static_cast<uid_t>(uid) != trustedUid_) return Result::Untrusted;
  // The listener would drop it: said here, rather than as a peer that did not answer.
  if (data.size() > static_cast<qsizetype>(kMaxMessageBytes)) return Result::TooLong;
  // A starting instance may be busy for a while; one that has started answers at once.
  const bool started = InstanceAgeMs(name) >= kStartedPeerMs;
  // With the default 30000 ms, an instance 90000 ms old gets min(30000, 10000) = 10000 ms, and one
  // 5000 ms old keeps the full 30000.
  const int answerMs = started ? std::min(timeoutMs, kHungPeerMs) : timeoutMs;
  QElapsedTimer answerTimer;
  answerTimer.start();
  const auto notAnswered = [&] {
    if (socket.peerStopped()) return Result::Stopped;
    // Hung needs a shortened limit: with timeoutMs at 5000, answerMs is 5000 as well and the
    // result is Failed.
    return started && answerMs < timeoutMs ? Result::Hung : Result::Failed;
  };
  if (!socket.writeAll(EncodeMessage(number, data), answerTimer, answerMs)) return notAnswered();
  char answer[8];
  if (!socket.readExactly(answer, 8, answerTimer, answerMs)) return notAnswered();
  // The answer must be what the server builds with EncodeMessage(number, {}): the same number and
  // length 0.
  if (qFromBigEndian<quint32>(answer) != number || qFromBigEndian<quint32>(answer + 4) != 0) return Result::Failed;
  return Result::Delivered;
}

// Connects and hangs up without sending a frame. An instance that holds the lock but does not
// listen yet gives false here, while InstanceLockHeld() already reports it.
bool SingleInstanceClient::instanceRunning(const QString& name) {
  const QString path = SocketPath(name);
  RawSocket socket;
  if (path.isEmpty() || !socket.connectTo(path)) return false;
  const long uid = PeerUid(socket.fd());
  return uid >= 0 && static_cast<uid_t>(uid) == trustedUid_;
}

}  // namespace velm::ipc
