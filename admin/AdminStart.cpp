/*
 * Brings the console up in dependency order and takes it down in reverse, publishing each object
 * through a global pointer along the way. A refused or cancelled log-in still returns a Console,
 * which callers recognise by its null mainWindow.
 */
#include "admin/AdminStart.h"

#include "admin/AdminDialogs.h"
#include "store/Kestdm.h"

#include <QApplication>

namespace velm::admin {

Console::~Console() {
  frmSetPass = nullptr;
  frmMain = nullptr;
  setPass.reset();
  mainWindow.reset();
  dmMain = nullptr;
  dataModule.reset();
  dmConnection = nullptr;
  connection.reset();
}

std::unique_ptr<Console> StartConsole(const QStringList& arguments, AdminLoginPrompt& prompt) {
  // Owned from the start, so an exception further down runs ~Console, which also clears the
  // globals.
  auto console = std::make_unique<Console>();
  console->connection = std::make_unique<TdmConnection>(arguments);
  dmConnection = console->connection.get();
  console->dataModule = std::make_unique<TdmMain>(dmConnection->AdsConnection1);
  dmMain = console->dataModule.get();
  bool messageShown = false;
  const bool ok = dmMain->Login(prompt, [&](const QString& text) {
    // Login sends a message for a wrong password but not for a Cancel, so this flag tells the two
    // apart.
    messageShown = true;
    Dialogs().message(nullptr, text);
  });
  if (!ok) {
    console->loginFailed = messageShown;
    dmMain = nullptr;
    console->dataModule.reset();
    dmConnection->AdsConnection1->Disconnect();
    velm::SetApplicationTitle(QLatin1String(velm::kTerminateTitle));
    return console;
  }
  console->mainWindow = std::make_unique<TfrmMain>(dmMain);
  frmMain = console->mainWindow.get();
  console->setPass = std::make_unique<TfrmSetPass>(dmMain, frmMain);
  frmSetPass = console->setPass.get();
  return console;
}

void ShowConsole(Console& console) {
  if (!console.mainWindow) return;
  console.mainWindow->show();
  // The data module is present whenever the main window is, as StartConsole creates it first.
  if (console.dataModule->RootPasswordEmpty())
    Dialogs().message(console.mainWindow.get(), QLatin1String(kWarnEmptyRoot));
}

}  // namespace velm::admin
