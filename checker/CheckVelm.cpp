// Entry of the database checker: opens its window and runs until it is closed.
#include <QApplication>
#include <QMessageBox>

#include "checker/CheckMain.h"

int main(int argc, char** argv) {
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
