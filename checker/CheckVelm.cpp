// Entry of the database checker: opens its window and runs until it is closed.
// "-help" prints the usage. With "-prepare" it runs once without a window and
// without questions (an installation step: a fresh folder gets its tables and
// administration row) and ends with 0 unless the run met a critical error.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include <cstdio>
#include <memory>

#include "checker/CheckMain.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsSettings.h"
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
    "             tables and the administration row. Ends with 0 when the\n"
    "             tables are ready, 1 after a critical error, 2 when the run\n"
    "             stopped; the error log, when there is one, is written to\n"
    "             CheckVelm-errors.log in the program's folder\n"
    "  -help      prints this text\n"
    "\n"
    "The program's folder is the folder named by VELMORANT_HOME, else the\n"
    "folder of the program.\n";

bool HelpRequested(const QStringList& arguments) {
  if (arguments.size() < 2) return false;
  const QString first = arguments.at(1);
  return first == QLatin1String("-help") || first == QLatin1String("--help") || first == QLatin1String("-h") ||
         first == QLatin1String("-?");
}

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
  std::fprintf(stdout, "CheckVelm: preparing the database in %s\n", qPrintable(run.DataFolderPath()));
  try {
    run.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CheckVelm: the run stopped: %s\n", e.what());
    return 2;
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
    return 1;
  }
  if (run.AnyError()) {
    std::fprintf(stdout, "CheckVelm: what was missing or damaged has been repaired.\n");
    KeepErrorLog(run, stdout);
  }
  std::fprintf(stdout, "CheckVelm: the database is ready.\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  velm::ads::PrepareEngine();
  {
    // Looked at before any application object: the prepare run needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (HelpRequested(arguments)) {
      std::fputs(kUsage, stdout);
      return 0;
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
    frmMain.show();
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("CheckVelm"), QString::fromUtf8(e.what()));
    return 1;
  }
}
