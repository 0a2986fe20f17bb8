#include "checker/CheckRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <signal.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "checker/Schema.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "testsupport/WaitUntil.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "testsupport/TempHome.h"

namespace {

using velm::CheckRun;

int CountLines(const QStringList& log, const QString& prefix, const QString& suffix) {
  int n = 0;
  for (const QString& line : log) n += line.startsWith(prefix) && line.endsWith(suffix);
  return n;
}

QStringList Statuses(const CheckRun& run) {
  QStringList statuses;
  for (const auto& node : run.Nodes()) statuses << node.status;
  return statuses;
}

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsPlainSqlite(const QString& path) { return FileBytes(path).startsWith("SQLite format 3"); }

// Writes `size` bytes of junk at the middle of a file.
void Spoil(const QString& path, int size = 8192) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_GT(f.size(), 16 * size);
  ASSERT_TRUE(f.seek(f.size() / 2));
  ASSERT_EQ(f.write(QByteArray(size, '\x5a')), size);
}

// The file's table, opened with its password for what the engine's own
// statements show of it.
velm::ads::Database OpenTableFile(const QString& path) {
  velm::ads::Database db;
  db.Open(path, false, "test");
  EXPECT_TRUE(db.KeyAndVerify(velm::ads::KeyForPassword(TablePassword("history"))));
  return db;
}

qint64 RowsOf(const QString& path) {
  velm::ads::Database db = OpenTableFile(path);
  velm::ads::Statement st(db.get(), "SELECT count(*) FROM HISTORY", "test");
  return st.Step() ? st.Int64(0) : -1;
}

class CheckRunTest : public ::testing::Test {
 protected:
  QString Data() const { return home.dataFolder(); }
  QString Path(const QString& file) const { return Data() + "/" + file; }

  // A data folder the checker has built and repaired once.
  void Repair() { Repair(home.programFolder()); }
  void Repair(const QString& programFolder) {
    CheckRun run(programFolder);
    run.Run();
    ASSERT_FALSE(run.CriticalError()) << run.ErrorLog().join('\n').toStdString();
  }

  // Appends `count` rows through the table layer, each filled by `fill`.
  void AppendRows(const QString& table, int count, const std::function<void(TAdsTable&, int)>& fill) {
    TAdsConnection conn;
    conn.SetConnectPath(Data());
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    for (int i = 0; i < count; ++i) {
      t.Append();
      fill(t, i);
      t.Post();
    }
    CloseEncryptedTable(t);
  }

  // Appends `count` history rows in one transaction: enough rows that a
  // salvage takes a while.
  void FillHistory(int count) {
    velm::ads::Database db = OpenTableFile(Path("HISTORY.ADT"));
    db.Exec("BEGIN", "test");
    velm::ads::Statement insert(db.get(), "INSERT INTO HISTORY(USER_ID,URL,VISITED) VALUES(7,?1,?2)", "test");
    for (int i = 0; i < count; ++i) {
      insert.Bind(1, QString("http://site%1.example/").arg(i) + QString(100, u'p'));
      insert.Bind(2, i);
      insert.Step();
      insert.Reset();
    }
    db.Exec("COMMIT", "test");
  }

  velm::test::TempHome home;
};

TEST_F(CheckRunTest, EmptyFolderIsRebuiltEncrypted) {
  ASSERT_TRUE(QDir().mkpath(Data()));
  CheckRun run(home.programFolder());
  run.Run();
  const QStringList& log = run.ErrorLog();
  EXPECT_EQ(CountLines(log, "table " + Data() + "/", " not found."), 31);
  // The tables it made have their indexes: nothing is missing in them.
  EXPECT_EQ(CountLines(log, "table ", "' not found."), 0);
  EXPECT_EQ(log.size(), 31) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("table " + Path("Admin.adt") + " not found."));
  EXPECT_TRUE(run.AnyError());
  EXPECT_FALSE(run.CriticalError());
  EXPECT_EQ(run.EndText(), "Work completed with errors. Do you want to save error log?");
  ASSERT_EQ(run.Nodes().size(), 7u);
  EXPECT_EQ(run.Nodes()[3].operation, "Recreating missing tables");
  EXPECT_EQ(Statuses(run), QStringList({"ok.", "connected.", "errors!", "ok.", "ok.", "ok.", "ok."}));
  EXPECT_EQ(run.Nodes()[3].image, velm::kImageDone);
  EXPECT_EQ(run.Nodes()[4].image, velm::kImageDone);
  EXPECT_TRUE(QDir(home.programFolder() + "/skins").exists());

  // Every table is encrypted at rest and reads with its own password only.
  TAdsConnection conn;
  conn.SetConnectPath(Data());
  for (int i = 0; i < TableSchema().size(); ++i) {
    const velm::SchemaTable schema = velm::ParseTableLine(TableSchema().at(i));
    SCOPED_TRACE(schema.fileName.toStdString());
    EXPECT_FALSE(IsPlainSqlite(Path(schema.fileName)));
    TAdsTable table(&conn);
    table.SetTableName(schema.fileName);
    table.Open();
    EXPECT_TRUE(table.AdsIsTableEncrypted());
    EXPECT_ANY_THROW(table.First());
    EXPECT_ANY_THROW(table.AdsEnableEncryption("not the password"));
    OpenEncryptedTable(table);
    EXPECT_EQ(table.FieldCount(), static_cast<int>(schema.fields.size()));
    EXPECT_EQ(table.IndexNames().size(), static_cast<qsizetype>(velm::TableIndexes(IndexSchema(), i).size()));
    CloseEncryptedTable(table);
  }

  // The administration row the log-in reads: written once, with the defaults.
  EXPECT_EQ(run.Progress(), 100);
  auto adminRows = [&] {
    QStringList rows;
    TAdsTable admin(&conn);
    admin.SetTableName("Admin.adt");
    OpenEncryptedTable(admin);
    for (admin.First(); !admin.Eof(); admin.Next())
      rows << admin.FieldByName("ADMIN_PASSWORD")->AsString() + " " +
                  admin.FieldByName("HISTORY_DOMAIN_DEPTH")->AsString() + " " +
                  QString::number(qRound(admin.FieldByName("SESSION_TIMEOUT")->AsFloat() * 24 * 60)) + "min " +
                  (admin.FieldByName("SESSION_ALLOW_UNEXPIRED")->AsBoolean() ? "allow" : "deny");
    CloseEncryptedTable(admin);
    return rows;
  };
  EXPECT_EQ(adminRows(), QStringList{"d41d8cd98f00b204e9800998ecf8427e 3 30min deny"});

  CheckRun second(home.programFolder());
  second.Run();
  EXPECT_TRUE(second.ErrorLog().isEmpty()) << second.ErrorLog().join('\n').toStdString();
  EXPECT_EQ(second.EndText(), "Work completed successfully");
  EXPECT_EQ(Statuses(second), QStringList({"ok.", "connected.", "ok.", "ok.", "ok.", "ok."}));
  EXPECT_EQ(second.Progress(), 100);
  EXPECT_EQ(adminRows().size(), 1);
}

