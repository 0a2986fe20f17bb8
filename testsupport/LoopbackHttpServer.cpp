/*
 * Answers HTTP requests on a loopback port from a thread of its own. The constructor starts that
 * thread, whose event loop accepts sockets, plain or TLS, and hands each to a Connection. That
 * object collects one request, has the server record it, asks the server for a response and writes
 * it at once, after a delay or when a condition holds. Routes, folder, handler and the request
 * list are shared with the calling threads under one mutex; the port is written before the
 * constructor returns and only read afterwards.
 */
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/Fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace velm::test {
namespace {

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// One connection: reads a request, answers it, closes.
class Connection : public QObject {
 public:
  Connection(QTcpSocket* socket, LoopbackHttpServer* owner) : socket_(socket), owner_(owner) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, [this] { onRead(); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
  }

 private:
  void onRead() {
    buffer_ += socket_->readAll();
    if (buffer_.size() > 16 * 1024 * 1024) { socket_->abort(); return; }
    if (answered_) return;
    const int headerEnd = buffer_.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    LoopbackHttpServer::Request req;
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. "GET /a?x=1 HTTP/1.1"
    // gives the method GET and the path "/a?x=1".
    const QList<QByteArray> lines = buffer_.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request may arrive in pieces, and each arrival parses it anew until it is whole. With
    // headerEnd 50 and a length of 10, the body starts at 54 and the answer waits for 64 bytes;
    // without the header the length is 0.
    const int length = req.headers.value("content-length").toInt();
    if (buffer_.size() - (headerEnd + 4) < length) return;
    req.body = buffer_.mid(headerEnd + 4, length);
    answered_ = true;
    // Recorded before the answer is made, so a handler that calls requests() finds its own request
    // there, and a held answer is counted already.
    owner_->record(req);
    const LoopbackHttpServer::Response resp = owner_->answer(req);
    const bool head = req.method == "HEAD";
    // Holds the response by value, since it may run from a timer after onRead has returned.
    auto send = [this, resp, head] {
      if (!socket_) return;
      QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " " + reasonPhrase(resp.status) + "\r\n";
      if (!resp.contentType.isEmpty()) out += "Content-Type: " + resp.contentType + "\r\n";
      for (const auto& h : resp.headers) out += h.first + ": " + h.second + "\r\n";
      if (resp.neverFinish) {
        // A body of 20 bytes is announced as 1000020, so the client keeps waiting for the rest.
        out += "Content-Length: " + QByteArray::number(resp.body.size() + 1000000) + "\r\n\r\n";
        out += resp.body;
        socket_->write(out);
        return;  // stalls until the client gives up
      }
      out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\nConnection: close\r\n\r\n";
      // The length above stays that of the whole body: with 100 bytes and a cutAfter of 40, the
      // client is told 100 and gets 40.
      if (!head) out += resp.cutAfter >= 0 ? resp.body.left(resp.cutAfter) : resp.body;
      socket_->write(out);
      if (resp.cutAfter >= 0 && resp.closeWhen) {
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, close = resp.closeWhen] {
          if (!close()) return;
          poll->stop();
          if (socket_) socket_->disconnectFromHost();
        });
        poll->start(10);
        return;
      }
      socket_->disconnectFromHost();
    };
    // A condition goes before a delay, which is then ignored. It is polled every 10 ms, as a
    // blocking wait would stop the other connections; the timer is a child of this object and goes
    // with it when the client disconnects.
    if (resp.holdUntil) {
      auto* poll = new QTimer(this);
      connect(poll, &QTimer::timeout, this, [poll, resp, send] {
        if (!resp.holdUntil()) return;
        poll->stop();
        send();
      });
      poll->start(10);
    } else if (resp.delayMs > 0) {
      QTimer::singleShot(resp.delayMs, this, send);
    } else {
      send();
    }
  }

  QPointer<QTcpSocket> socket_;
  LoopbackHttpServer* owner_;
  QByteArray buffer_;
  bool answered_ = false;
};

