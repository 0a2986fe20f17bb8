#include "platform/web/BrowserServices.h"

#include "platform/web/WebSetup.h"

#include <QNetworkCookie>
#include <QSet>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace velm::web {
namespace {

std::atomic<int> g_downloads{0};
std::atomic<int> g_cookieMode{0};
std::mutex g_mutex;
QStringList g_visits;
QList<QNetworkCookie> g_cookies;

bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

// Follows the profile's cookie store so the cookies can be listed.
void WatchCookies() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  QWebEngineCookieStore* store = SharedProfile()->cookieStore();
  QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store, [](const QNetworkCookie& c) {
    std::lock_guard lock(g_mutex);
    g_cookies.erase(std::remove_if(g_cookies.begin(), g_cookies.end(), [&](const auto& o) { return SameCookie(o, c); }),
                    g_cookies.end());
    g_cookies.append(c);
  });
  QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store, [](const QNetworkCookie& c) {
    std::lock_guard lock(g_mutex);
    g_cookies.erase(std::remove_if(g_cookies.begin(), g_cookies.end(), [&](const auto& o) { return SameCookie(o, c); }),
                    g_cookies.end());
  });
  store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) {
    const int mode = g_cookieMode.load();
    if (mode == 2) return false;
    if (mode == 1) return !request.thirdParty;
    return true;
  });
  store->loadAllCookies();
}

}  // namespace

int Downloads::activeCount() { return g_downloads.load(); }
void Downloads::started() { ++g_downloads; }
void Downloads::finished() { --g_downloads; }

void BrowserCache::recordVisit(const QString& url) {
  std::lock_guard lock(g_mutex);
  if (!g_visits.contains(url)) g_visits.append(url);
}

QList<BrowserCache::Entry> BrowserCache::walk(Kind kind) {
  WatchCookies();
  QList<Entry> out;
  std::lock_guard lock(g_mutex);
  if (kind & Cookies)
    for (const QNetworkCookie& c : g_cookies)
      out.append({Cookies, "cookie:" + c.domain() + c.path(), QString::fromUtf8(c.name())});
  if (kind & History)
    for (const QString& u : g_visits) out.append({History, u, {}});
  if (kind & Urls)
    for (const QString& u : g_visits) out.append({Urls, u, {}});
  return out;
}

void BrowserCache::clear(Kind kind) {
  QWebEngineProfile* profile = SharedProfile();
  if (kind & Cookies) profile->cookieStore()->deleteAllCookies();
  if (kind & History) {
    profile->clearAllVisitedLinks();
    std::lock_guard lock(g_mutex);
    g_visits.clear();
  }
  if (kind & Urls) profile->clearHttpCache();
}

int CookiePolicy::get() { return g_cookieMode.load(); }

void CookiePolicy::set(int mode) {
  g_cookieMode = qBound(0, mode, 2);
  WatchCookies();
}

void CookiePolicy::endSession() {
  WatchCookies();
  QList<QNetworkCookie> session;
  {
    std::lock_guard lock(g_mutex);
    for (const QNetworkCookie& c : g_cookies)
      if (c.isSessionCookie()) session.append(c);
  }
  for (const QNetworkCookie& c : session) SharedProfile()->cookieStore()->deleteCookie(c);
}

}  // namespace velm::web
