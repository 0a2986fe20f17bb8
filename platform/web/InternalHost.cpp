/*
 * Answers requests for the program's own host name, over a loopback socket or directly through
 * serve(). reserve() binds the socket and makes the access key, then start() hands the descriptor
 * to a server thread, where each connection gathers bytes until ParseHostRequest reports a state.
 * A complete request that passes the method, host, key and activation checks goes to serve(),
 * which asks the page or image provider. One mutex guards the host's settings; providers and the
 * advertisement check are copied out under it and called after it is released.
 */
#include "platform/web/InternalHost.h"
#include "platform/core/BackgroundWork.h"

#include <QElapsedTimer>
#include <atomic>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velm::web {
namespace {

constexpr int kMaxHeaderBytes = 64 * 1024;
constexpr int kMaxBodyBytes = 1024 * 1024;
constexpr int kIdleTimeoutMs = 30000;

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// time taken does not tell how much of a key matched.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (int i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// One connection: one request, one answer, then closed.
class HostConnection : public QObject {
 public:
  // The connection owns its socket and deletes itself on disconnect or when the timer fires.
  // Arriving bytes do not restart the timer, so a request has 30 seconds in total to arrive.
  explicit HostConnection(QTcpSocket* socket) : socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onRead(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { socket_->abort(); deleteLater(); });
    idle_.start(kIdleTimeoutMs);
  }

 private:
  // For HEAD the length still states the size of the body that is left out. disconnectFromHost()
  // closes only after the pending bytes are written, so the answer is not cut off.
  void reply(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body, bool head) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (!head) out += body;
    socket_->write(out);
    socket_->disconnectFromHost();
  }

  void onRead() {
    // Bytes that come after the answer are drained and dropped, so a connection never gives a
    // second one.
    if (answered_) { socket_->readAll(); return; }
    buffer_ += socket_->readAll();
    // The whole buffer is parsed again on each read; no parser state is kept between reads.
    const HostRequest request = ParseHostRequest(buffer_);
    switch (request.state) {
      case HostRequest::Incomplete: return;
      case HostRequest::HeaderTooLarge:
        answered_ = true;
        reply(431, "Request Header Fields Too Large", "text/plain", "", false);
        return;
      case HostRequest::BodyTooLarge:
        answered_ = true;
        reply(413, "Payload Too Large", "text/plain", "", false);
        return;
      case HostRequest::Complete: break;
    }
    answered_ = true;
    idle_.stop();
    const QByteArray& method = request.method;
    const QByteArray& target = request.target;
    const QByteArray& hostHeader = request.host;
    const QByteArray& keyHeader = request.key;

    const bool head = method == "HEAD";
    if (method != "GET" && method != "HEAD" && method != "POST") { reply(405, "Method Not Allowed", "text/plain", "", false); return; }
    InternalHost& host = InternalHost::instance();
    // A port is cut off before the comparison: in "velmorant:8080" the last colon is at 9, which
    // leaves "velmorant". Both sides are already lower case, from ParseHostRequest and reserve().
    const qsizetype portColon = hostHeader.lastIndexOf(':');
    const QByteArray hostOnly = portColon > 0 ? hostHeader.left(portColon) : hostHeader;
    if (hostOnly != host.hostName().toLatin1() || !SameBytes(keyHeader, host.accessKey()) || !host.isActive()) {
      reply(403, "Forbidden", "text/plain", "", head);
      return;
    }
    // The path as the browser wrote it, without the leading "/".
    QByteArray path = target.startsWith('/') ? target.mid(1) : target;
    // Despite the name no percent-decoding happens here: "a%20b" reaches the provider unchanged,
    // as PageProvider expects.
    const QString decodedPath = QString::fromUtf8(path);
    const InternalContent content = host.serve(decodedPath);
    reply(200, "OK", content.contentType, content.body, head);
  }

  QTcpSocket* socket_;
  QByteArray buffer_;
  bool answered_ = false;
  QTimer idle_;
};

class HostServerThread : public QThread {
 public:
  explicit HostServerThread(int fd) : fd_(fd) {}
  bool ok() const { return ok_; }

