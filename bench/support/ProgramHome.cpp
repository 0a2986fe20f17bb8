/*
 * Sets up a temporary program folder for a benchmark and opens its tables for raw access. The
 * steps build on each other: the environment variables point at the folder first, the checker then
 * makes the tables, and only after that can a session be logged in or a raw handle opened. The
 * login writes one session string to both the users table and the registry, so the two agree.
 */
#include "bench/support/ProgramHome.h"

#include "bench/support/BenchPair.h"
#include "checker/CheckRun.h"
#include "checker/TableAccess.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "platform/registry/Registry.h"

#include <QFile>

#include <cstdio>

namespace velm::bench {

TempProgramHome::TempProgramHome() {
  qputenv("VELMORANT_HOME", QFile::encodeName(dir_.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path() + "/config"));
  qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path() + "/share"));
}

bool RunChecker(int times) {
  // Starts at 1 because the last run is made below, where its object is kept for the log and the
  // result: times = 3 gives two runs here and one there, and 0 still gives one.
  for (int i = 1; i < times; ++i) CheckRun(ProgramFolder()).Run();
  CheckRun run(ProgramFolder());
  run.Run();
  if (run.AnyError()) std::fprintf(stderr, "%s\n", qPrintable(run.ErrorLog().join('\n')));
  return !run.CriticalError();
}

int LogIn(const LogInOptions& options) {
  TAdsConnection conn;
  conn.SetConnectPath(DataFolder());
  conn.Connect();
  TAdsTable admin(&conn);
  admin.SetTableName(QStringLiteral("admin"));
  OpenEncryptedTable(admin);
  admin.First();
  if (admin.IsEmpty()) admin.Append();
  else admin.Edit();
  if (options.historyDomainDepth) admin.FieldByName(QStringLiteral("HISTORY_DOMAIN_DEPTH"))->SetAsInteger(options.historyDomainDepth);
  // A fraction of a day: 24 hours / 48 = 30 minutes.
  admin.FieldByName(QStringLiteral("SESSION_TIMEOUT"))->SetAsFloat(1.0 / 48);
  admin.FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->SetAsBoolean(true);
  admin.Post();
  CloseEncryptedTable(admin);

  TAdsTable users(&conn);
  users.SetTableName(QStringLiteral("users"));
  OpenEncryptedTable(users);
  users.Append();
  users.FieldByName(QStringLiteral("USERNAME"))->SetAsString(options.user);
  users.FieldByName(QStringLiteral("SESSION"))->SetAsString(options.session);
  users.FieldByName(QStringLiteral("SESSION_LASTACCESS"))->SetAsFloat(NowDayNumber());
  users.Post();
  // Read after Post but before the close, while the table still stands on the new row.
  const int id = users.FieldByName(QStringLiteral("USERID"))->AsInteger();
  CloseEncryptedTable(users);

  TRegistry reg;
  reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\Settings"), true);
  reg.WriteString(QStringLiteral("first_started"), QStringLiteral("1"));
  if (options.answerDefaultBrowser) reg.WriteString(QStringLiteral("check_def_browser"), QStringLiteral("0"));
  reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant"), true);
  reg.WriteString(QStringLiteral("session_id"), options.session);
  reg.WriteString(QStringLiteral("session_unexpired"), QStringLiteral("1"));
  return id;
}

sqlite3* OpenRawTable(const QString& table, const RawOpenOptions& options) {
  return OpenRawTable(DataFolder(), table, options);
}

sqlite3* OpenRawTable(const QString& folder, const QString& table, const RawOpenOptions& options) {
  const QString path = ads::ResolveTableFile(folder, table);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, options.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when the open fails, so it is released before the throw.
    sqlite3_close(db);
    throw Failed("cannot open " + path.toStdString());
  }
  const QByteArray key = ads::KeyForPassword(TablePassword(table));
  // The key must be set before any statement touches the file. A wrong key goes unnoticed here and
  // shows only when a page is first read.
  sqlite3_key(db, key.constData(), int(key.size()));
  sqlite3_busy_timeout(db, 15000);
  if (options.synchronousNormal) sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

}  // namespace velm::bench
