// Entry of the database checker: opens its window and runs until it is closed.
// With "-prepare" it runs once without a window and without questions (an
// installation step: a fresh folder gets its tables and administration row)
// and ends with 0 unless the run met a critical error.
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

int Prepare() {
  velm::CheckRun run(velm::ProgramFolder());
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
  if (run.CriticalError()) {
    for (const QString& line : run.ErrorLog()) std::fprintf(stderr, "  %s\n", qPrintable(line));
    std::fprintf(stderr, "CheckVelm: the database could not be prepared.\n");
    return 1;
  }
  if (run.AnyError())
    std::fprintf(stdout, "CheckVelm: what was missing has been created (%lld lines in the error log).\n",
                 static_cast<long long>(run.ErrorLog().size()));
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