 protected:
  // The server is created inside run() so that it and its connections belong to this thread and
  // are driven by its exec().
  void run() override {
    QTcpServer server;
    ok_ = server.setSocketDescriptor(fd_);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
      while (QTcpSocket* socket = server.nextPendingConnection()) new HostConnection(socket);
    });
    // Set after ok_ because start() waits for this atomic before it reads the plain ok_.
    ready_ = true;
    exec();
    server.close();
  }

 public:
  std::atomic<bool> ready_{false};

 private:
  int fd_;
  bool ok_ = false;
};

}  // namespace

// Leaves the state Incomplete until the blank line and the declared body have arrived, so the
// caller can simply retry with more bytes.
HostRequest ParseHostRequest(const QByteArray& buffer) {
  HostRequest request;
  const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
  if (headerEnd < 0) {
    if (buffer.size() > kMaxHeaderBytes) request.state = HostRequest::HeaderTooLarge;
    return request;
  }
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
  // value() gives an empty array for a missing part, so a malformed first line yields empty
  // fields.
  const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  request.method = first.value(0);
  request.target = first.value(1);
  qint64 length = 0;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "host") request.host = value.toLower();
    else if (name == QByteArray(InternalHost::kAccessKeyHeader).toLower()) request.key = value;
    else if (name == "content-length") length = value.toLongLong();
  }
  // The declared length is judged before the body arrives: 2097152 is over the limit of 1048576
  // and is refused at once.
  if (length < 0 || length > kMaxBodyBytes) {
    request.state = HostRequest::BodyTooLarge;
    return request;
  }
  // With headerEnd 100 and a declared length of 20 the request needs 124 bytes; at 110 only 6 body
  // bytes are there and it stays Incomplete.
  if (buffer.size() - (headerEnd + 4) < length) return request;
  request.state = HostRequest::Complete;
  return request;
}

InternalHost& InternalHost::instance() {
  // Lives for the process (other threads may still ask); its server thread
  // ends with the program's background work, before main returns.
  static InternalHost* const host = [] {
    auto* made = new InternalHost;
    OnBackgroundWorkEnd([made] { made->stop(); });
    return made;
  }();
  return *host;
}

InternalHost::~InternalHost() { stop(); }

// A repeated call still replaces the host name but keeps the socket, port and key.
bool InternalHost::reserve(const QString& host) {
  std::lock_guard lock(mutex_);
  host_ = host.toLower();
  if (listenFd_ >= 0) return true;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  // Port 0 lets the system choose a free port, and getsockname() reads the choice back into addr.
  // As the socket already listens, connections made before start() wait in its queue.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = ntohs(addr.sin_port);
  QByteArray key(24, 0);
  for (char& c : key) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  key_ = key.toHex();
  return true;
}

// Holds the mutex while waiting for the thread, so run() must not lock it before setting ready_.
bool InternalHost::start() {
  std::lock_guard lock(mutex_);
  if (thread_) return true;
  if (listenFd_ < 0) return false;
  auto* thread = new HostServerThread(listenFd_);
  thread->start();
  while (!thread->ready_) QThread::msleep(1);
  const bool ok = thread->ok();
  thread_.reset(thread);
  return ok;
}

// The thread is moved out under the lock but awaited without it, because a request in progress
// locks the same mutex in accessKey() or serve() and the two would wait for each other.
void InternalHost::stop() {
  std::unique_ptr<QThread> thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
  }
  if (thread) {
    thread->quit();
    thread->wait();
    std::lock_guard lock(mutex_);
    // Clearing the descriptor makes start() return false until reserve() has bound a new socket,
    // which also brings a new port and key.
    listenFd_ = -1;  // the server closed it
    port_ = 0;
  }
}

bool InternalHost::isRunning() const { std::lock_guard lock(mutex_); return thread_ != nullptr; }
void InternalHost::activate(bool on) { std::lock_guard lock(mutex_); active_ = on; }
bool InternalHost::isActive() const { std::lock_guard lock(mutex_); return active_; }
QString InternalHost::hostName() const { std::lock_guard lock(mutex_); return host_; }
quint16 InternalHost::port() const { std::lock_guard lock(mutex_); return port_; }
QByteArray InternalHost::accessKey() const { std::lock_guard lock(mutex_); return key_; }

