#pragma once
// Opening a favourite (TdmKestrova::LaunchFavorite): the one way every tree,
// menu, drop, quick key and command link opens an item of the shared
// favourites. A folder opens its links; a link opens in a page with its own
// page options, and a log-in link first loads its log-in page, fills in and
// submits the log-in form (learned or by names) and then loads the page
// after log-in. WaitForPage is the bounded wait for a page both the log-in
// and the Login Page Wizard use.
#include "favorites/LoginData.h"
#include "favorites/SmartLogin.h"
#include "shell/ShellPorts.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class TdmKestrova;
class TjuTab;

namespace velm::web {
class WebBrowser;
}

namespace velm::favorites {

class FavoritesStore;

// The wait: at most `ticks` pauses of `tickMs` while the program runs on.
struct WaitBudget {
  int ticks = 601;
  int tickMs = 100;
  // The program is closing: the wait ends at once. The main window's
  // closing flag unless a test gives another.
  std::function<bool()> closing;
};
enum class WaitResult { Complete, TimedOut, Closing, Gone };
// Waits until the browser is not busy and its document complete (ready state
// 4), the budget is spent, the program closes or the browser goes.
WaitResult WaitForPage(web::WebBrowser* browser, const WaitBudget& budget = {});

// Watches a browser from before a navigation is asked for (a navigation, or
// a click that submits): the engine may start loading a moment later, when
// the old document still reads as complete.
class NavigationWatch {
 public:
  explicit NavigationWatch(web::WebBrowser* browser);
  ~NavigationWatch();
  bool began = false;     // the engine started loading
  bool finished = false;  // a top-level document completed or failed
 private:
  QList<QMetaObject::Connection> connections_;
};
// Waits until the watched navigation has begun (a few seconds at most: a
// click may start none), then as WaitForPage.
WaitResult WaitForNavigation(web::WebBrowser* browser, const NavigationWatch& watch, const WaitBudget& budget = {});

// The per-link page options of a favourite's row applied to a page: the
// browser's download options, script-error dialog and pop-up mode.
void ApplyPageOptions(const QVariantMap& row, TjuTab* page, web::WebBrowser* browser);

class FavoriteLauncher : public velm::FavoriteLaunchPort {
 public:
  FavoriteLauncher(TdmKestrova* dm, FavoritesStore* store);
  ~FavoriteLauncher() override;

  // item: -DBID (or a tree node's DBID); page: >0 that page, 0 the active
  // one, <0 the favourite's NEWPAGE decides; parentPage >0 opens a new page
  // under it; flags != 0 opens the links stored under the link as well.
  void LaunchFavorite(int item, int page, int parentPage, int flags) override;
  void LaunchFavoriteFolder(int folder, int parentPage);
  int LinkIconIndex(int dbid);

  std::function<int(int dbid)> FavoriteIcon;  // TdmIcon::FavoriteIconIndex
  std::function<void(const QString&)> Message;
  // The Smart Bookmark dialog for the favourite; false when cancelled.
  std::function<bool(int dbid, QList<SmartQuestion>&)> AskSmart;
  WaitBudget Budget;
  LoginData& Data() { return data_; }

 private:
  int OpenPage(int page, int parentPage, const QVariantMap& row);
  // The log-in steps; false when the opening ends here (no visit record).
  bool LogIn(int dbid, int& page, const QString& url, const QVariantMap& row);
  void ApplyColorAndRefresh(int page, const QVariantMap& row);
  void RecordVisit(int dbid);
  void Log(int line, const std::exception& e);
  void Say(const QString& text);

  static constexpr int kMaxChildDepth = 32;
  int depth_ = 0;
  TdmKestrova* dm_;
  FavoritesStore* store_;
  LoginData data_;
};

}  // namespace velm::favorites
