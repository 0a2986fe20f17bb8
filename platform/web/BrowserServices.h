#pragma once
// Process-wide services of the browser engine: downloads, the cache of the
// profile of the user logged in, and the cookie policy of every profile.
#include <QList>
#include <QString>

namespace velm::web {

// Downloads (files saved from pages) still running in the program's profile.
class Downloads {
 public:
  static int activeCount();
  static void started();   // called by the browsers
  static void finished();
};

// What the browser keeps: cookies, visited addresses, cached addresses.
// WebEngine does not list its cache files, so the URL kind lists the
// addresses loaded in this run; history lists the visited top-level
// addresses of this run; cookies lists the profile's cookies. Each is of the
// profile of the user logged in.
class BrowserCache {
 public:
  enum Kind { Cookies = 1, History = 2, Urls = 4, All = 7 };
  struct Entry {
    Kind kind;
    QString url;
    QString name;  // cookie name
  };
  static QList<Entry> walk(Kind kind);
  // Deletes the entries of a kind from the profile of the user logged in
  // (cookies, visited links, HTTP cache).
  static void clear(Kind kind);
  // The same from every profile used in this run (the end of the run's clearing).
  static void clearRun(Kind kind);
  static void recordVisit(const QString& url);  // called by the browsers
};

// The cookie policy of every profile: 0 cookies on, 1 prompt, 2 off.
// WebEngine cannot ask the user per cookie, so "prompt" accepts the cookies
// of the page's own site and refuses third-party ones.
class CookiePolicy {
 public:
  static int get();
  static void set(int mode);
  // Ends the browser session: session cookies are deleted.
  static void endSession();
};

}  // namespace velm::web
