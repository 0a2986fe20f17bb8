#pragma once
// The page asked for at the start loads ahead of the pages opened before it
// (the last run's pages, the home page). The engine's browser side runs on
// the program's main thread: pages that start loading together each slow the
// others, and the one the user asked for is the one he waits for.
//
// Main thread only. A page's load asked for while loads are held waits (the
// last one asked per page); loads asked while leading go at once and count
// as leading; once the leading loads have all finished (loaded, failed,
// stopped, their page gone), the waiting ones go in the order asked. The
// hold never lasts longer than its limit.
#include <QObject>
#include <functional>

class QWidget;
class TEmbeddedWB;

namespace velm::web::startload {

inline constexpr int kHoldLimitMs = 3000;

// From now on pages' loads wait, at most the hold limit (or `limitMs`).
void Hold();
void Hold(int limitMs);
// The limit Hold() takes, kHoldLimitMs unless set: tests set their own, so
// that a busy machine decides nothing.
void SetHoldLimit(int limitMs);
// Loads asked from now on go at once, ahead of the waiting ones.
void Lead();
// The waiting loads go once the leading ones have finished; at once when
// none is left.
void Follow();

// For the browser: true when its load must wait, then `go` runs it later
// (not if `page` is gone by then). A later call for the same page replaces
// the waiting load.
bool Wait(const QObject* page, std::function<void()> go);
// The page's load goes now: a waiting one of the same page is dropped.
void Started(const QObject* page);
// The page's load ended.
void Finished(const QObject* page);
// The page's load was stopped, or the page goes: nothing of it waits or leads.
void Cancel(const QObject* page);

// Runs `done` once the waiting loads have gone (at once when loads neither
// wait nor lead), unless `context` is gone by then.
void WhenReleased(const QObject* context, std::function<void()> done);

// A browser readied while the window is built (its engine page and renderer
// start meanwhile), on the profile of the user logged in (asked before the
// log-in, it is made at the log-in): the first page opened while leading
// takes it. One not
// taken goes when the waiting loads are let go; the one taken counts as a
// shown page until then (its renderer is not put behind others meanwhile).
void PrepareFirstBrowser();
// The readied browser, moved into `parent`; null when none or not leading.
TEmbeddedWB* TakeFirstBrowser(QWidget* parent);
// True from PrepareFirstBrowser until its browser is taken or let go: the
// start has a page of its own to open before anything else.
bool FirstPageAhead();

// For tests: loads wait or lead.
bool Active();

}  // namespace velm::web::startload
