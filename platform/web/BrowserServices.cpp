/*
 * Keeps a readable list of cookies and visited addresses for each engine profile, since the cookie
 * store reports its content only through signals. WatchCookies has WatchProfile connect the
 * profiles; the handlers fill g_records, which walk and endSession read under g_mutex. Deletions
 * go to the engine, and the cookie list follows from the store's signals. The cookie policy is one
 * number that every profile's filter reads anew for each request.
 */
#include "platform/web/BrowserServices.h"

#include "platform/web/WebSetup.h"

#include <QHash>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace velm::web {
namespace {

std::atomic<int> g_downloads{0};
std::atomic<int> g_cookieMode{0};

// What the program knows of one profile: its cookies (followed from its
// store) and the addresses its pages visited in this run.
struct ProfileRecord {
  // Without duplicates, in the order of the first visit.
  QStringList visits;
  QList<QNetworkCookie> cookies;
};

// Guards g_records. It is not recursive, so code holding it must not set off a handler that takes
// it again.
std::mutex g_mutex;
QHash<const QWebEngineProfile*, ProfileRecord> g_records;

// Name, domain and path identify a cookie; a new value or expiry date makes it no other cookie.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

// The caller holds g_mutex.
void Forget(QList<QNetworkCookie>& cookies, const QNetworkCookie& c) {
  cookies.erase(std::remove_if(cookies.begin(), cookies.end(), [&](const auto& o) { return SameCookie(o, c); }),
                cookies.end());
}

void WatchProfile(QWebEngineProfile* profile) {
  QWebEngineCookieStore* store = profile->cookieStore();
  QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store, [profile](const QNetworkCookie& c) {
    std::lock_guard lock(g_mutex);
    QList<QNetworkCookie>& cookies = g_records[profile].cookies;
    // Removing the old one first makes a changed cookie replace it instead of being listed twice.
    Forget(cookies, c);
    cookies.append(c);
  });
  QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store, [profile](const QNetworkCookie& c) {
    std::lock_guard lock(g_mutex);
    Forget(g_records[profile].cookies, c);
  });
  // Without this, a later profile at the same memory address would inherit the record.
  QObject::connect(profile, &QObject::destroyed, [profile] {
    std::lock_guard lock(g_mutex);
    g_records.remove(profile);
  });
  store->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) {
    const int mode = g_cookieMode.load();
    if (mode == 2) return false;
    if (mode == 1) return !request.thirdParty;
    return true;
  });
  // Comes last, because the stored cookies are reported through cookieAdded, which must be
  // connected by then.
  store->loadAllCookies();
}

// Every profile, the ones made later too, is followed and has the policy.
void WatchCookies() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  SetUpEveryProfile(&WatchProfile);
}

// Kinds are bits, so All (7) takes all three branches. The cookie list is not touched here:
// cookieRemoved shortens it.
void Clear(QWebEngineProfile* profile, BrowserCache::Kind kind) {
  if (kind & BrowserCache::Cookies) profile->cookieStore()->deleteAllCookies();
  if (kind & BrowserCache::History) {
    profile->clearAllVisitedLinks();
    std::lock_guard lock(g_mutex);
    g_records[profile].visits.clear();
  }
  if (kind & BrowserCache::Urls) profile->clearHttpCache();
}

}  // namespace

int Downloads::activeCount() { return g_downloads.load(); }
// Each call needs one finished() to match, or the count stays wrong for the rest of the run.
void Downloads::started() { ++g_downloads; }
void Downloads::finished() { --g_downloads; }

void BrowserCache::recordVisit(const QString& url) {
  const QWebEngineProfile* profile = CurrentProfile();
  std::lock_guard lock(g_mutex);
  QStringList& visits = g_records[profile].visits;
  if (!visits.contains(url)) visits.append(url);
}

QList<BrowserCache::Entry> BrowserCache::walk(Kind kind) {
  WatchCookies();
  const QWebEngineProfile* profile = CurrentProfile();
  QList<Entry> out;
  std::lock_guard lock(g_mutex);
  // A copy, and value() adds no empty record for an unknown profile as operator[] would.
  const ProfileRecord record = g_records.value(profile);
  if (kind & Cookies)
    for (const QNetworkCookie& c : record.cookies)
      out.append({Cookies, "cookie:" + c.domain() + c.path(), QString::fromUtf8(c.name())});
  if (kind & History)
    for (const QString& u : record.visits) out.append({History, u, {}});
  // Reads the same list as History: a kind of 6 names each address twice, once per kind, and
  // clearing History empties both.
  if (kind & Urls)
    for (const QString& u : record.visits) out.append({Urls, u, {}});
  return out;
}

void BrowserCache::clear(Kind kind) {
  WatchCookies();
  Clear(CurrentProfile(), kind);
}

void BrowserCache::clearRun(Kind kind) {
  WatchCookies();
  for (QWebEngineProfile* profile : ProfilesOfRun()) Clear(profile, kind);
}

int CookiePolicy::get() { return g_cookieMode.load(); }

void CookiePolicy::set(int mode) {
  // Out-of-range modes go to the nearest end: 5 becomes 2, -1 becomes 0. Set before WatchCookies,
  // so filters installed by that call start with the new mode.
  g_cookieMode = qBound(0, mode, 2);
  WatchCookies();
}

void CookiePolicy::endSession() {
  WatchCookies();
  QWebEngineProfile* profile = CurrentProfile();
  // Collected under the lock but deleted after it is released, because a deletion leads to
  // cookieRemoved, whose handler takes the same mutex.
  QList<QNetworkCookie> session;
  {
    std::lock_guard lock(g_mutex);
    for (const QNetworkCookie& c : g_records.value(profile).cookies)
      if (c.isSessionCookie()) session.append(c);
  }
  for (const QNetworkCookie& c : session) profile->cookieStore()->deleteCookie(c);
}

}  // namespace velm::web
