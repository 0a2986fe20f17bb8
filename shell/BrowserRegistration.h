#pragma once
// Making the program the handler of web addresses and web documents, and
// handing that role back: the shell verbs under the registry's classes root
// and, because the desktop does not read those, the desktop's own default
// handlers (BrowserHandlers). Used by the shell's default-browser commands
// and by the settings dialog's association lists.

#include "shell/BrowserHandlers.h"

#include <QString>
#include <optional>

namespace velm {

// "http", "https" or "file"; any other id does nothing (and answers true).
// `doRegister` false restores the previous handler. False when a step failed
// (each step is logged); the caller tells the user.
bool RegisterProtocol(const QString& id, bool doRegister);
// One of the seven file types ("InternetShortcut", "htmlfile", …); any other
// id does nothing (and answers true). False when a step failed.
bool RegisterFileType(const QString& id, bool doRegister);
// Maps the HTML file extensions to "htmlfile" (called when "htmlfile" is registered).
bool RegisterHtmlExtensions();
// Whether the class now opens with this program; any class id is accepted.
bool IsProtocolRegistered(const QString& id);
bool IsFileTypeRegistered(const QString& id);

// What failed in the last registering call, one line a step; empty after success.
QString LastRegistrationFailure();

// What the functions above work with. Empty fields are taken from the
// running program at each call; tests set them.
struct RegistrationSetup {
  QString ProgramPath;  // the program file the verbs start
  QString ProgramName;  // the name its hand-over server answers under
  // The handler a restore gives back; unset: the desktop's browser found at
  // start-up. Empty (or this program) means there is none.
  std::optional<QString> PreviousBrowser;
  QString StoreFile;  // the registry store; empty: the user's
  BrowserHandlers Desktop;
};
RegistrationSetup& Registration();

}  // namespace velm
