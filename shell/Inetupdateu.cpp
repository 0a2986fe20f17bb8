/*
 * Asks a server for the latest version number on a worker thread and passes the answer to the data
 * module. StartVersionCheck creates the one thread held in g_check; it sleeps for the delay, sends
 * the request, parses the body and queues the store call to the context's thread. A stop flag
 * shared by the wait and the request lets StopVersionCheck end either early.
 */
#include "shell/Inetupdateu.h"

#include "platform/core/BackgroundWork.h"
#include "platform/core/Guard.h"
#include "platform/web/HttpGetBlocking.h"
#include "store/Kestdm.h"

#include <QPointer>
#include <QRandomGenerator>

#include <chrono>

#include <memory>

namespace velm {

QString VersionRequestUrl(const QString& server, int version, int random) {
  // Blanks go first, so that a slash in front of them is at the end and can be dropped.
  QString base = server.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (!base.contains(QLatin1String("://"))) base.prepend(QLatin1String("https://"));  // a bare host is asked securely
  return base + QStringLiteral("/apps.dll?a=v&v=") + QString::number(version) + QStringLiteral("&r=") +
         QString::number(random);
}

int ParseVersionAnswer(const QByteArray& body) {
  // A piece is taken up to its first zero byte.
  const qsizetype zero = body.indexOf('\0');
  bool ok = false;
  // Text that is no number or does not fit an int leaves ok false and gives 0.
  const int value = (zero >= 0 ? body.left(zero) : body).trimmed().toInt(&ok, 10);
  return ok ? value : 0;
}

// The parts are not padded: 305014 gives 3, 5014 / 1000 = 5 and 14, so "3.5.14".
QString VersionNumberText(int n) {
  return QString::number(n / 100000) + QLatin1Char('.') + QString::number((n % 100000) / 1000) + QLatin1Char('.') +
         QString::number(n % 1000);
}

}  // namespace velm

TJUVersionThread::TJUVersionThread(int version, const QString& server, int delayMs, QObject* context,
                                   std::function<void(int)> store)
    : Version(version), server_(server), delayMs_(delayMs), context_(context), store_(std::move(store)) {}

// A QThread must not be destroyed while it runs, and run() uses the members below it, so the
// thread is ended first.
TJUVersionThread::~TJUVersionThread() {
  Stop();
  wait();
}

void TJUVersionThread::Stop() {
  {
    // The flag is set under the mutex so the change cannot slip in between the waiter's test and
    // its sleep, which would lose the wake-up.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void TJUVersionThread::run() {
  // An exception leaving run() would end the whole program, so it becomes a log line here.
  try {
    Execute();
  } catch (const std::exception& e) {
    velm::WriteGuardLine(velm::MethodLogMessage(velm::kLogVersionThread, e));
  } catch (...) {
    velm::WriteGuardLine(QString::fromLatin1(velm::kLogVersionThread) + QStringLiteral("unknown exception"));
  }
}

void TJUVersionThread::Execute() {
  {
    std::unique_lock lock(mutex_);
    // wait_for returns the flag: true means stopped, false means the delay has passed. The flag is
    // tested before sleeping, so a Stop that came earlier counts too.
    if (wake_.wait_for(lock, std::chrono::milliseconds(delayMs_), [this] { return stop_.load(); })) return;
  }
  const int random = int(QRandomGenerator::global()->bounded(10000));
  velm::web::HttpGetOptions options;
  options.timeoutMs = velm::kVersionCheckTimeoutMs;
  options.maxBytes = velm::kVersionAnswerMaxBytes;
  options.maxRedirects = 3;
  options.cancel = &stop_;
  const velm::web::HttpGetResult answer =
      velm::web::HttpGetBlocking(velm::VersionRequestUrl(server_, Version, random), options);
  // A stopped request ends here without a "no answer" line in the log.
  if (stop_) return;
  if (!answer.ok) {
    velm::WriteGuardLine(QString::fromLatin1(velm::kLogVersionThread) + QStringLiteral("no answer: ") + answer.error);
    return;
  }
  Version = velm::ParseVersionAnswer(answer.body);
  if (!context_ || !store_) return;
  // The lambda carries copies of the function and the number, so the queued call does not need
  // this thread object any more.
  QMetaObject::invokeMethod(context_, [store = store_, version = Version] { store(version); }, Qt::QueuedConnection);
}

namespace velm {
namespace {
std::unique_ptr<TJUVersionThread> g_check;
}  // namespace

void StartVersionCheck(int delayMs) {
  // g_check stays set after its thread has finished, so a second call starts nothing until
  // StopVersionCheck has emptied it.
  if (g_check || !dmKestrova) return;  // once per run
  // The window stops it as it goes; a run that never gets there stops it
  // with the rest of the background work.
  static const bool stoppedAtTheEnd = (OnBackgroundWorkEnd(&StopVersionCheck), true);
  (void)stoppedAtTheEnd;
  const QString server = dmKestrova->version_server;
  if (server.isEmpty()) return;
  QPointer<TdmKestrova> module(dmKestrova);
  g_check = std::make_unique<TJUVersionThread>(dmKestrova->VersionNumber, server, delayMs, dmKestrova,
                                               [module](int version) {
                                                 // Runs later from the event queue, when the module
                                                 // may be gone; the QPointer is null then. An answer
                                                 // that was no number stores 0.
                                                 if (module) module->LatestVersionNumber = version;
                                               });
  g_check->start();
}

void StopVersionCheck() {
  if (!g_check) return;
  g_check->Stop();
  g_check->wait();
  g_check.reset();
}

bool VersionCheckRunning() { return g_check && g_check->isRunning(); }

}  // namespace velm
