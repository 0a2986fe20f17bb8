// The tray icon on a real X server with a tray host: Xvfb and trayer are
// started for the test and reaped afterwards; without them the test is skipped.
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Ties a child process to a scope. Locals are destroyed in reverse order of declaration, so in the
// test the probe ends first, then the tray host, and last the X server both of them need.
struct Process {
  std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
  ~Process() {
    if (p->state() != QProcess::NotRunning) {
      p->terminate();
      // terminate() only asks, so a process that has not ended after 5 s is killed. The second
      // wait lets it be reaped before the QProcess object goes.
      if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
      }
    }
  }
};

}  // namespace

TEST(TrayIconOnX, AppearsAndAnswersAClick) {
  const QString xvfb = QStandardPaths::findExecutable("Xvfb");
  const QString trayer = QStandardPaths::findExecutable("trayer");
  if (xvfb.isEmpty() || trayer.isEmpty()) GTEST_SKIP() << "Xvfb or trayer is not installed: no tray host";

  Process server;
  // With -displayfd the server picks a free display number itself and writes it to descriptor 1,
  // its standard output, so no fixed number can clash with a running server.
  server.p->start(xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  QByteArray number;
  // The number may come in pieces, so reading goes on to the newline. A timeout or an early exit
  // ends the loop too, and an empty number then skips the test.
  while (server.p->waitForReadyRead(60000)) {
    number += server.p->readAllStandardOutput();
    if (number.contains('\n')) break;
  }
  number = number.trimmed();
  if (number.isEmpty()) GTEST_SKIP() << "Xvfb did not start: no tray host";
  const QString display = ":" + QString::fromLatin1(number);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");  // the XEmbed tray, not a D-Bus one

  Process host;
  host.p->setProcessEnvironment(env);
  host.p->start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                         "--height", "24", "--SetDockType", "false"});
  if (!host.p->waitForStarted(10000)) GTEST_SKIP() << "trayer did not start: no tray host";

  Process probe;
  probe.p->setProcessEnvironment(env);
  probe.p->start(QCoreApplication::applicationDirPath() + "/tray_probe", {});
  ASSERT_TRUE(probe.p->waitForStarted(10000));
  // The probe has three waits of 60 s each, which add up to these 180 s.
  ASSERT_TRUE(probe.p->waitForFinished(180000)) << "the probe hangs";
  const QString out = QString::fromLocal8Bit(probe.p->readAllStandardOutput());
  const QString err = QString::fromLocal8Bit(probe.p->readAllStandardError());
  if (probe.p->exitCode() == 2) GTEST_SKIP() << "no tray host answered on " << display.toStdString();
  EXPECT_EQ(probe.p->exitCode(), 0) << out.toStdString() << err.toStdString();
  EXPECT_TRUE(out.contains("appeared")) << out.toStdString();
  EXPECT_TRUE(out.contains("clicked")) << out.toStdString();
}
