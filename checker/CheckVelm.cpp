// Entry of the database checker: opens its window and runs until it is closed.
// "-help" prints the usage. With "-prepare" it runs once without a window and
// without questions (an installation step: a fresh folder gets its tables and
// administration row). Either way the exit code tells how the run ended, and
// SIGTERM, SIGINT or SIGHUP stop a run at its next safe point.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <unistd.h>

#include "checker/CheckMain.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsSettings.h"
#include "platform/core/BackgroundWork.h"
#include "platform/core/ProgramFolder.h"

namespace {

constexpr const char* kUsage =
    "Usage: CheckVelm [-auto | -prepare | -help]\n"
    "Checks and repairs the tables of the program's folder (its data folder):\n"
    "folders, connection, tables, indexes, cleaning and packing.\n"
    "\n"
    "  (nothing)  opens the checker's window; Start runs the check\n"
    "  -auto      opens the window and starts the check at once\n"
    "  -prepare   runs the check once without a window and without questions,\n"
    "             as a step of the installation: a new data folder gets its\n"
    "             tables and the administration row; the error log, when\n"
    "             there is one, is written to CheckVelm-errors.log in the\n"
    "             program's folder\n"
    "  -help      prints this text\n"
    "\n"
    "Exit codes (with -prepare, and of the window for its last run):\n"
    "  0   the tables are ready: what was missing or damaged has been repaired\n"
    "  1   a critical error: a table or folder was left as it was (the error\n"
    "      log names it)\n"
    "  2   the run stopped before it finished (SIGTERM, SIGINT or SIGHUP, or\n"
    "      an engine failure); nothing half made is left, and the next check\n"
    "      takes up a repair it did not finish\n"
    "  64  an unknown option\n"
    "\n"
    "The program's folder is the folder named by VELMORANT_HOME, else the\n"
    "folder of the program.\n";

bool HelpRequested(const QStringList& arguments) {
  if (arguments.size() < 2) return false;
  const QString first = arguments.at(1);
  return first == QLatin1String("-help") || first == QLatin1String("--help") || first == QLatin1String("-h") ||
         first == QLatin1String("-?");
}

// The first argument the checker does not know, or empty: only one of its
// own words, as the first argument, is taken.
QString UnknownOption(const QStringList& arguments) {
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    if (i > 1 || (a != QLatin1String("-auto") && a != QLatin1String("-prepare"))) return a;
  }
  return QString();
}

// A stop asked for by a signal: the handler only notes it (and wakes the
// window's event loop); the run stops at its next safe point.
std::atomic<bool> g_stopAsked{false};
int g_wake[2] = {-1, -1};

extern "C" void OnStopSignal(int) {
  g_stopAsked.store(true);
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  }
}

void CatchStopSignals() {
  static_assert(std::atomic<bool>::is_always_lock_free);
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool StopAsked() { return g_stopAsked.load(); }

// Writes the run's error log beside the data folder and says where; the
// lines would otherwise be lost with the process.
void KeepErrorLog(const velm::CheckRun& run, std::FILE* out) {
  const QString path = run.ProgramFolderPath() + QStringLiteral("CheckVelm-errors.log");
  QString error;
  if (run.SaveErrorLog(path, &error))
    std::fprintf(out, "CheckVelm: %lld line(s) in the error log %s\n", static_cast<long long>(run.ErrorLog().size()),
                 qPrintable(path));
  else
    std::fprintf(stderr, "CheckVelm: %s\n", qPrintable(error));
}

int Prepare() {
  velm::CheckRun run(velm::ProgramFolder());
  run.SetNewInstallExpected(true);
  run.SetStopCheck(&StopAsked);
  // A salvage can take a while: it is said when it begins.
  QString said;
  run.SetChangedHandler([&] {
    const QString status = run.Nodes()[run.CurrentNode()].status;
    if (status.startsWith(QLatin1String("salvaging ")) && status != said) {
      said = status;
      std::fprintf(stdout, "CheckVelm: %s copying the rows that still read into a new table\n",
                   qPrintable(status.trimmed()));
      std::fflush(stdout);
    }
  });
  std::fprintf(stdout, "CheckVelm: preparing the database in %s\n", qPrintable(run.DataFolderPath()));
  std::fflush(stdout);
  try {
    run.Run();
  } catch (const velm::RunStopped&) {
    std::fprintf(stderr,
                 "CheckVelm: the run was stopped before it finished; nothing half made was left behind. "
                 "Run CheckVelm -prepare again to finish the check.\n");
    return velm::kCheckStopped;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CheckVelm: the run stopped: %s\n", e.what());
    return velm::kCheckStopped;
  }
  for (const velm::CheckNode& node : run.Nodes())
    std::fprintf(stdout, "  %-28s %s\n", qPrintable(node.operation), qPrintable(node.status));
  for (const QString& line : run.SalvageLines()) std::fprintf(stdout, "CheckVelm: %s\n", qPrintable(line));
  if (run.NewInstall() && !run.CriticalError())
    std::fprintf(stdout, "CheckVelm: a new install: its tables have been made.\n");
  if (run.CriticalError()) {
    for (const QString& line : run.ErrorLog()) std::fprintf(stderr, "  %s\n", qPrintable(line));
    KeepErrorLog(run, stderr);
    std::fprintf(stderr, "CheckVelm: the database could not be prepared.\n");
    return velm::kCheckCritical;
  }
  if (run.AnyError()) {
    std::fprintf(stdout, "CheckVelm: what was missing or damaged has been repaired.\n");
    KeepErrorLog(run, stdout);
  }
  std::fprintf(stdout, "CheckVelm: the database is ready.\n");
  return velm::kCheckReady;
}

}  // namespace

int main(int argc, char** argv) {
  const velm::BackgroundWorkEnd backgroundWork;
  velm::ads::PrepareEngine();
  CatchStopSignals();
  {
    // Looked at before any application object: the prepare run and the
    // usage need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (HelpRequested(arguments)) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (const QString unknown = UnknownOption(arguments); !unknown.isEmpty()) {
      std::fprintf(stderr, "CheckVelm: unknown option %s\n\n", qPrintable(unknown));
      std::fputs(kUsage, stderr);
      return velm::kCheckUsage;
    }
    if (velm::PrepareRequested(arguments)) {
      QCoreApplication app(argc, argv);
      app.setApplicationName(QStringLiteral("CheckVelm"));
      return Prepare();
    }
  }
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("CheckVelm"));
  try {
    velm::checker::TfrmMain frmMain(QCoreApplication::arguments());
    frmMain.run().SetStopCheck(&StopAsked);
    // A signal between two runs (or at the end question) ends the program
    // at once; during a run, the run stops first.
    std::unique_ptr<QSocketNotifier> wake;
    if (g_wake[0] >= 0) {
      wake = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
      QObject::connect(wake.get(), &QSocketNotifier::activated, &frmMain, [&frmMain] {
        char bytes[16];
        while (::read(g_wake[0], bytes, sizeof bytes) > 0) {
        }
        frmMain.StopAsked();
      });
    }
    if (StopAsked()) return velm::kCheckStopped;
    frmMain.show();
    app.exec();
    return frmMain.ExitCode();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("CheckVelm"), QString::fromUtf8(e.what()));
    return velm::kCheckStopped;
  }
}
