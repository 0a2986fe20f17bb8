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
  return done();
}

}  // namespace velm::test
