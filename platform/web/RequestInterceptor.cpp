#include "platform/web/RequestInterceptor.h"

#include "platform/web/CommandGate.h"
#include "platform/web/InternalHost.h"
#include "platform/web/LocalSite.h"
#include "platform/web/WebSetup.h"

#include <QUrl>

#include <algorithm>

namespace velm::web {

void PageRequestFlags::noteStart(const QUrl& url, const QUrl& initiator, bool topLevel, int navigationType,
                                 const QByteArray& method) {
  RequestStart start{initiator, false, method};
  std::lock_guard lock(initiatorMutex_);
  // The engine names no initiator for the program's navigations, nor for
  // those of a document without an origin of its own: only the first are
  // the program's. A redirect is of the navigation before it.
  if (initiator.isEmpty() && topLevel) {
    switch (navigationType) {
      case QWebEngineUrlRequestInfo::NavigationTypeTyped:
      case QWebEngineUrlRequestInfo::NavigationTypeBackForward:
      case QWebEngineUrlRequestInfo::NavigationTypeReload: start.byProgram = true; break;
      case QWebEngineUrlRequestInfo::NavigationTypeRedirect: start.byProgram = lastTopByProgram_; break;
      default: break;
    }
  }
  if (topLevel) lastTopByProgram_ = start.byProgram;
  if (initiators_.size() >= size_t(kMaxInitiators)) initiators_.pop_front();
  initiators_.emplace_back(url, start);
}

RequestStart PageRequestFlags::takeStartOf(const QUrl& url) {
  std::lock_guard lock(initiatorMutex_);
  const auto of = [&url](const std::pair<QUrl, RequestStart>& note) { return note.first == url; };
  const auto first = std::find_if(initiators_.begin(), initiators_.end(), of);
  if (first == initiators_.end()) return {};
  RequestStart start = first->second;
  bool alike = true;
  for (auto it = std::next(first); it != initiators_.end(); ++it) {
    if (!of(*it) || it->second == start) continue;
    alike = false;
    if (it->second.initiator != start.initiator) start.initiator.clear();
    if (it->second.method != start.method) start.method.clear();
    start.byProgram = start.byProgram && it->second.byProgram;
  }
  // Requests alike are one as good as another: the oldest goes with this
  // download, the others stay for the downloads that may follow.
  if (alike) initiators_.erase(first);
  else std::erase_if(initiators_, of);
  return start;
}

RequestInterceptor::RequestInterceptor(QObject* parent, std::shared_ptr<PageRequestFlags> flags,
                                       std::shared_ptr<const std::atomic<bool>> profileLeft)
    : QWebEngineUrlRequestInterceptor(parent), flags_(std::move(flags)), profileLeft_(std::move(profileLeft)) {}

void RequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  InternalHost& host = InternalHost::instance();
  const QUrl url = info.requestUrl();
  const QString text = url.toString(QUrl::FullyEncoded);
  const bool topLevel = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
  // A profile its user left sends nothing more with his cookies: not a page
  // the engine still holds (its file picker open), nor the workers of one
  // and the site's service worker, which no page's filter sees.
  if ((flags_ && flags_->retired) || (profileLeft_ && *profileLeft_)) {
    info.block(true);
    return;
  }
  if (url.isLocalFile() && !MayLoadLocalFile(url, info.resourceType(), info.firstPartyUrl())) {
    info.block(true);
    return;
  }
  if (IsCommandAddress(text)) {
    // Left unchanged by the profile's filter, so that the page's own hears
    // of it: only the request tells who started a command navigation.
    if (flags_ && topLevel && flags_->commandRequested) flags_->commandRequested(url, info.initiator());
    return;
  }
  if (host.isInternalAddress(url)) {
    // Only the program and its own pages reach the internal host: a web
    // page's navigation (its own window, one it opened, named or holds, a
    // frame, a redirect it started) and its images, scripts, styles and
    // fetches get no access key and go nowhere.
    if (!CommandGate::MayCarryAccessKey(info.initiator(), topLevel)) {
      info.block(true);
      return;
    }
    if (url.scheme() == QLatin1String("http")) info.setHttpHeader(InternalHost::kAccessKeyHeader, host.accessKey());
    return;
  }
  // Both the profile's filter and a page's own see each request: only the
  // profile's asks the advertisement check, so each request is checked (and
  // logged) once.
  if (!flags_ && host.isAdvertisement(text)) {
    info.redirect(QUrl(QString::fromLatin1(kEmptyImageAddress)));
    return;
  }
  if (!flags_) return;
  if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
      info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
    flags_->noteStart(url, info.initiator(), topLevel, info.navigationType(), info.requestMethod());
  if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
    std::lock_guard lock(flags_->referrerMutex);
    if (!flags_->referrer.isEmpty() && flags_->referrerFor == url) {
      info.setHttpHeader("Referer", flags_->referrer);
      flags_->referrer.clear();
      flags_->referrerFor.clear();
    }
  }
  if (flags_->offline.load(std::memory_order_relaxed) && (url.scheme() == "http" || url.scheme() == "https")) {
    info.block(true);
    return;
  }
  if (flags_->noCache.load(std::memory_order_relaxed)) {
    info.setHttpHeader("Pragma", "no-cache");
    info.setHttpHeader("Cache-Control", "no-cache");
  }
}

}  // namespace velm::web
