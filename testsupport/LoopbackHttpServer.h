#pragma once
#include <QByteArray>
#include "testsupport/QtPrinters.h"
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace velm::test {

// A small HTTP/1.1 server on 127.0.0.1 for fixture pages. It runs on a thread
// of its own, so blocking clients on any thread (and WebEngine) can use it
// without the test spinning an event loop. Each connection serves one request
// and is closed.
class LoopbackHttpServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;  // path and query as sent
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
  };
  struct Response {
    int status = 200;
    QByteArray contentType = "text/html; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // extra headers
    int delayMs = 0;           // wait before answering
    bool neverFinish = false;  // send the headers and part of the body, then stall
    // Announces the whole body's length, sends only its first `cutAfter`
    // bytes and closes the connection, as a server that breaks off (-1: whole),
    // once `closeWhen` holds when given (asked on the server's thread).
    qint64 cutAfter = -1;
    std::function<bool()> closeWhen;
    // Answers only once this holds (asked on the server's thread, which
    // serves other requests meanwhile).
    std::function<bool()> holdUntil;
  };
  using Handler = std::function<Response(const Request&)>;

  enum class Scheme { Http, Https };
  // Https serves with the self-signed certificate of LoopbackTlsCertificate()
  // (valid for 127.0.0.1 and localhost); clients must be told to trust it.
  explicit LoopbackHttpServer(Scheme scheme = Scheme::Http);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Fixed answer for a path (query included when given). Thread-safe.
  void setRoute(const QByteArray& path, const Response& response);
  void setPage(const QByteArray& path, const QByteArray& html) { Response r; r.body = html; setRoute(path, r); }
  void setRedirect(const QByteArray& path, const QByteArray& location, int status = 302);
  // Files under a folder, for paths that have no route.
  void serveFolder(const QString& folder);
  // Called for paths with neither a route nor a file; default answers 404.
  void setHandler(Handler handler);

  quint16 port() const { return port_; }
  QString baseUrl() const;                       // "http(s)://127.0.0.1:<port>"
  QString url(const QString& path) const;        // baseUrl() + path
  QList<Request> requests() const;               // every request received so far
  int requestCount(const QByteArray& path) const;

  // Used by the server thread.
  Response answer(const Request& request);
  void record(const Request& request);

 private:
  mutable std::mutex mutex_;
  QMap<QByteArray, Response> routes_;
  QString folder_;
  Handler handler_;
  QList<Request> requests_;
  quint16 port_ = 0;
  Scheme scheme_ = Scheme::Http;
  std::unique_ptr<QThread> thread_;
};

// The certificate and key of the https servers (PEM), from testsupport/fixtures.
QByteArray LoopbackTlsCertificate();
QByteArray LoopbackTlsKey();

}  // namespace velm::test
