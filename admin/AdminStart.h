#pragma once
// The console's start: the connection, the data module and its log-in, then
// the main window and the root password window, in this order.
#include "admin/Admin_conndm.h"
#include "admin/Admin_maindm.h"
#include "admin/Admin_mainfrm.h"
#include "admin/Admin_setpass.h"

#include <QStringList>
#include <memory>

namespace velm::admin {

struct Console {
  std::unique_ptr<TdmConnection> connection;
  std::unique_ptr<TdmMain> dataModule;
  std::unique_ptr<TfrmMain> mainWindow;
  std::unique_ptr<TfrmSetPass> setPass;
  bool loginFailed = false;   // wrong password (not a Cancel)
  ~Console();
};

// Creates the modules and logs in with one attempt. After a failed or
// cancelled log-in the connection is closed, the application title is
// "terminate" and no window exists. Connection or table failures pass on.
std::unique_ptr<Console> StartConsole(const QStringList& arguments, AdminLoginPrompt& prompt);

// Shows the main window; while the root password is empty, says so at once.
void ShowConsole(Console& console);

}  // namespace velm::admin