// The installation step: one run without window or question; a fresh
// folder ends with its tables and the exit code says whether it worked.
TEST_F(CheckRunTest, PrepareRunsWithoutAWindow) {
  const QString checker = QStringLiteral(CHECKER_PROGRAM);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  p.start(checker, {"-prepare"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(Path("Admin.adt")));
  EXPECT_TRUE(QFile::exists(Path("users.ADT")));
  EXPECT_TRUE(p.readAllStandardOutput().contains("the database is ready"));

  // A data folder that cannot be made fails the step, with the reason.
  QDir(home.programFolder()).removeRecursively();
  QFile blocker(home.root() + "/home");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  p.start(checker, {"-prepare"});
  ASSERT_TRUE(p.waitForFinished(120000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("not found. Failed to recreate"));
}

// A table whose start is gone and a table whose password does not match look
// alike (neither reads with the password): both are reported, never
// re-created or written, and stop the run before indexing; tables created
// meanwhile are encrypted all the same.
TEST_F(CheckRunTest, TableThatDoesNotOpenIsLeftAlone) {
  struct Case {
    const char* name;
    QString file;
    std::function<void(const QString&)> spoil;
  };
  const std::vector<Case> cases = {
      {"damaged", "users.ADT",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray(4096, '\x5a'));
       }},
      {"wrong password", "Admin.adt",
       [](const QString&) {
         TRegistry registry;
         ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Velmorant\\TablePasswords", true));
         registry.WriteString("admin", "another password");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velm::test::TempHome caseHome;
    Repair(caseHome.programFolder());
    ASSERT_FALSE(HasFatalFailure());
    c.spoil(caseHome.dataFolder() + "/" + c.file);
    // Some tables go missing as well: they are re-created although the run is critical.
    ASSERT_TRUE(QFile::remove(caseHome.dataFolder() + "/XRAY.ADT"));
    const QString path = caseHome.dataFolder() + "/" + c.file;
    const QByteArray before = FileBytes(path);

    CheckRun run(caseHome.programFolder());
    run.Run();
    EXPECT_EQ(run.ErrorLog(),
              QStringList({"Can't open table " + path,
                           "table " + path +
                               " does not read with its password: the password differs, or the start of the file is damaged.",
                           "table " + caseHome.dataFolder() + "/XRAY.ADT not found."}));
    EXPECT_TRUE(run.CriticalError());
    // The end question names the table and why, without the saved log.
    EXPECT_EQ(run.EndText(), run.ErrorLog().mid(0, 2).join('\n') +
                                 "\n\nWork completed with critical errors. Do you want to save error log?");
    EXPECT_EQ(Statuses(run), QStringList({"ok.", "connected.", "errors!", "ok.", "", "", ""}));
    EXPECT_EQ(run.Progress(), 100);  // the run came to its end
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(IsPlainSqlite(caseHome.dataFolder() + "/XRAY.ADT"));
    EXPECT_FALSE(QFile::exists(path + ".encrypting"));
  }
}

TEST_F(CheckRunTest, DataFolderThatCannotBeCreatedStopsAfterTheFirstStep) {
  QFile blocker(home.root() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  CheckRun run(home.root() + "/file");
  run.Run();
  EXPECT_EQ(run.ErrorLog(), QStringList({"'" + home.root() + "/file/data' not found. Failed to recreate...",
                                         "'" + home.root() + "/file/skins' not found. Failed to recreate..."}));
  EXPECT_EQ(Statuses(run), QStringList({"errors!", "", "", "", "", ""}));
  EXPECT_EQ(run.EndText(), "'" + home.root() +
                               "/file/data' not found. Failed to recreate...\n\n"
                               "Work completed with critical errors. Do you want to save error log?");
}

TEST_F(CheckRunTest, LowerCaseTagCountsAsPresent) {
  ASSERT_TRUE(QDir().mkpath(Data()));
  AdsCreateTable(Path("XRAY.ADT"), ADS_ADT, ADS_ANSI, 9, velm::TableFieldList(TableSchema().at(28)));
  {
    TAdsConnection conn;
    conn.SetConnectPath(Data());
    TAdsTable table(&conn);
    table.SetTableName("XRAY.ADT");
    table.SetExclusive(true);
    table.Open();
    table.AdsCreateIndex("", "dbid", "DBID", "", "", 0);
    table.Close();
  }
  CheckRun run(home.programFolder());
  run.Run();
  EXPECT_FALSE(run.ErrorLog().contains("table XRAY.ADT : index 'DBID' not found."));
  EXPECT_TRUE(run.ErrorLog().contains("table XRAY.ADT : index 'USER_ID' not found."));
  EXPECT_FALSE(run.ErrorLog().contains("table " + Path("XRAY.ADT") + " not found."));
  TAdsConnection conn;
  conn.SetConnectPath(Data());
  TAdsTable table(&conn);
  table.SetTableName("XRAY.ADT");
  OpenEncryptedTable(table);  // the plain table was encrypted by the run
  EXPECT_EQ(table.IndexNames(), QStringList({"dbid", "USER_ID", "SUBDOMAIN"}));
}

// A table laid out otherwise than the schema (here without its first field,
// and still plain) is named with the fields that differ and left unencrypted
// and unindexed: nothing is written to a file that is not the table.
TEST_F(CheckRunTest, TableWithAnotherLayoutIsNamedAndNotWritten) {
  Repair();
  ASSERT_TRUE(QFile::remove(Path("XRAY.ADT")));
  AdsCreateTable(Path("XRAY.ADT"), ADS_ADT, ADS_ANSI, 9, "USER_ID,Integer,0;SUBDOMAIN,Char,50;EXTRA,Integer,0;");
  const QByteArray before = FileBytes(Path("XRAY.ADT"));
  CheckRun run(home.programFolder());
  run.Run();
  EXPECT_EQ(run.ErrorLog(), QStringList({"table " + Path("XRAY.ADT") + " is not the table XRAY.ADT (fields differ).",
                                         "missing fields: DBID; fields not in the schema: EXTRA"}));
  EXPECT_TRUE(run.CriticalError());
  EXPECT_EQ(FileBytes(Path("XRAY.ADT")), before);
  EXPECT_TRUE(IsPlainSqlite(Path("XRAY.ADT")));
}

class CleaningTest : public CheckRunTest {
 protected:
  void SetUp() override {
    Repair();
    conn.SetConnectPath(Data());
  }
  qint64 AddFavorite(std::optional<qint64> parent, const QString& title) {
    TAdsTable t(&conn);
    t.SetTableName("favorites");
    OpenEncryptedTable(t);
    t.Append();
    if (parent) t.FieldByName("PARENTID")->SetAsLargeInt(*parent);
    t.FieldByName("TITLE")->SetAsString(title);
    t.Post();
    const qint64 id = t.FieldByName("DBID")->AsLargeInt();
    CloseEncryptedTable(t);
    return id;
  }
  void SetParent(qint64 id, qint64 parent) {
    TAdsTable t(&conn);
    t.SetTableName("favorites");
    OpenEncryptedTable(t);
    ASSERT_TRUE(t.Locate("DBID", id));
    t.Edit();
    t.FieldByName("PARENTID")->SetAsLargeInt(parent);
    t.Post();
    CloseEncryptedTable(t);
  }
  QStringList Column(const QString& table, const QString& field) {
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    QStringList values;
    for (t.First(); !t.Eof(); t.Next()) values << t.FieldByName(field)->AsString();
    CloseEncryptedTable(t);
    values.sort();
    return values;
  }
  void AddRows(const QString& table, const QString& timeField,
               const std::vector<std::tuple<QString, int, QDateTime>>& rows) {
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    for (const auto& [label, id, time] : rows) {
      t.Append();
      t.FieldByName(table == "event" ? "EVENT_TEXT" : "URL")->SetAsString(label);
      if (table == "event") t.FieldByName("EVENT_ID")->SetAsInteger(id);
      t.FieldByName(timeField)->SetAsDateTime(time);
      t.Post();
    }
    CloseEncryptedTable(t);
  }
  TAdsConnection conn;
};

TEST_F(CleaningTest, RemovesOrphansAndOldRows) {
  const qint64 a = AddFavorite(0, "A");
  const qint64 b = AddFavorite(a, "B");
  AddFavorite(b, "C");
  const qint64 d = AddFavorite(99999, "D");
  AddFavorite(d, "E");
  const qint64 self = AddFavorite(0, "self");
  SetParent(self, self);
  AddFavorite(std::nullopt, "no parent");

  const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
  const auto daysAgo = [&](double days) { return now.addMSecs(qint64(-days * 86400000)); };
  AddRows("event", "EVENT_TIME",
          {{"heartbeat 11", 1, daysAgo(11)},     {"heartbeat 10+", 1, daysAgo(10.01)},
           {"heartbeat 9.9", 1, daysAgo(9.99)},  {"start 100", 101, daysAgo(100)},
           {"login 11", 103, daysAgo(11)}});
  AddRows("tracking", "ACCESS_TIME",
          {{"t31", 0, daysAgo(31)}, {"t30+", 0, daysAgo(30.01)}, {"t29", 0, daysAgo(29)}, {"t0", 0, now}});

  CheckRun run(home.programFolder());
  run.SetClock([&] { return now; });
  run.Run();
  EXPECT_TRUE(run.ErrorLog().isEmpty()) << run.ErrorLog().join('\n').toStdString();
  EXPECT_EQ(run.EndText(), "Work completed successfully");
  EXPECT_EQ(Column("favorites", "TITLE"), QStringList({"A", "B", "C", "no parent", "self"}));
  EXPECT_EQ(Column("event", "EVENT_TEXT"), QStringList({"heartbeat 9.9", "login 11", "start 100"}));
  EXPECT_EQ(Column("tracking", "URL"), QStringList({"t0", "t29"}));
}

TEST_F(CleaningTest, FailedDeletionIsReportedAndTheRunGoesOn) {
  // An event table without its time field: the deletion fails.
  ASSERT_TRUE(QFile::remove(Path("EVENT.ADT")));
  AdsCreateTable(Path("EVENT.ADT"), ADS_ADT, ADS_ANSI, 9, "DBID,AutoInc,0;EVENT_ID,Integer,0;");
  AddRows("tracking", "ACCESS_TIME", {{"old", 0, QDateTime::currentDateTime().addDays(-40)}});
  CheckRun run(home.programFolder());
  run.Begin();
  run.StepFolders();
  run.StepConnection();
  run.StepCleaning();
  run.StepPacking();
  ASSERT_GE(run.ErrorLog().size(), 3);
  EXPECT_EQ(run.ErrorLog().at(0), "Events cleaning failed");
  EXPECT_EQ(run.ErrorLog().at(1), "Exception:");
  EXPECT_TRUE(run.ErrorLog().at(2).startsWith("EADSDatabaseError: "));
  EXPECT_EQ(run.ErrorLog().size(), 3) << run.ErrorLog().join('\n').toStdString();
  EXPECT_TRUE(Column("tracking", "URL").isEmpty());
  EXPECT_FALSE(run.CriticalError());
  // Driven one by one, the two steps take the two nodes after the connection.
  EXPECT_EQ(Statuses(run).mid(2, 2), QStringList({"errors!", "ok."}));
}

TEST_F(CheckRunTest, TableHeldByAnotherProgramIsNotPackedAndTheRunGoesOn) {
  Repair();
  QProcess holder;
  holder.start(CHECKER_TABLE_HOLDER, {Data(), "users", TablePassword("users")});
  ASSERT_TRUE(holder.waitForStarted());
  while (!holder.canReadLine() && holder.state() == QProcess::Running) holder.waitForReadyRead(1000);
  ASSERT_EQ(holder.readLine().trimmed(), "ready") << holder.readAllStandardError().toStdString();

  CheckRun run(home.programFolder());
  run.Run();
  holder.write("\n");
  holder.closeWriteChannel();
  if (!holder.waitForFinished(30000)) holder.kill();
  holder.waitForFinished();

  ASSERT_EQ(run.ErrorLog().size(), 3) << run.ErrorLog().join('\n').toStdString();
  EXPECT_EQ(run.ErrorLog().at(0), "Can't pack table " + Path("users.ADT"));
  EXPECT_EQ(run.ErrorLog().at(1), "Exception:");
  EXPECT_TRUE(run.ErrorLog().at(2).startsWith("EADSDatabaseError: "));
  EXPECT_FALSE(run.CriticalError());
  EXPECT_EQ(run.EndText(), "Work completed with errors. Do you want to save error log?");
  EXPECT_EQ(Statuses(run).last(), "errors!");
}

unsigned ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every file of the data folder by name, with its bytes.
QMap<QString, QByteArray> FolderBytes(const QString& folder) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    // The table layer's lock files come and go with the connection that holds them.
    if (name.startsWith('.') && name.endsWith(".lck")) continue;
    files[name] = FileBytes(folder + "/" + name);
  }
  return files;
}

// The program's users share data/ through its group: a fresh folder and its
// tables are theirs whatever the umask; a table the run rewrites keeps its mode.
TEST_F(CheckRunTest, FreshDataFolderIsSharedWithTheGroupOnly) {
  const mode_t oldMask = ::umask(022);
  AdsCreateTable(home.root() + "/plain.ADT", ADS_ADT, ADS_ANSI, 9, velm::TableFieldList(TableSchema().at(28)));
  CheckRun run(home.programFolder());
  run.Run();
  EXPECT_EQ(ModeOf(Data()), 0770u);
  for (int i = 0; i < TableSchema().size(); ++i) {
    const QString file = velm::TableFileName(TableSchema().at(i));
    EXPECT_EQ(ModeOf(Path(file)), 0660u) << file.toStdString();
  }
  // A plain table with a mode of its own is encrypted by the next run and keeps it.
  ASSERT_TRUE(QFile::remove(Path("XRAY.ADT")));
  ASSERT_TRUE(QFile::rename(home.root() + "/plain.ADT", Path("XRAY.ADT")));
  ASSERT_EQ(::chmod(QFile::encodeName(Path("XRAY.ADT")).constData(), 0640), 0);
  CheckRun again(home.programFolder());
  again.Run();
  ::umask(oldMask);
  EXPECT_FALSE(IsPlainSqlite(Path("XRAY.ADT")));
  EXPECT_EQ(ModeOf(Path("XRAY.ADT")), 0640u);
}

// Another table's file in a table's place is named as such and stops the run
// before anything is written: every file of the folder keeps its bytes.
TEST_F(CheckRunTest, ForeignTableIsNamedAndLeftAsFound) {
  struct Case {
    const char* name;
    std::function<void(const QString& data)> spoil;
    QStringList expected;  // the first log lines
  };
  const std::vector<Case> cases = {
      {"another table's file",
       [](const QString& data) {
         ASSERT_TRUE(QFile::remove(data + "/FAVORITES.ADT"));
         ASSERT_TRUE(QFile::copy(data + "/users.ADT", data + "/FAVORITES.ADT"));
       },
       {"table %1/FAVORITES.ADT is not the table FAVORITES.ADT (fields differ)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velm::test::TempHome caseHome;
    Repair(caseHome.programFolder());
    ASSERT_FALSE(HasFatalFailure());
    const QString data = caseHome.dataFolder();
    c.spoil(data);
    ASSERT_FALSE(HasFatalFailure());
    const QMap<QString, QByteArray> before = FolderBytes(data);

    CheckRun run(caseHome.programFolder());
    run.Run();
    const QStringList& log = run.ErrorLog();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], c.expected[0].arg(data));
    EXPECT_TRUE(run.CriticalError());
    EXPECT_EQ(Statuses(run), QStringList({"ok.", "connected.", "errors!", "", "", ""}));
    EXPECT_EQ(FolderBytes(data).keys(), before.keys());
    EXPECT_TRUE(FolderBytes(data) == before);
  }
}

TEST_F(CheckRunTest, EmptyTableFileIsMovedAsideAndRecreated) {
  Repair();
  const QMap<QString, QByteArray> before = FolderBytes(Data());
  {
    QFile f(Path("XRAY.ADT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }
  CheckRun run(home.programFolder());
  run.Run();
  const QStringList& log = run.ErrorLog();
  ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].startsWith("table " + Path("XRAY.ADT") + " is empty: moved aside to " + Path("XRAY.ADT.empty-")));
  EXPECT_FALSE(run.CriticalError());
  ASSERT_EQ(run.Nodes().size(), 7u);
  // Nothing was missing: the row says what was done.
  EXPECT_EQ(run.Nodes()[3].operation, "Recreating damaged tables");
  EXPECT_EQ(run.Nodes()[3].status, "made afresh.");
  const QStringList aside = QDir(Data()).entryList({"XRAY.ADT.empty-*"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(QFileInfo(Path(aside[0])).size(), 0);
  EXPECT_FALSE(IsPlainSqlite(Path("XRAY.ADT")));
  QStringList expectedFiles = QStringList(before.keys()) << aside[0];
  expectedFiles.sort();
  EXPECT_EQ(FolderBytes(Data()).keys(), expectedFiles);
  TAdsConnection conn;
  conn.SetConnectPath(Data());
  TAdsTable table(&conn);
  table.SetTableName("XRAY.ADT");
  OpenEncryptedTable(table);
  EXPECT_EQ(table.IndexNames(), QStringList({"DBID", "USER_ID", "SUBDOMAIN"}));
}


// The checker's run without a window, as the installation starts it.
struct PrepareResult {
  int exitCode = -1;
  QString out, err;
};
PrepareResult RunChecker(QStringList arguments) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  p.setProcessEnvironment(env);
  p.start(arguments.takeFirst(), arguments);
  PrepareResult r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}
PrepareResult RunPrepare(const QStringList& wrapper = {}) {
  return RunChecker(wrapper + QStringList{QStringLiteral(CHECKER_PROGRAM), "-prepare"});
}

// The installation's run on an empty folder makes the tables of a new
// install: no step ends with errors and no error log is left. A run that
// repairs something keeps its error log in the file it names.
TEST_F(CheckRunTest, PrepareReportsANewInstallAndKeepsItsErrorLog) {
  const QString errorLog = home.programFolder() + "/CheckVelm-errors.log";
  const PrepareResult fresh = RunPrepare();
  ASSERT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
  EXPECT_FALSE(fresh.out.contains("errors!")) << fresh.out.toStdString();
  EXPECT_TRUE(fresh.out.contains(QRegularExpression("Recreating missing tables +ok\\.")));
  EXPECT_TRUE(fresh.out.contains("a new install: its tables have been made")) << fresh.out.toStdString();
  EXPECT_FALSE(fresh.out.contains("error log"));
  EXPECT_FALSE(QFile::exists(errorLog));
  EXPECT_TRUE(QFile::exists(Path("Admin.adt")));

  // One table gone from a working folder is an error worth its log.
  ASSERT_TRUE(QFile::remove(Path("users.ADT")));
  const PrepareResult repaired = RunPrepare();
  ASSERT_EQ(repaired.exitCode, 0) << repaired.err.toStdString();
  EXPECT_TRUE(repaired.out.contains(QRegularExpression("Database tables checking +errors!")));
  EXPECT_FALSE(repaired.out.contains("new install"));
  EXPECT_TRUE(repaired.out.contains("1 line(s) in the error log " + errorLog)) << repaired.out.toStdString();
  EXPECT_EQ(FileBytes(errorLog), ("table " + Path("users.ADT") + " not found.\n").toUtf8());
}

// The usage asked for goes to the output and ends well; an option the
// checker does not know is named, with the usage, and ends with the usage
// error's code. Neither opens a window or runs a check.
TEST_F(CheckRunTest, HelpAndUnknownOptionsPrintTheUsageWithoutAWindow) {
  const struct {
    QStringList arguments;
    int exitCode;
    QString said;  // on the error output before the usage
  } cases[] = {
      {{"-help"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"-x"}, 64, "CheckVelm: unknown option -x\n\n"},
      {{"-AUTO"}, 64, "CheckVelm: unknown option -AUTO\n\n"},
      {{"-auto", "-x"}, 64, "CheckVelm: unknown option -x\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const PrepareResult r = RunChecker(QStringList{QStringLiteral(CHECKER_PROGRAM)} + c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    const QString usage = c.exitCode == 0 ? r.out : r.err;
    EXPECT_TRUE(usage.startsWith(c.said + "Usage: CheckVelm")) << usage.toStdString();
    EXPECT_TRUE(usage.contains("64  an unknown option"));
    EXPECT_FALSE(QDir(Data()).exists()) << "a check ran";
  }
}

// A table with 8 KB overwritten in its middle: the checker's run keeps the
// damaged file as it was, makes the table afresh (encrypted, with its
// indexes) with every row that still reads, tells how many rows were saved
// and lost and where the damaged file is, and goes on with the later steps.
TEST_F(CheckRunTest, DamagedTableIsSalvagedAndTheRunGoesOn) {
  Repair();
  constexpr int kRows = 2000;
  const QString path = Path("HISTORY.ADT");
  AppendRows("HISTORY.ADT", kRows, [](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(7);
    t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i) + QString(150, 'p'));
    t.FieldByName("VISITED")->SetAsInteger(i);
  });
  ASSERT_FALSE(QFile::exists(path + "-wal"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 64 * 4096);
    ASSERT_TRUE(f.seek(f.size() / 2));
    ASSERT_EQ(f.write(QByteArray(8192, '\x5a')), 8192);
  }
  const QByteArray damaged = FileBytes(path);

  const PrepareResult prepared = RunPrepare();
  EXPECT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
  static const QRegularExpression said(
      "CheckVelm: HISTORY\\.ADT was damaged: (\\d+) row\\(s\\) saved, (\\d+) lost\\. "
      "The damaged file is kept as (\\S+HISTORY\\.ADT\\.damaged-[0-9-]+)\\.");
  const QRegularExpressionMatch m = said.match(prepared.out);
  ASSERT_TRUE(m.hasMatch()) << prepared.out.toStdString();
  const int saved = m.captured(1).toInt(), lost = m.captured(2).toInt();
  EXPECT_GT(saved, kRows / 2);
  EXPECT_GT(lost, 0);
  EXPECT_EQ(saved + lost, kRows);
  EXPECT_EQ(m.captured(3), Path(QFileInfo(m.captured(3)).fileName()));
  EXPECT_EQ(FileBytes(m.captured(3)), damaged);
  // Every later step ran and ended well.
  EXPECT_TRUE(prepared.out.contains(QRegularExpression("Database indexes checking +ok\\.")));
  EXPECT_TRUE(prepared.out.contains(QRegularExpression("Database tables packing +ok\\.")));

  // The new table: encrypted, indexed, the saved rows with their numbers and
  // values, and new rows numbered after the old ones.
  EXPECT_FALSE(IsPlainSqlite(path));
  TAdsConnection conn;
  conn.SetConnectPath(Data());
  {
    TAdsTable t(&conn);
    t.SetTableName("HISTORY.ADT");
    OpenEncryptedTable(t);
    EXPECT_EQ(t.IndexNames().size(), static_cast<qsizetype>(velm::TableIndexes(IndexSchema(), 10).size()));
    int rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const int visited = t.FieldByName("VISITED")->AsInteger();
      EXPECT_EQ(t.FieldByName("DBID")->AsInteger(), visited + 1);
      EXPECT_TRUE(t.FieldByName("URL")->AsString().startsWith(QString("http://site%1.example/").arg(visited)));
    }
    EXPECT_EQ(rows, saved);
    t.Append();
    t.FieldByName("USER_ID")->SetAsInteger(7);
    t.Post();
    EXPECT_GT(t.FieldByName("DBID")->AsInteger(), kRows);
    CloseEncryptedTable(t);
  }

  CheckRun again(home.programFolder());
  again.Run();
  EXPECT_TRUE(again.ErrorLog().isEmpty()) << again.ErrorLog().join('\n').toStdString();
}

// Damage the start did not offer to mend before: a damaged users table, a
// table cut to half its size and a folder in place of a table. The checker
// without its window salvages what reads (or makes the table afresh), says
// why, keeps what it found, and its later steps run; a second run finds
// nothing wrong.
TEST_F(CheckRunTest, DamagedTablesOfEveryKindAreMendedByPrepare) {
  struct Case {
    const char* name;
    QString file;
    std::function<void(const QString& path)> spoil;
    QString told;  // what the prepare output says of it (a pattern)
    int minSaved;  // rows saved at least; -1: a table made afresh, nothing to save
  };
  const QString saved =
      "CheckVelm: users\\.ADT was damaged: (\\d+) row\\(s\\) saved, (\\d+|an unknown number) lost\\. ";
  const std::vector<Case> cases = {
      {"a damaged page in the users table", "users.ADT",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.seek(f.size() / 2));
         f.write(QByteArray(8192, '\x5a'));
       },
       saved, 100},
      {"the users table cut to half its size", "users.ADT",
       [](const QString& path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); }, saved, 100},
      {"the users table cut to its first page", "users.ADT",
       [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 1024)); },
       "CheckVelm: users\\.ADT was damaged: its description of the table no longer reads \\(the file is cut short "
       "or its first pages are damaged\\), so no row can be found in it\\. ",
       0},
      {"a folder in place of a table", "HISTORY.ADT",
       [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkpath(path + "/inside"));
       },
       "CheckVelm: HISTORY\\.ADT was a folder, not a table file: it is kept as \\S+ and the table is made afresh\\.",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velm::test::TempHome caseHome;
    const QString data = caseHome.dataFolder();
    Repair(caseHome.programFolder());
    ASSERT_FALSE(HasFatalFailure());
    const QString path = data + "/" + c.file;
    {
      TAdsConnection conn;
      conn.SetConnectPath(data);
      TAdsTable t(&conn);
      t.SetTableName(c.file);
      OpenEncryptedTable(t);
      for (int i = 0; i < 1500; ++i) {
        t.Append();
        if (c.file == "users.ADT") {
          t.FieldByName("USERNAME")->SetAsString(QString("user%1").arg(i));
          t.FieldByName("EMAIL")->SetAsString(QString("user%1@example.com").arg(i));
          t.FieldByName("TITLE")->SetAsString(QString(30, 't'));
        } else {
          t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i));
        }
        t.Post();
      }
      CloseEncryptedTable(t);
    }
    c.spoil(path);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray found = QFileInfo(path).isFile() ? FileBytes(path) : QByteArray();

    const PrepareResult r = RunPrepare();
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList aside = QDir(data).entryList({c.file + ".damaged-*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    ASSERT_EQ(aside.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression("Database tables packing +ok\\."))) << r.out.toStdString();
    // Nothing was missing: the inserted row says the table was made afresh.
    EXPECT_TRUE(r.out.contains(QRegularExpression("Recreating damaged tables +made afresh\\."))) << r.out.toStdString();
    const QRegularExpressionMatch m = QRegularExpression(c.told).match(r.out);
    EXPECT_TRUE(m.hasMatch()) << r.out.toStdString();
    if (c.minSaved >= 0) {
      EXPECT_GE(m.captured(1).toInt(), c.minSaved);
      EXPECT_EQ(FileBytes(data + "/" + aside[0]), found);
    } else {
      EXPECT_TRUE(QFileInfo::exists(data + "/" + aside[0] + "/inside"));
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_FALSE(IsPlainSqlite(path));

    CheckRun run(caseHome.programFolder());
    run.Begin();
    run.StepFolders();
    run.StepConnection();
    run.StepTables();
    EXPECT_TRUE(run.ErrorLog().isEmpty()) << run.ErrorLog().join('\n').toStdString();
  }
}

// A damaged table found with a journal of committed rows beside it (a
// program ended without closing it): the run keeps both exactly as found,
// and the journal's rows are among those saved.
TEST_F(CheckRunTest, DamagedTableIsKeptWithItsJournalAsFound) {
  Repair();
  const QString path = Path("HISTORY.ADT");
  AppendRows("HISTORY.ADT", 2000, [](TAdsTable& t, int i) {
    t.FieldByName("USER_ID")->SetAsInteger(7);
    t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i) + QString(150, 'p'));
  });
  QByteArray file, journal;
  {
    TAdsConnection conn;
    conn.SetConnectPath(Data());
    TAdsTable t(&conn);
    t.SetTableName("HISTORY.ADT");
    OpenEncryptedTable(t);
    t.Append();
    t.FieldByName("URL")->SetAsString("http://journal.example/");
    t.Post();
    file = FileBytes(path);
    journal = FileBytes(path + "-wal");
    CloseEncryptedTable(t);
  }
  ASSERT_FALSE(journal.isEmpty());
  file.replace(file.size() / 2, 8192, QByteArray(8192, '\x5a'));
  for (const auto& [name, bytes] : {std::pair{path, file}, std::pair{path + "-wal", journal}}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  QFile::remove(path + "-shm");

  CheckRun run(home.programFolder());
  run.Run();
  ASSERT_EQ(run.Salvaged().size(), 1u) << run.ErrorLog().join('\n').toStdString();
  const velm::SalvagedTable& s = run.Salvaged()[0];
  EXPECT_EQ(FileBytes(s.aside), file);
  EXPECT_EQ(FileBytes(s.aside + "-wal"), journal);
  EXPECT_FALSE(QFile::exists(s.aside + "-shm"));
  TAdsConnection conn;
  conn.SetConnectPath(Data());
  TAdsTable t(&conn);
  t.SetTableName("HISTORY.ADT");
  OpenEncryptedTable(t);
  bool journalRow = false;
  for (t.First(); !t.Eof(); t.Next())
    journalRow = journalRow || t.FieldByName("URL")->AsString() == "http://journal.example/";
  EXPECT_TRUE(journalRow);
  EXPECT_EQ(s.saved, t.RecordCount());
  CloseEncryptedTable(t);
}

