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

// Who started a navigation of the page (a download is one the engine names
// no document for).
struct RequestStart {
  // The origin of the document that did, as the engine names it; empty for
  // a document without an origin of its own, and for the program's own.
  QUrl initiator;
  // The program's own navigation of the top (typed, history, reload), or a
  // server's redirect of one.
  bool byProgram = false;
  // How the document asked for the address ("GET", "POST").
  QByteArray method;
  bool operator==(const RequestStart&) const = default;
};

// Switches of one page that its request filter reads (on the IO thread).
struct PageRequestFlags {
  std::atomic<bool> noCache{false};
  std::atomic<bool> offline{false};
  // The page went with its user (a log-in or log-out): nothing it asks for
  // leaves any more, whatever still runs in it until the engine lets it go.
  std::atomic<bool> retired{false};
  // The referrer of the page's next navigation to `referrerFor` (the engine
  // takes no "Referer" among a navigation's extra headers).
  std::mutex referrerMutex;
  QUrl referrerFor;
  QByteArray referrer;
  // A command navigation of the page's top frame reached its request: the
  // address and who started it. Set once, before the page loads anything.
  std::function<void(const QUrl& url, const QUrl& initiator)> commandRequested;
  // Who started the page's last navigations and downloads, and how: the
  // address, the engine's initiator, its kind of navigation and the method.
  void noteStart(const QUrl& url, const QUrl& initiator, bool topLevel, int navigationType, const QByteArray& method);
  // The request a download of `url` came of, taken for it: the engine tells
  // no more of a download's request than its address, and the page may ask
  // for the address again meanwhile (by another method, from another
  // document). So another request to the same address never stands in for
  // the download's own: where the page's requests to it not taken yet
  // differ, the download gets only what they all agree on, and takes them
  // all. Unknown for an address the page did not ask for lately.
  RequestStart takeStartOf(const QUrl& url);

 private:
  static constexpr int kMaxInitiators = 32;
  std::mutex initiatorMutex_;
  std::deque<std::pair<QUrl, RequestStart>> initiators_;
  bool lastTopByProgram_ = false;  // of the last top-level navigation noted
};

// The request filter of the browser control. For every request: a request
// to the internal host gets the host's access key when CommandGate lets it
// (the program's own or its pages'), and is blocked otherwise; a command
// navigation is handed to the page's browser with its initiator; an
// advertisement (InternalHost's check) is redirected to the empty image's
// own secure scheme; a page asking for fresh pages sends "Pragma: no-cache";
// a page working offline loads nothing from the network but the internal
// host; a page gone with its user, and anything of a profile no longer in
// use, sends nothing. The engine asks the profile's filter first and a
// page's own only for what the profile's left unchanged.
class RequestInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  // `flags`, when given, are the page's switches (shared with the page); a
  // filter without them is the profile's, the one that checks advertisements.
  // `profileLeft`, of a profile's filter, is set while the profile is not
  // the one in use: its user logged out or another logged in.
  explicit RequestInterceptor(QObject* parent = nullptr, std::shared_ptr<PageRequestFlags> flags = nullptr,
                              std::shared_ptr<const std::atomic<bool>> profileLeft = nullptr);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  std::shared_ptr<PageRequestFlags> flags_;
  std::shared_ptr<const std::atomic<bool>> profileLeft_;
};

}  // namespace velm::web
