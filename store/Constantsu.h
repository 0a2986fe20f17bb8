#pragma once
// Constants and globals shared by the three programs.

// ---- Start-up globals ------------------------------------------------------
#include <QString>
#include <QStringList>

// Set once by InitGlobals before any module exists. What each one means here:
//   WindowsDir   - there is no Windows folder: empty, so no page is taken for a built-in error page of it.
//   RegistryPath - "Software\Quillmarsh\Velmorant", the program's key in our registry layer.
//   HelpTopicMap - help context number "=" online help page, as everywhere.
//   ProgramName  - the executable's file name, with ".exe" removed only when it ends so.
//   IEPath       - the executable of the desktop's default web browser (XDG mimeapps.list), or empty.
extern QString WindowsDir;
extern QString RegistryPath;
extern QStringList* HelpTopicMap;  // none until InitGlobals
extern QString ProgramName;
extern QString IEPath;

void InitGlobals();
// Frees the help-topic map and sets it back to none.
void FreeHelpTopicMap();

namespace velm {

// The help page of a context number: its entry, else the entry "0", else "index".
QString HelpTopicPage(const QStringList* map, int context);
// The program file named first on a desktop entry's Exec line, found on PATH
// when it is not a full path; empty when it cannot be found.
QString ExecutableFromDesktopExec(const QString& exec);
// The desktop's default handler of http URLs, by the XDG mime-apps files; empty when none.
QString DefaultWebBrowserExecutable();

}  // namespace velm

// ---- Table passwords and encrypted table access ----------------------------
// They belong to the tables' schema, which the checker reaches without the store.
#include "checker/TableAccess.h"