// A few flipped bytes in the last page: the run's log and its end question
// (what the window shows) carry the counts and where the damaged file is.
TEST_F(CheckRunTest, DamagedLastPageIsSalvagedAndTold) {
  Repair();
  const QString path = Path("FAVORITES.ADT");
  AppendRows("favorites", 300,
             [](TAdsTable& t, int i) { t.FieldByName("TITLE")->SetAsString(QString("title %1").arg(i)); });
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const int at = int(bytes.size()) - 4096 + 200;
    for (int i = 0; i < 20; ++i) bytes[at + i] = char(bytes[at + i] ^ 0x5a);
    f.seek(0);
    f.write(bytes);
  }
  CheckRun run(home.programFolder());
  run.Run();
  const QStringList& log = run.ErrorLog();
  EXPECT_FALSE(run.CriticalError()) << log.join('\n').toStdString();
  ASSERT_EQ(run.Salvaged().size(), 1u) << log.join('\n').toStdString();
  const velm::SalvagedTable& s = run.Salvaged()[0];
  EXPECT_EQ(s.file, "FAVORITES.ADT");
  EXPECT_EQ(s.saved + std::max<qint64>(s.lost, 0), 300);
  ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
  EXPECT_EQ(log[0], "table " + path + " is damaged: the rows that still read go into a new table.");
  EXPECT_EQ(log[1], QString("table FAVORITES.ADT: %1 row(s) saved, %2 lost; the damaged file is kept as %3.")
                        .arg(s.saved).arg(s.lost).arg(s.aside));
  EXPECT_TRUE(run.EndText().startsWith(QString("FAVORITES.ADT was damaged: %1 row(s) saved, %2 lost. "
                                               "The damaged file is kept as %3.\n\nWork completed with errors.")
                                           .arg(s.saved).arg(s.lost).arg(s.aside)))
      << run.EndText().toStdString();
  // Nothing was missing: the inserted row says what was done.
  EXPECT_EQ(run.Nodes()[3].operation, "Recreating damaged tables");
  EXPECT_EQ(Statuses(run).mid(3), QStringList({"made afresh.", "ok.", "ok.", "ok."}));
}

