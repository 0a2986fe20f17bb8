#include "platform/web/StartLoadOrder.h"

#include "platform/web/EmbeddedWB.h"
#include "platform/web/WebSetup.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <utility>

namespace velm::web::startload {
namespace {

enum class Phase { Off, Holding, Leading, Following };

struct WaitingLoad {
  const QObject* page;
  QPointer<const QObject> alive;
  std::function<void()> go;
};

struct State {
  Phase phase = Phase::Off;
  QList<WaitingLoad> waiting;
  QList<WaitingLoad> afterRelease;
  QSet<const QObject*> leading;
  quint64 generation = 0;  // a limit timer of an earlier hold finds another
};

State& state() {
  static State s;
  return s;
}

QPointer<TEmbeddedWB>& firstBrowser() {
  static QPointer<TEmbeddedWB> browser;
  return browser;
}

// The readied browser once a page took it: shown ahead until the release.
QPointer<TEmbeddedWB>& takenBrowser() {
  static QPointer<TEmbeddedWB> browser;
  return browser;
}

// A first browser asked for and not yet taken nor let go.
bool& firstBrowserWanted() {
  static bool wanted = false;
  return wanted;
}

void DropFirstBrowser() {
  if (TEmbeddedWB* browser = firstBrowser()) {
    firstBrowser() = nullptr;
    browser->deleteLater();
  }
}

// Its page is made on the profile of the user logged in: nobody's before the
// log-in, another user's after a switch, would be no page of this user's.
void MakeFirstBrowser() {
  DropFirstBrowser();
  if (!firstBrowserWanted() || ProfileUserId() == 0) return;
  auto* browser = new TEmbeddedWB(nullptr);
  browser->startEngine();
  firstBrowser() = browser;
  // Never past the program's end: its engine page goes before the profile.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, browser, &QObject::deleteLater);
}

void Release() {
  firstBrowserWanted() = false;
  DropFirstBrowser();
  State& s = state();
  QList<WaitingLoad> waiting = std::move(s.waiting);
  QList<WaitingLoad> afterRelease = std::move(s.afterRelease);
  s = State{Phase::Off, {}, {}, {}, s.generation + 1};
  for (WaitingLoad& load : waiting)
    if (load.alive) load.go();
  for (WaitingLoad& then : afterRelease)
    if (then.alive) then.go();
  // After the window's first show: a page not shown by it stops counting as shown.
  if (TEmbeddedWB* browser = takenBrowser()) {
    takenBrowser() = nullptr;
    browser->syncVisibility();
  }
}

// Queued: a load ends inside the browser's own signals, or its page goes.
void ReleaseWhenLeadersDone() {
  State& s = state();
  if (s.phase != Phase::Following || !s.leading.isEmpty()) return;
  QTimer::singleShot(0, QCoreApplication::instance(), [generation = s.generation] {
    if (state().generation == generation && state().phase == Phase::Following && state().leading.isEmpty()) Release();
  });
}

int& holdLimit() {
  static int limit = kHoldLimitMs;
  return limit;
}

void RemoveWaiting(const QObject* page) {
  QList<WaitingLoad>& waiting = state().waiting;
  for (int i = 0; i < waiting.size(); ++i)
    if (waiting[i].page == page) waiting.removeAt(i--);
}

}  // namespace

void Hold() { Hold(holdLimit()); }

void SetHoldLimit(int limitMs) { holdLimit() = limitMs; }

void Hold(int limitMs) {
  State& s = state();
  if (s.phase != Phase::Off) return;
  s.phase = Phase::Holding;
  const quint64 generation = ++s.generation;
  QTimer::singleShot(limitMs, QCoreApplication::instance(), [generation] {
    if (state().generation == generation) Release();
  });
}

void Lead() {
  if (state().phase == Phase::Holding) state().phase = Phase::Leading;
}

void Follow() {
  State& s = state();
  if (s.phase == Phase::Holding || s.phase == Phase::Leading) s.phase = Phase::Following;
  ReleaseWhenLeadersDone();
}

bool Wait(const QObject* page, std::function<void()> go) {
  State& s = state();
  if (s.phase != Phase::Holding) return false;
  RemoveWaiting(page);
  s.waiting.append({page, QPointer<const QObject>(page), std::move(go)});
  return true;
}

void Started(const QObject* page) {
  State& s = state();
  if (s.phase == Phase::Off) return;
  RemoveWaiting(page);
  if (s.phase == Phase::Leading) s.leading.insert(page);
}

void Finished(const QObject* page) {
  State& s = state();
  if (s.phase == Phase::Off) return;
  s.leading.remove(page);
  ReleaseWhenLeadersDone();
}

void Cancel(const QObject* page) {
  if (state().phase == Phase::Off) return;
  RemoveWaiting(page);
  Finished(page);
}

void WhenReleased(const QObject* context, std::function<void()> done) {
  State& s = state();
  if (s.phase == Phase::Off) {
    done();
    return;
  }
  s.afterRelease.append({context, QPointer<const QObject>(context), std::move(done)});
}

void PrepareFirstBrowser() {
  if (firstBrowser() || firstBrowserWanted()) return;
  firstBrowserWanted() = true;
  static bool following = false;
  if (!following) {
    following = true;
    WhenProfileSwitches([] {
      if (firstBrowserWanted()) MakeFirstBrowser();
    });
  }
  MakeFirstBrowser();
}

TEmbeddedWB* TakeFirstBrowser(QWidget* parent) {
  TEmbeddedWB* browser = firstBrowser();
  if (!browser || state().phase != Phase::Leading) return nullptr;
  firstBrowser() = nullptr;
  firstBrowserWanted() = false;
  // A page's browser now: the window ends it, not the program's end.
  QObject::disconnect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, browser, nullptr);
  browser->setParent(parent);
  takenBrowser() = browser;
  return browser;
}

bool FirstPageAhead() { return firstBrowserWanted(); }

bool Active() { return state().phase != Phase::Off; }

}  // namespace velm::web::startload