// Accepts connections as TLS sockets and starts their handshake; the
// connection reads the decrypted request like a plain one.
class TlsServer : public QTcpServer {
 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    socket->setLocalCertificate(QSslCertificate(LoopbackTlsCertificate()));
    socket->setPrivateKey(QSslKey(LoopbackTlsKey(), QSsl::Rsa));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The override replaces the base class's own queueing; without this call
    // nextPendingConnection() would not return the socket.
    addPendingConnection(socket);
    socket->startServerEncryption();
  }
};

}  // namespace

QByteArray LoopbackTlsCertificate() {
  static const QByteArray pem = ReadFixture("loopback-tls.crt");
  return pem;
}
QByteArray LoopbackTlsKey() {
  static const QByteArray pem = ReadFixture("loopback-tls.key");
  return pem;
}

LoopbackHttpServer::LoopbackHttpServer(Scheme scheme) : scheme_(scheme), thread_(std::make_unique<QThread>()) {
  QSemaphore ready;
  QTcpServer* server = scheme == Scheme::Https ? new TlsServer : new QTcpServer;
  // The server has no parent, so it can move; as the context object it makes the lambdas below run
  // on its thread.
  server->moveToThread(thread_.get());
  QObject::connect(thread_.get(), &QThread::started, server, [this, server, &ready] {
    server->listen(QHostAddress::LocalHost, 0);
    port_ = server->serverPort();
    QObject::connect(server, &QTcpServer::newConnection, server, [this, server] {
      while (QTcpSocket* s = server->nextPendingConnection()) new Connection(s, this);
    });
    ready.release();
  });
  QObject::connect(thread_.get(), &QThread::finished, server, &QObject::deleteLater);
  thread_->start();
  // Waits until the server has tried to listen, so port_ is set before a caller reads it and
  // `ready`, captured by reference, outlives its use.
  ready.acquire();
}

// Waiting for the thread keeps the members alive until no connection can call answer or record.
LoopbackHttpServer::~LoopbackHttpServer() {
  thread_->quit();
  thread_->wait();
}

void LoopbackHttpServer::setRoute(const QByteArray& path, const Response& response) {
  std::lock_guard lock(mutex_);
  routes_.insert(path, response);
}

void LoopbackHttpServer::setRedirect(const QByteArray& path, const QByteArray& location, int status) {
  Response r;
  r.status = status;
  r.contentType.clear();
  r.headers.append({"Location", location});
  setRoute(path, r);
}

void LoopbackHttpServer::serveFolder(const QString& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

void LoopbackHttpServer::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

QString LoopbackHttpServer::baseUrl() const {
  return (scheme_ == Scheme::Https ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port_);
}
QString LoopbackHttpServer::url(const QString& path) const { return baseUrl() + path; }

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int LoopbackHttpServer::requestCount(const QByteArray& path) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  // Compares the query too: "/a" does not count "/a?x=1".
  for (const auto& r : requests_) n += (r.path == path);
  return n;
}

void LoopbackHttpServer::record(const Request& request) {
  std::lock_guard lock(mutex_);
  requests_.append(request);
}

// A route wins over a file, and a file over the handler. Folder and handler are copied under the
// lock and used without it, so a handler may call setRoute or requests() itself; the mutex is not
// recursive.
LoopbackHttpServer::Response LoopbackHttpServer::answer(const Request& request) {
  Handler handler;
  QString folder;
  {
    std::lock_guard lock(mutex_);
    auto it = routes_.constFind(request.path);
    if (it == routes_.constEnd()) {
      // "/a?x=1" without a route of its own falls back to the route for "/a".
      const int q = request.path.indexOf('?');
      if (q >= 0) it = routes_.constFind(request.path.left(q));
    }
    if (it != routes_.constEnd()) return *it;
    handler = handler_;
    folder = folder_;
  }
  if (!folder.isEmpty()) {
    QByteArray path = request.path;
    const int q = path.indexOf('?');
    if (q >= 0) path.truncate(q);
    if (!path.contains("..")) {
      QFile file(folder + QString::fromUtf8(QByteArray::fromPercentEncoding(path)));
      if (QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
        Response r;
        r.body = file.readAll();
        r.contentType = QMimeDatabase().mimeTypeForFile(file.fileName()).name().toUtf8();
        return r;
      }
    }
  }
  if (handler) return handler(request);
  Response notFound;
  notFound.status = 404;
  notFound.body = "<html><body>Not found</body></html>";
  return notFound;
}

}  // namespace velm::test