// Tables of another account that this one cannot write are named as such,
// with who can write them, and left as they are. The run takes another
// account's identity (the tests run as root, who may write anything).
TEST_F(CheckRunTest, TablesThisAccountCannotWriteAreNamedWithTheirWriters) {
  if (::geteuid() != 0 || !QFile::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  Repair();
  const QMap<QString, QByteArray> before = FolderBytes(Data());
  for (const QString& name : QDir(Data()).entryList(QDir::Files | QDir::Hidden))
    ASSERT_EQ(::chmod(QFile::encodeName(Data() + "/" + name).constData(), 0644), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(Data()).constData(), 0755), 0);
  // The way down to the folder and the program must be open to the other account.
  for (QString dir = home.programFolder(); dir.size() > 1; dir = QFileInfo(dir).path())
    ::chmod(QFile::encodeName(dir).constData(), ModeOf(dir) | 0055);
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.root() + "/nobody-config"));
  const PrepareResult r = RunPrepare({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.configFolder()));
  EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Can't open table " + Path("Admin.adt")));
  EXPECT_TRUE(r.err.contains("Table " + Path("Admin.adt") + " cannot be written by this account (nobody); it can be "
                             "written by its owner root."))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("wrong password"));
  EXPECT_TRUE(FolderBytes(Data()) == before);
}

}  // namespace

