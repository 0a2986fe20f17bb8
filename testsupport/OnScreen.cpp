/*
 * Starts Xvfb, reads the display number it picks, and runs this same executable again as a child
 * with that display, the xcb platform and a marker variable in its environment. OnScreen looks for
 * the marker inside the child. Both processes sit in Reaped guards, so every return ends them, the
 * tests before their server because they are declared later.
 */
#include "testsupport/OnScreen.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace velm::test {
namespace {
constexpr const char* kMarker = "VELM_TEST_ON_SCREEN";

// Asks a process still running to end, and kills it after five seconds, so a run that timed out
// does not linger.
struct Reaped {
  std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
  ~Reaped() {
    if (p->state() == QProcess::NotRunning) return;
    p->terminate();
    if (!p->waitForFinished(5000)) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
};
}  // namespace

bool OnScreen() { return qEnvironmentVariableIsSet(kMarker); }

ScreenRun RunOnScreen(const QString& groupFile, const QString& filter, int timeoutMs) {
  ScreenRun run;
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) {
    run.why = QStringLiteral("Xvfb is not installed");
    return run;
  }
  Reaped server;
  server.p->start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  QByteArray number;
  // The number may come in pieces: "9" and then "9\n" must give 99, so reading goes on to the line
  // end. If the server exits or stays silent for a minute, the loop ends with what has come.
  while (server.p->waitForReadyRead(60000)) {
    number += server.p->readAllStandardOutput();
    if (number.contains('\n')) break;
  }
  number = number.trimmed();
  if (number.isEmpty()) {
    run.why = QStringLiteral("Xvfb did not start");
    return run;
  }
  run.started = true;

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
  env.insert(QString::fromLatin1(kMarker), QStringLiteral("1"));
  Reaped tests;
  tests.p->setProcessEnvironment(env);
  tests.p->setProcessChannelMode(QProcess::MergedChannels);
  tests.p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--velm_group=") + groupFile, QStringLiteral("--gtest_filter=") + filter});
  if (!tests.p->waitForStarted(30000)) {
    run.why = QStringLiteral("the tests did not start");
    return run;
  }
  if (!tests.p->waitForFinished(timeoutMs)) run.why = QStringLiteral("the tests did not end in time");
  run.output = QString::fromLocal8Bit(tests.p->readAll());
  run.crashed = tests.p->exitStatus() == QProcess::CrashExit;
  run.exitCode = tests.p->exitCode();
  return run;
}

}  // namespace velm::test
