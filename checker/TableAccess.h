#pragma once
// Table passwords and encrypted table access, shared by the three programs.
// Every table of the data folder is encrypted with one of three passwords,
// chosen by the table's name. The passwords are settings shared by the three
// programs: string values "link_element", "admin" and "common" of the key
// HKEY_CURRENT_USER\Software\Quillmarsh\Velmorant\TablePasswords. A missing
// or empty value means the built-in default; reading never writes anything.
#include <QString>
#include <exception>

// The password of a table, by its bare name ("link_element", "admin", any
// other), compared without regard to letter case.
QString TablePassword(const QString& tableName);
// Starts deriving the three passwords' table keys in the background, so the
// first table opens of a start do not derive them one after another.
void PrepareTableKeys();

// The password a table gets by its TableName: lower-cased, every ".adt"
// removed, then as TablePassword.
QString PasswordOfTableName(const QString& tableName);

class TAdsTable;
// Gives an open table its password (PasswordOfTableName) unless encryption is
// already enabled.
void EnableTableEncryption(TAdsTable* table);
// Empty when this account can write the table file and its folder (the engine
// keeps its journals there); otherwise the sentence that says which cannot be
// written by this account and who can write it.
QString TableWriteProblem(const QString& path);
// The table file behind an engine failure when that file is damaged (pages
// that do not read) or is no file at all (a folder in its place); empty for
// any other failure. A failure of a table names its file; for a failure of a
// query, the tables of the data folder `folder` that its message names are
// looked at (read only).
QString DamagedTableOf(const std::exception& e, const QString& folder = QString());
// The table file behind a "not found" failure when the checker was ended
// while it repaired that table (its damaged file kept aside, the new one not
// yet in place); empty for any other failure.
QString UnfinishedRepairOf(const std::exception& e, const QString& folder);
// The table file `table` names in its connection's folder (empty when none).
QString TableFilePath(TAdsTable* table);

// Opens the table, then enables its encryption. A table this account cannot
// write fails with TableWriteProblem's sentence (a read-only file looks like
// one that does not read with its password); other failures pass unchanged.
void OpenEncryptedTable(TAdsTable* table);
// Disables the encryption of an open table, then closes it in every case.
void CloseEncryptedTable(TAdsTable* table);
inline void EnableTableEncryption(TAdsTable& table) { EnableTableEncryption(&table); }
inline void OpenEncryptedTable(TAdsTable& table) { OpenEncryptedTable(&table); }
inline void CloseEncryptedTable(TAdsTable& table) { CloseEncryptedTable(&table); }
