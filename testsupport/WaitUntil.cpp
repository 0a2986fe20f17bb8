/*
 * Waits by running a local event loop that a polling timer quits, so events on the calling thread
 * are still handled meanwhile.
 */
#include "testsupport/WaitUntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace velm::test {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  if (done()) return true;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > timeoutMs) loop.quit();
  });
  poll.start(pollMs);
  loop.exec();
  // Asked afresh, since the loop also quits on timeout; a condition that turns true by then still
  // counts.
  return done();
}

bool LetTimersRun(int intervalMs) {
  bool passed = false;
  QTimer marker;
  marker.setSingleShot(true);
  marker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&marker, &QTimer::timeout, [&passed] { passed = true; });
  marker.start(2 * intervalMs);
  return WaitUntil([&passed] { return passed; }, kWaitLimitMs + 2 * intervalMs);
}

}  // namespace velm::test
