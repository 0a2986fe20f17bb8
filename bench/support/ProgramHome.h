#pragma once
// The program folder a benchmark runs in, prepared the same way everywhere:
// a temporary home, the tables the checker makes, a user logged in by a saved
// session, and raw SQLCipher handles on the tables for the baselines.
//
//   velm::bench::TempProgramHome home;        // before the QApplication
//   QApplication app(argc, argv);
//   velm::bench::RunChecker();
//   velm::bench::LogIn({.session = kSession});
//   sqlite3* db = velm::bench::OpenRawTable("history");
#include "checker/TableAccess.h"
#include "platform/ads/AdsTable.h"

#include <QString>
#include <QTemporaryDir>
#include <sqlcipher/sqlite3.h>

namespace velm::bench {

// A fresh folder, removed at the end, that VELMORANT_HOME, XDG_CONFIG_HOME
// (config/) and XDG_DATA_HOME (share/) point into.
class TempProgramHome {
 public:
  TempProgramHome();
  QString Path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// Runs the checker over the program folder `times` times (the first makes
// the tables); prints what the last run reported. False on a critical error.
bool RunChecker(int times = 1);

struct LogInOptions {
  QString session;                    // the session the registry and the user share
  QString user = QStringLiteral("ann");
  int historyDomainDepth = 0;         // written into the admin row when not 0
  bool answerDefaultBrowser = false;  // check_def_browser "0": no question in scripted runs
};
// The admin row allows unexpired sessions (timeout half an hour), a user
// holds `session` as of now, and the registry names it as this program's
// session (first start done). Returns the user's USERID.
int LogIn(const LogInOptions& options);

// Appends `count` rows to a table through the table layer, row(table, i)
// setting the fields of each.
template <class Row>
void FillTable(TAdsConnection& conn, const QString& name, int count, Row&& row) {
  TAdsTable t(&conn);
  t.SetTableName(name);
  OpenEncryptedTable(t);
  for (int i = 0; i < count; ++i) {
    t.Append();
    row(t, i);
    t.Post();
  }
  CloseEncryptedTable(t);
}

struct RawOpenOptions {
  bool readOnly = false;
  bool synchronousNormal = false;  // PRAGMA synchronous=NORMAL, as the table layer writes
};
// A table of the data folder opened on SQLCipher's C API with its password;
// throws Failed when the file does not open.
sqlite3* OpenRawTable(const QString& table, const RawOpenOptions& options = {});
sqlite3* OpenRawTable(const QString& folder, const QString& table, const RawOpenOptions& options);

}  // namespace velm::bench
