#include "platform/core/WaitIndication.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

namespace velm {

namespace {

bool OnGuiThread() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The wait ShowWaitUntilIdle holds.
std::unique_ptr<WaitIndication>& UntilIdle() {
  static std::unique_ptr<WaitIndication> held;
  return held;
}

}  // namespace

WaitIndication::WaitIndication() {
  if (!OnGuiThread()) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Repaints asked for before the wait (a closed dialog's place, a pressed
  // button) are done now, not after it. A paint that throws (one that reads
  // a table a lock holds) leaves through here, where no destructor takes the
  // busy pointer back: it goes back before the paint's exception goes on.
  try {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    throw;
  }
  shown_ = true;
}

WaitIndication::~WaitIndication() {
  if (shown_ && QCoreApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

void ShowWaitUntilIdle() {
  if (!OnGuiThread() || UntilIdle()) return;
  UntilIdle() = std::make_unique<WaitIndication>();
  QTimer::singleShot(0, QCoreApplication::instance(), [] { UntilIdle().reset(); });
}

void RunShowingWait(const std::function<void()>& work) {
  if (!OnGuiThread()) {
    work();
    return;
  }
  const WaitIndication wait;
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velm
