// Start-up of the data module on a folder of 29 tables (connection, tables
// opened and filtered, the first user taken up from his session, tables
// closed) against raw SQLCipher opening, reading, writing and closing the
// same files the same way, in alternating rounds.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <cstdio>
#include <map>

#include "bench/support/BenchPair.h"
#include "bench/support/ProgramHome.h"
#include "bench/support/QuietDialogs.h"
#include "checker/Schema.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "platform/core/ProgramFolder.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

namespace {

constexpr int kRows = 2000;  // rows each in favorites, history, events and tracking
const QString kSession = QStringLiteral("Ab3[x;Z|9~");

using velm::bench::QuietDialogs;

void Prepare() {
  velm::bench::RunChecker(2);
  // The checker wrote the one administration row; the run takes up saved sessions.
  velm::bench::LogIn({.session = kSession, .historyDomainDepth = 3});
  TAdsConnection conn;
  conn.SetConnectPath(velm::DataFolder());
  conn.Connect();
  const double now = velm::NowDayNumber();
  velm::bench::FillTable(conn, "favorites", kRows, [](TAdsTable& t, int i) {
    t.FieldByName("PARENTID")->SetAsInteger(i / 20);
    t.FieldByName("TITLE")->SetAsString(QStringLiteral("Favourite %1").arg(i));
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/page").arg(i));
  });
  velm::bench::FillTable(conn, "history", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(i % 2);
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("LAST_VISITED")->SetAsFloat(now - i % 30);
  });
  velm::bench::FillTable(conn, "event", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("EVENT_ID")->SetAsInteger(1);
    t.FieldByName("EVENT_TIME")->SetAsFloat(now - i / 1440.0);
  });
  velm::bench::FillTable(conn, "tracking", kRows, [&](TAdsTable& t, int i) {
    t.FieldByName("URL")->SetAsString(QStringLiteral("http://host%1.example/").arg(i));
    t.FieldByName("ACCESS_TIME")->SetAsFloat(now - i / 1440.0);
  });
}

// The module's start as the program runs it, closes included: created,
// started (tables opened and filtered, the user taken up from his session,
// events written), and its tables closed again.
double ModuleStart() {
  QuietDialogs dialogs;
  auto dm = std::make_unique<TdmKestrova>();
  dmKestrova = dm.get();
  dm->Dialogs = &dialogs;
  const double s = velm::bench::Seconds([&] {
    dm->DataModuleCreate();
    dm->AdsConnection1->Disconnect();
  });
  if (!dm->LoggedIn) throw velm::bench::Failed("no user was taken up");
  dm.reset();
  return s;
}

sqlite3* RawOpen(const QString& folder, const QString& table) {
  return velm::bench::OpenRawTable(folder, table, {.synchronousNormal = true});
}

void Step(sqlite3* db, const QString& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
    throw velm::bench::Failed((sql + ": " + sqlite3_errmsg(db)).toStdString());
  const int columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_value(st, c));
  sqlite3_finalize(st);
}

// The same tables with raw SQLCipher: each file the module has open at the
// end of its start, read with the filter it ends with, the log-in's reads
// (the user found by his session, his permitted hours), the same writes (the
// start and log-in events, the user's session time), and every file closed.
double RawStart() {
  const QString folder = velm::DataFolder();
  struct Open {
    const char* table;
    const char* where;
  };
  static const Open opens[] = {
      {"event", ""}, {"users", ""}, {"admin", ""}, {"audit", ""}, {"favorites", ""}, {"favorites", ""},
      {"history", "USER_ID=1"}, {"qk", "USER_ID=1"}, {"schedule", "USER_ID=1"},
      {"schedule", "VISITED=0 and ENABLED=1 and MISSED=0 and IS_GROUP=0 AND USER_ID=1"}, {"tracking", ""},
      {"favorites_login", ""}, {"link_form", ""}, {"link_element", ""}, {"link_detail", ""}, {"xray", ""},
      {"ju_panel_item", "PANEL_ID=1 and NOT(DELETED=1)"}, {"etar", "USER_ID=1"}, {"linkexclude", "USER_ID=1"},
      {"ks_tree_keywords", "USER_ID=1"}, {"ks_keywords", ""}, {"ks_criteria", ""}};
  return velm::bench::Seconds([&] {
    std::vector<sqlite3*> dbs;
    for (const Open& o : opens) {
      sqlite3* db = RawOpen(folder, o.table);
      dbs.push_back(db);
      const QString inner = velm::ads::InnerTableName(velm::ads::ResolveTableFile(folder, o.table));
      Step(db, QStringLiteral("select rowid, * from \"%1\"%2").arg(inner, *o.where ? QStringLiteral(" where ") + o.where : QString()));
      if (QLatin1String(o.table) == QLatin1String("event"))
        Step(db, QStringLiteral("insert into \"%1\" (USER_ID, EVENT_ID, EVENT_TIME) values (0, 101, %2)").arg(inner).arg(velm::NowDayNumber(), 0, 'f', 8));
    }
    // The log-in: the user of the saved session, the hours he may use the
    // program, his session's time.
    Step(dbs[1], QStringLiteral("select rowid, * from users where SESSION='%1'").arg(kSession));
    sqlite3* policy = RawOpen(folder, QStringLiteral("user_policy"));
    dbs.push_back(policy);
    Step(policy, QStringLiteral("select DAY from USER_POLICY where USER_ID=1"));
    const QString now = QString::number(velm::NowDayNumber(), 'f', 8);
    Step(dbs[1], QStringLiteral("update users set SESSION_LASTACCESS=%1 where USERID=1 and "
                                "(typeof(SESSION_LASTACCESS) not in ('integer', 'real') or SESSION_LASTACCESS<%1)").arg(now));
    Step(dbs[0], QStringLiteral("insert into event (USER_ID, EVENT_ID, EVENT_TIME) values (1, 103, %1)").arg(velm::NowDayNumber(), 0, 'f', 8));
    for (sqlite3* db : dbs) sqlite3_close(db);
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  velm::bench::TempProgramHome home;
  QApplication app(argc, argv);
  Prepare();
  velm::bench::PairOptions options;
  options.rounds = 21;
  velm::bench::Pair("datamodule_start", ModuleStart, RawStart, options);
  return velm::bench::Main(argc, argv);
}