// An empty function is stored as null, which serve() takes as unset. A call already running holds
// its own reference, so replacing the provider does not destroy it midway.
void InternalHost::setPageProvider(PageProvider provider) {
  auto p = provider ? std::make_shared<const PageProvider>(std::move(provider)) : nullptr;
  std::lock_guard lock(mutex_);
  pages_ = std::move(p);
}
void InternalHost::setEmptyImageProvider(PageProvider provider) {
  auto p = provider ? std::make_shared<const PageProvider>(std::move(provider)) : nullptr;
  std::lock_guard lock(mutex_);
  emptyImage_ = std::move(p);
}
void InternalHost::setAdCheck(AdCheck check) {
  auto p = check ? std::make_shared<const AdCheck>(std::move(check)) : nullptr;
  std::lock_guard lock(mutex_);
  adCheck_ = std::move(p);
}

// hostName() locks the mutex, which is not recursive, so callers must not hold it.
bool InternalHost::isInternalAddress(const QUrl& url) const {
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         url.host().compare(hostName(), Qt::CaseInsensitive) == 0;
}

QString InternalHost::pathOf(const QUrl& url) const {
  if (!isInternalAddress(url)) return {};
  const QString path =
      url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
  return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
}

bool InternalHost::isAdvertisement(const QString& url) const {
  std::shared_ptr<const AdCheck> check;
  {
    std::lock_guard lock(mutex_);
    if (!active_) return false;
    check = adCheck_;
  }
  if (!check || isInternalAddress(QUrl(url))) return false;
  return (*check)(url);
}

QString InternalHost::emptyImageUrl() const { return "http://" + hostName() + "/" + kEmptyImagePath; }

// The image path must match exactly; with a query added it goes to the page provider. The image
// provider gets an empty path.
InternalContent InternalHost::serve(const QString& path) const {
  const bool emptyImage = path == QLatin1String(kEmptyImagePath);
  std::shared_ptr<const PageProvider> provider;
  {
    std::lock_guard lock(mutex_);
    provider = emptyImage ? emptyImage_ : pages_;
  }
  InternalContent content;
  if (provider) {
    QString text;
    (*provider)(emptyImage ? QString() : path, content.fullyAvailable, content.body, text);
  } else {
    content.fullyAvailable = true;
  }
  // An empty image body has no first bytes to judge by and would otherwise be labelled HTML.
  content.contentType = emptyImage && content.body.isEmpty() ? QByteArray("image/gif") : GuessContentType(path, content.body);
  return content;
}

// "img/Logo.PNG?v=2" is cut to "img/logo.png" and matches "png". In "a.b/c" the text after the
// last dot is "b/c", which matches nothing, so the first bytes decide.
QByteArray GuessContentType(const QString& path, const QByteArray& body) {
  QString file = path.section('?', 0, 0).section('#', 0, 0).toLower();
  const QString ext = file.contains('.') ? file.section('.', -1) : QString();
  static const QList<QPair<QString, QByteArray>> byExt = {
      {"htm", "text/html; charset=utf-8"}, {"html", "text/html; charset=utf-8"}, {"css", "text/css"},
      {"js", "application/javascript"},    {"png", "image/png"},                 {"gif", "image/gif"},
      {"jpg", "image/jpeg"},               {"jpeg", "image/jpeg"},               {"ico", "image/x-icon"},
      {"bmp", "image/bmp"},                {"svg", "image/svg+xml"},             {"txt", "text/plain; charset=utf-8"},
      {"xml", "text/xml"}};
  for (const auto& [e, type] : byExt)
    if (ext == e) return type;
  if (body.startsWith("\x89PNG")) return "image/png";
  if (body.startsWith("GIF8")) return "image/gif";
  if (body.startsWith("\xFF\xD8\xFF")) return "image/jpeg";
  // The explicit length is needed because the signature starts with a zero byte: read as a C
  // string it would be empty, and every body starts with an empty array.
  if (body.startsWith(QByteArray("\x00\x00\x01\x00", 4))) return "image/x-icon";
  if (body.startsWith("BM")) return "image/bmp";
  return "text/html; charset=utf-8";
}

}  // namespace velm::web
