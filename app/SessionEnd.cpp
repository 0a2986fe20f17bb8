#include "app/SessionEnd.h"

#include "shell/Mainfrm.h"
#include "store/Kestdm.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velm::app {

namespace {

int signalPipe[2] = {-1, -1};
bool ending = false;
// The number of the signal that asked for the end, as soon as it came: the
// start reads it between its modules, where no event loop runs to take the
// byte out of the pipe.
volatile std::sig_atomic_t signalled = 0;

// Only async-signal-safe work here: the flag and one byte into the pipe.
void OnSignal(int number) {
  signalled = number;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

void LogLine(const QString& line) {
  if (dmKestrova)
    dmKestrova->WriteLog(line);
  else
    AppendToProgramLog(FormatLogEntry(QString(), QDateTime::currentDateTime(), line));
}

QString SignalName(int number) {
  return number == SIGTERM  ? QStringLiteral("SIGTERM")
         : number == SIGINT ? QStringLiteral("SIGINT")
                            : QStringLiteral("signal %1").arg(number);
}

// Ends every modal dialog, innermost first: each exec() returns Rejected and
// the code that opened it goes on as after a cancel.
void EndModalDialogs() {
  for (int guard = 0; guard < 64; ++guard) {
    if (QWidget* menu = QApplication::activePopupWidget()) {
      menu->close();
      continue;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->done(QDialog::Rejected);
    else if (!modal->close())
      modal->hide();
  }
}

// Watches the main window: a hide that its close accepted ends the program.
class MainWindowWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == frmMain && frmMain->Closing)
      QTimer::singleShot(0, qApp, [] {
        if (frmMain && frmMain->Closing && !frmMain->isVisible()) EndProgram();
      });
    return false;
  }
};

}  // namespace

bool ProgramEnding() { return ending || signalled != 0; }

void LogEndAsked() {
  static bool logged = false;
  if (logged || !signalled) return;
  logged = true;
  LogLine(QStringLiteral("Velmorant ends: %1 asked for the end.").arg(SignalName(signalled)));
}

void CloseEveryWindow() {
  EndModalDialogs();
  if (frmMain) {
    // The pages are saved as on exit, but only once they were restored: a
    // window ended before its first idle would save an empty list over them.
    if (!frmMain->Closing && frmMain->FirstIdleDone) frmMain->FormClose();
    frmMain->Closing = true;
    frmMain->hide();
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window == frmMain || !window->isVisible()) continue;
    if (!window->close()) window->hide();
  }
  // Pop-up windows delete themselves later: before the web engine goes.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void EndProgram() {
  if (!ending) {
    ending = true;
    // Code unwinding from the dialogs ended here may open others, and a
    // start still under way has no main loop to leave yet: they are ended
    // too until the process ends.
    auto* sweep = new QTimer(qApp);
    QObject::connect(sweep, &QTimer::timeout, qApp, [] {
      EndModalDialogs();
      QCoreApplication::quit();
    });
    sweep->start(100);
  }
  CloseEveryWindow();
  // Ends the main loop and every loop nested in it (a no-op before it runs).
  QCoreApplication::quit();
}

void EndWithMainWindow() {
  if (frmMain) frmMain->installEventFilter(new MainWindowWatch(frmMain));
}

void CloseOnSessionEnd(QObject* owner) {
  if (signalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
    LogEndAsked();
    EndProgram();
  });
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace velm::app
