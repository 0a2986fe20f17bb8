#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QUrl;

namespace velm::web {

// Produces the content of an internal address. `path` is what follows the
// host and its "/", as the browser sent it (percent-encoded; it may hold
// "..": a provider that maps paths to files must check them); the provider appends the bytes to serve to `content` and
// sets `fullyAvailable` when they are complete. `text` is scratch the caller
// ignores.
using PageProvider = std::function<void(const QString& path, bool& fullyAvailable, QByteArray& content, QString& text)>;
// Tells whether a URL is an advertisement to be answered with the empty image.
using AdCheck = std::function<bool(const QString& url)>;

// What an internal request is answered with.
struct InternalContent {
  QByteArray body;
  QByteArray contentType;
  bool fullyAvailable = false;
};

// The internal host (http://velmorant/ by default): an HTTP server on
// 127.0.0.1 that WebEngine reaches through its host-resolver rule, plus the
// advertisement check of the request filter.
//
// THREADS: the page providers and the advertisement check are called on the
// server's own thread, on WebEngine's IO thread and on the GUI thread (headless
// engine), possibly at the same time. They must be thread-safe and must not
// touch widgets.
//
// Start-up: PrepareBeforeApplication reserves the port; the page providers
// and the check are set, then activate(true) switches serving and blocking on
// (and activate(false) off again when the main window goes).
//
// Every request to the server must carry the per-run access key that the
// request filter adds (header kAccessKeyHeader) and name the internal host in
// its Host header, so other local programs and pages that address 127.0.0.1
// directly get nothing.
class InternalHost {
 public:
  static constexpr const char* kAccessKeyHeader = "X-Velmorant-Access";
  // Path (after the host) under which the empty image is served.
  static constexpr const char* kEmptyImagePath = "~velmorant-empty-image";

  static InternalHost& instance();

  // Binds the listening socket on a free loopback port. Call before the
  // application object exists (WebEngine needs the port in its flags).
  // Idempotent. `host` is matched without regard to case.
  bool reserve(const QString& host = "velmorant");
  // Starts answering connections on a thread of its own (needs the
  // application object). Idempotent; returns false when nothing was reserved.
  bool start();
  void stop();
  bool isRunning() const;

  // Between activate(true) and activate(false) internal pages are served and
  // advertisements blocked; otherwise requests pass unchanged.
  void activate(bool on);
  bool isActive() const;

  QString hostName() const;  // lower case
  quint16 port() const;
  QByteArray accessKey() const;

  void setPageProvider(PageProvider provider);
  void setEmptyImageProvider(PageProvider provider);
  void setAdCheck(AdCheck check);

  // Any address that reaches the server: http or https, the internal host
  // in any case, any port (the resolver rule maps every port there). The
  // program's rules ask CommandGate, which asks here.
  bool isInternalAddress(const QUrl& url) const;
  // The part of an internal address after the host and its "/", as the
  // engine sends it (percent-encoded, no fragment); empty for other addresses.
  QString pathOf(const QUrl& url) const;
  // Active and the check says the URL is an advertisement. Internal URLs never are.
  bool isAdvertisement(const QString& url) const;
  QString emptyImageUrl() const;

  // The content for an internal path (the empty-image path included). An
  // unset provider gives empty content, complete.
  InternalContent serve(const QString& path) const;

  InternalHost(const InternalHost&) = delete;
  InternalHost& operator=(const InternalHost&) = delete;

 private:
  InternalHost() = default;
  ~InternalHost();

  mutable std::mutex mutex_;
  QString host_ = "velmorant";
  int listenFd_ = -1;
  quint16 port_ = 0;
  QByteArray key_;
  bool active_ = false;
  std::shared_ptr<const PageProvider> pages_, emptyImage_;
  std::shared_ptr<const AdCheck> adCheck_;
  std::unique_ptr<QThread> thread_;
};

// One request to the internal host as far as it has arrived.
struct HostRequest {
  enum State { Incomplete, HeaderTooLarge, BodyTooLarge, Complete } state = Incomplete;
  QByteArray method, target, host, key;  // host lower-cased, with any port
};
HostRequest ParseHostRequest(const QByteArray& buffer);

// A content type for served bytes: by the path's extension, else by the
// first bytes; HTML when nothing matches.
QByteArray GuessContentType(const QString& path, const QByteArray& body);

}  // namespace velm::web
