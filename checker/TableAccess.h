#pragma once
// Table passwords and encrypted table access, shared by the three programs.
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
