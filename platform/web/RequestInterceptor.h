#pragma once
#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velm::web {

// Switches of one page that its request filter reads (on the IO thread).
struct PageRequestFlags {
  std::atomic<bool> noCache{false};
  std::atomic<bool> offline{false};
  // The referrer of the page's next navigation to `referrerFor` (the engine
  // takes no "Referer" among a navigation's extra headers).
  std::mutex referrerMutex;
  QUrl referrerFor;
  QByteArray referrer;
  // A command navigation of the page's top frame reached its request: the
  // address and who started it. Set once, before the page loads anything.
  std::function<void(const QUrl& url, const QUrl& initiator)> commandRequested;
  // Who started the page's last navigations and downloads (the engine's
  // download request names no document), and how they asked for them: the
  // address, the initiator and the method ("GET", "POST").
  void noteRequest(const QUrl& url, const QUrl& initiator, const QByteArray& method);
  QUrl initiatorOf(const QUrl& url);
  QByteArray methodOf(const QUrl& url);

 private:
  static constexpr int kMaxRequests = 32;
  struct Noted {
    QUrl url;
    QUrl initiator;
    QByteArray method;
  };
  std::mutex requestsMutex_;
  std::deque<Noted> requests_;
};

// The request filter of the browser control. For every request: a request
// to the internal host gets the host's access key when CommandGate lets it
// (the program's own or its pages'), and is blocked otherwise; a command
// navigation is handed to the page's browser with its initiator; an
// advertisement (InternalHost's check) is redirected to the empty image's
// own secure scheme; a page asking for fresh pages sends "Pragma: no-cache";
// a page working offline loads nothing from the network but the internal
// host. The engine asks the profile's filter first and a page's own only for
// what the profile's left unchanged.
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  // `flags`, when given, are the page's switches (shared with the page); a
  // filter without them is the profile's, the one that checks advertisements.
  explicit RequestInterceptor(QObject* parent = nullptr, std::shared_ptr<PageRequestFlags> flags = nullptr);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  std::shared_ptr<PageRequestFlags> flags_;
};

}  // namespace velm::web