namespace {

// A damaged table whose journal cannot be moved with it (an immutable file):
// the damaged file stays where it is with its journal, nothing is made beside
// a journal that is not its own, and the run says why.
TEST_F(CheckRunTest, DamagedTableWhoseJournalCannotMoveStaysWhereItIs) {
  Repair();
  FillHistory(3000);
  const QString path = Path("HISTORY.ADT"), journal = path + "-wal";
  Spoil(path);
  ASSERT_FALSE(HasFatalFailure());
  // A journal left by a program that ended without closing the table.
  const QByteArray journalBytes(4128, 'j');
  {
    QFile f(journal);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journalBytes);
  }
  const QByteArray found = FileBytes(path);
  if (QProcess::execute("chattr", {"+i", journal}) != 0) GTEST_SKIP() << "the file system takes no immutable files";
  struct Mutable {
    QString file;
    ~Mutable() { QProcess::execute("chattr", {"-i", file}); }
  } keep{journal};

  const PrepareResult r = RunPrepare();
  EXPECT_EQ(r.exitCode, 1) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("table " + path + " is damaged and could not be moved aside: its journal " + journal +
                             " could not be moved with it ("))
      << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("Nothing was made in its place."));
  EXPECT_EQ(FileBytes(path), found);
  EXPECT_EQ(FileBytes(journal), journalBytes);
  EXPECT_TRUE(QDir(Data()).entryList({"HISTORY.ADT.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path(".salvage")));
}

// The checker ended by SIGTERM as its run begins, with a damaged table to
// repair: it stops at its next safe point with its "run stopped" code and
// leaves the damaged file in its place as found, with nothing made beside
// it. The next check saves the rows. (A stop in the copy itself: the
// window's tests.)
TEST_F(CheckRunTest, RepairStoppedBySigtermLeavesNothingHalfMade) {
  Repair();
  constexpr int kRows = 3000;
  FillHistory(kRows);
  const QString path = Path("HISTORY.ADT");
  Spoil(path);
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray found = FileBytes(path);

  QProcess p;
  p.start(QStringLiteral(CHECKER_PROGRAM), {"-prepare"});
  QByteArray out;
  ASSERT_TRUE(velm::test::WaitUntil(
      [&] {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        return out.contains("CheckVelm: preparing the database") || p.state() == QProcess::NotRunning;
      },
      120000));
  ::kill(pid_t(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(120000));
  out += p.readAllStandardOutput();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardError().contains("the run was stopped before it finished"));
  EXPECT_FALSE(QFileInfo::exists(Path(".salvage")));
  EXPECT_TRUE(QDir(Data()).entryList({"HISTORY.ADT.*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
  EXPECT_EQ(FileBytes(path), found);

  const PrepareResult again = RunPrepare();
  ASSERT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
  const qint64 rows = RowsOf(path);
  EXPECT_GT(rows, kRows / 2);
  EXPECT_TRUE(
      again.out.contains(QString("HISTORY.ADT was damaged: %1 row(s) saved, %2 lost.").arg(rows).arg(kRows - rows)))
      << again.out.toStdString();
}

// A repair that ended between moving the damaged file aside and putting the
// new table in its place (the machine went down): the next check finds the
// mark that names the kept file and copies its rows again, instead of making
// the table empty.
TEST_F(CheckRunTest, RepairLeftUnfinishedIsTakenUpFromTheKeptFile) {
  Repair();
  constexpr int kRows = 2000;
  FillHistory(kRows);
  const QString path = Path("HISTORY.ADT"), kept = path + ".damaged-20260101-000000";
  Spoil(path);
  ASSERT_FALSE(HasFatalFailure());
  const QByteArray found = FileBytes(path);
  ASSERT_TRUE(QFile::rename(path, kept));
  ASSERT_TRUE(QDir().mkpath(Path(".salvage")));
  for (const auto& [file, bytes] :
       {std::pair{Path(".salvage/HISTORY.ADT.from"), QByteArray("HISTORY.ADT.damaged-20260101-000000")},
        std::pair{Path(".salvage/HISTORY.ADT"), QByteArray(3000, 'h')}}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  const PrepareResult r = RunPrepare();
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  const qint64 rows = RowsOf(path);
  EXPECT_GT(rows, kRows / 2);
  EXPECT_TRUE(
      r.out.contains(QString("HISTORY.ADT was damaged: %1 row(s) saved, %2 lost. The damaged file is kept as %3.")
                         .arg(rows)
                         .arg(kRows - rows)
                         .arg(kept)))
      << r.out.toStdString();
  EXPECT_EQ(FileBytes(kept), found);
  EXPECT_FALSE(QFileInfo::exists(Path(".salvage")));
}

// The state an end between the two renames of a repair leaves (a power
// loss): the damaged file already kept aside and named by the mark, its
// journal of committed rows still in the table's place. The next check takes
// the journal with the kept file and saves every row; nothing is made beside
// a journal that is not its own.
TEST_F(CheckRunTest, RepairEndedBetweenItsTwoRenamesKeepsTheJournalsRows) {
  Repair();
  const QString path = Path("HISTORY.ADT"), kept = path + ".damaged-20260101-000000";
  FillHistory(500);
  QByteArray file, journal;
  {
    // 300 more rows that stay in the journal, as a program that never
    // closed the table leaves them.
    velm::ads::Database db = OpenTableFile(path);
    db.Exec("PRAGMA wal_autocheckpoint=0", "test");
    db.Exec("BEGIN", "test");
    velm::ads::Statement insert(db.get(), "INSERT INTO HISTORY(USER_ID,URL,VISITED) VALUES(8,'http://late.example/',?1)",
                                "test");
    for (int i = 0; i < 300; ++i) {
      insert.Bind(1, i);
      insert.Step();
      insert.Reset();
    }
    db.Exec("COMMIT", "test");
    file = FileBytes(path);
    journal = FileBytes(path + "-wal");
  }
  ASSERT_FALSE(journal.isEmpty());
  for (const auto& [name, bytes] : {std::pair{kept, file}, std::pair{path + "-wal", journal}}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(Path(".salvage")));
  {
    QFile mark(Path(".salvage/HISTORY.ADT.from"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("HISTORY.ADT.damaged-20260101-000000");
  }

  const PrepareResult r = RunPrepare();
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("HISTORY.ADT was damaged: 800 row(s) saved, 0 lost. The damaged file is kept as " + kept))
      << r.out.toStdString();
  EXPECT_EQ(RowsOf(path), 800);
  EXPECT_EQ(FileBytes(kept), file);
  EXPECT_EQ(FileBytes(kept + "-wal"), journal);
  EXPECT_FALSE(QFileInfo::exists(Path(".salvage")));
  CheckRun again(home.programFolder());
  again.Run();
  EXPECT_TRUE(again.ErrorLog().isEmpty()) << again.ErrorLog().join('\n').toStdString();
}

// Two journals that could each be the kept file's: neither is guessed at,
// nothing is made, and both stay as found.
TEST_F(CheckRunTest, StrayJournalBesideAKeptFileWithItsOwnIsLeftAlone) {
  Repair();
  const QString path = Path("HISTORY.ADT"), kept = path + ".damaged-20260101-000000";
  FillHistory(500);
  ASSERT_TRUE(QFile::rename(path, kept));
  const QByteArray stray(4128, 's'), own(4128, 'o');
  ASSERT_TRUE(QDir().mkpath(Path(".salvage")));
  for (const auto& [name, bytes] : {std::pair{path + "-wal", stray}, std::pair{kept + "-wal", own},
                                    std::pair{Path(".salvage/HISTORY.ADT.from"),
                                              QByteArray("HISTORY.ADT.damaged-20260101-000000")}}) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  CheckRun run(home.programFolder());
  run.Run();
  EXPECT_TRUE(run.CriticalError());
  EXPECT_TRUE(run.ErrorLog().join('\n').contains("whose rows it holds cannot be told"))
      << run.ErrorLog().join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(FileBytes(path + "-wal"), stray);
  EXPECT_EQ(FileBytes(kept + "-wal"), own);
  EXPECT_TRUE(QFileInfo::exists(Path(".salvage/HISTORY.ADT.from")));
}

// A damaged table whose last row number no longer reads (the page of its
// numbers is gone): every row is saved, and the checker says that new rows
// may be numbered again instead of keeping it to itself.
TEST_F(CheckRunTest, LastRowNumberThatDoesNotReadIsTold) {
  Repair();
  constexpr int kRows = 2000;
  FillHistory(kRows);
  const QString path = Path("HISTORY.ADT");
  qint64 page = 0, pageSize = 0;
  {
    velm::ads::Database db = OpenTableFile(path);
    velm::ads::Statement root(db.get(), "SELECT rootpage FROM sqlite_master WHERE name='sqlite_sequence'", "test");
    ASSERT_TRUE(root.Step());
    page = root.Int64(0);
    velm::ads::Statement size(db.get(), "PRAGMA page_size", "test");
    ASSERT_TRUE(size.Step());
    pageSize = size.Int64(0);
  }
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * pageSize));
    f.write(QByteArray(int(pageSize), '\x5a'));
  }

  const PrepareResult r = RunPrepare();
  ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QString("HISTORY.ADT was damaged: %1 row(s) saved, 0 lost.").arg(kRows)))
      << r.out.toStdString();
  EXPECT_TRUE(
      r.out.contains("CheckVelm: HISTORY.ADT: the last row number of the damaged file could not be carried "
                     "over ("))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("), so new rows may be given numbers that rows of other tables still point to."));
}

}  // namespace
