// Entry of the administration console: log-in, then the main window until it is closed.
#include "admin/AdminStart.h"
#include "admin/Admin_loginfrm.h"
#include "platform/ads/AdsSettings.h"
#include "platform/core/BackgroundWork.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
  // Declared first and therefore destroyed last, after the application object.
  const velm::BackgroundWorkEnd backgroundWork;
  velm::ads::PrepareEngine();
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("AdminVelm"));
  try {
    velm::admin::DialogLoginPrompt prompt;
    // Owned inside the try block, so the windows are destroyed before the QApplication they depend
    // on.
    auto console = velm::admin::StartConsole(QCoreApplication::arguments(), prompt);
    // Without a window, a wrong password exits with 1 and a Cancel with 0.
    if (!console->mainWindow) return console->loginFailed ? 1 : 0;
    velm::admin::ShowConsole(*console);
    return app.exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("AdminVelm"), QString::fromUtf8(e.what()));
    return 1;
  }
}
