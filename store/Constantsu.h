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
// Every table of the data folder is encrypted with one of three passwords,
// chosen by the table's name. The passwords are settings shared by the three
// programs: string values "link_element", "admin" and "common" of the key
// HKEY_CURRENT_USER\Software\Quillmarsh\Velmorant\TablePasswords. A missing
// or empty value means the built-in default; reading never writes anything.
#include <QString>

// The password of a table, by its bare name ("link_element", "admin", any
// other), compared without regard to letter case.
QString TablePassword(const QString& tableName);
// Starts deriving the three passwords' table keys in the background, so the
// first table opens of a start do not derive them one after another.
void PrepareTableKeys();

class TAdsTable;
// Gives an open table its password (from its TableName, lower-cased, every
// ".adt" removed) unless encryption is already enabled.
void EnableTableEncryption(TAdsTable* table);
// Opens the table, then enables its encryption; nothing is caught.
void OpenEncryptedTable(TAdsTable* table);
// Disables the encryption of an open table, then closes it in every case.
void CloseEncryptedTable(TAdsTable* table);
inline void EnableTableEncryption(TAdsTable& table) { EnableTableEncryption(&table); }
inline void OpenEncryptedTable(TAdsTable& table) { OpenEncryptedTable(&table); }
inline void CloseEncryptedTable(TAdsTable& table) { CloseEncryptedTable(&table); }
