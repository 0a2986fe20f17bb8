// The program started while another program holds the tables of the user's
// spider result tabs and e-mail exclusions (past the busy time-out, which the
// test sets), and ended or logged out after they are free again: what it
// could not read is not saved over the stored rows. A start that read them
// saves its tabs back at the end.
#include "app/Composition.h"
#include "app/StartUp.h"
#include "app/tests/PreparedHome.h"
#include "pagetools/KestdmCapture.h"
#include "platform/ads/Sqlite.h"
#include "platform/ads/TableFile.h"
#include "research/Superspiderdm.h"
#include "shell/Mainfrm.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <sqlcipher/sqlite3.h>

namespace velm::test {
namespace {

constexpr const char* kStoredTab = "<I><V>kept@b.test</V><U>http://b.test/</U><L>b</L><T>1</T></I>";

class BusyTablesAtStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    userId_ = PrepareLoggedInHome(home_.dataFolder());
    ASSERT_GT(userId_, 0);
    TAdsConnection conn;
    conn.SetConnectPath(home_.dataFolder());
    conn.Connect();
    EditTable(conn, "search_folder", true, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(userId_);
      t.FieldByName("LABEL")->SetAsString("kept");
      t.FieldByName("DATA")->SetAsString(kStoredTab);
    });
    EditTable(conn, "emails_exclude", true, [&](TAdsTable& t) {
      t.FieldByName("USER_ID")->SetAsInteger(userId_);
      t.FieldByName("DATA")->SetAsString("keep@b.test");
    });
    server_.setPage("/page", "<html><head><title>Page</title></head><body>x</body></html>");
  }
  void TearDown() override {
    for (sqlite3* db : holders_) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    if (program_.state() != QProcess::NotRunning) {
      program_.kill();
      program_.waitForFinished(15000);
    }
  }

  // Another program holds the table's file, readers shut out too.
  void Hold(const QString& table) {
    const QString file = ads::ResolveTableFile(home_.dataFolder(), table);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    holders_.push_back(db);
    const QByteArray key = ads::KeyForPassword(TablePassword(table));
    sqlite3_key(db, key.constData(), int(key.size()));
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
  }
  void ReleaseAll() {
    for (sqlite3* db : holders_) {
      sqlite3_exec(db, "ROLLBACK; PRAGMA locking_mode=NORMAL", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    holders_.clear();
  }
  void Start(const QStringList& arguments) {
    QProcessEnvironment env = ProgramEnvironment(home_, dir_);
    env.insert("VELMORANT_BUSY_TIMEOUT_MS", "300");
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(ProgramPath(), arguments);
    ASSERT_TRUE(program_.waitForStarted(30000)) << program_.errorString().toStdString();
  }
  // The program's end as the desktop asks for it; the window's close runs.
  void End() {
    ASSERT_TRUE(WaitUntil([&] { return Catches(SIGTERM); }, 60000, 5)) << "no SIGTERM handler";
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
    ASSERT_TRUE(program_.waitForFinished(60000));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
  }
  bool Catches(int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(program_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
  }
  QString Log() {
    QFile log(home_.programFolder() + "/Velmorant.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }
  // The user's stored rows of a table: DBID and the named fields.
  QStringList Rows(const char* table, const QStringList& fields) {
    QStringList rows;
    TAdsConnection conn;
    conn.SetConnectPath(home_.dataFolder());
    conn.Connect();
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    for (t.First(); !t.Eof(); t.Next()) {
      if (t.FieldByName("USER_ID")->AsInteger() != userId_) continue;
      QStringList row{t.FieldByName("DBID")->AsString()};
      for (const QString& f : fields) row << t.FieldByName(f)->AsString();
      rows << row.join('|');
    }
    CloseEncryptedTable(t);
    return rows;
  }

  TempHome home_;
  QTemporaryDir dir_;
  LoopbackHttpServer server_;
  QProcess program_;
  std::vector<sqlite3*> holders_;
  int userId_ = 0;
};

TEST_F(BusyTablesAtStartTest, ListsThatCouldNotBeReadAtTheStartAreNotSavedOverAtTheEnd) {
  const QStringList tabs = Rows("search_folder", {"LABEL", "DATA"});
  const QStringList exclusions = Rows("emails_exclude", {"DATA"});
  ASSERT_EQ(tabs.size(), 1);
  ASSERT_EQ(exclusions.size(), 1);

  Hold("search_folder");
  Hold("emails_exclude");
  Start({});
  // Both loads of the first idle gave up on the held tables and said so.
  const auto failed = [&](const char* file) {
    for (const QString& line : Log().split('\n'))
      if (line.contains(file) && line.contains("locked")) return true;
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return failed("SEARCH_FOLDER.ADT") && failed("EMAILS_EXCLUDE.ADT"); }, 120000, 20))
      << Log().toStdString();
  ReleaseAll();
  End();
  EXPECT_EQ(Rows("search_folder", {"LABEL", "DATA"}), tabs);
  EXPECT_EQ(Rows("emails_exclude", {"DATA"}), exclusions);

  // Read at the start, the tabs are saved again at the end (as new rows), the
  // same tabs; so are the exclusions.
  Start({server_.url("/page")});
  ASSERT_TRUE(WaitUntil([&] { return server_.requestCount("/page") > 0; }, 120000, 20)) << "the first idle did not run";
  End();
  const QStringList saved = Rows("search_folder", {"LABEL", "DATA"});
  ASSERT_EQ(saved.size(), 1);
  EXPECT_NE(saved[0].section('|', 0, 0), tabs[0].section('|', 0, 0));
  EXPECT_EQ(saved[0].section('|', 1), tabs[0].section('|', 1));
  EXPECT_EQ(Rows("emails_exclude", {"DATA"}), exclusions);
}

// The log-out saves the user's lists too: not over what the start could not read.
TEST_F(BusyTablesAtStartTest, ALogOutAfterListsThatCouldNotBeReadKeepsTheStoredRows) {
  const QStringList tabs = Rows("search_folder", {"LABEL", "DATA"});
  const QStringList exclusions = Rows("emails_exclude", {"DATA"});
  ads::SetBusyTimeoutMs(300);
  TfrmMain* window = nullptr;
  struct End {
    TfrmMain*& window;
    ~End() {
      delete window;
      delete dmKestrova;
      ads::SetBusyTimeoutMs(-1);
    }
  } end{window};
  SetApplicationTitle("Velmorant");
  app::InstallFeatures();
  ASSERT_TRUE(CreateModules(StartModules(nullptr, &window)));
  ASSERT_NE(dmSpider, nullptr);
  ASSERT_NE(pagetools::dmKestrovaCapture, nullptr);
  QStringList said;
  dmSpider->ShowNotice = [&](const QString& text) { said << text; };
  pagetools::dmKestrovaCapture->ShowNotice = [&](const QString& text) { said << text; };

  Hold("search_folder");
  Hold("emails_exclude");
  window->StartFirstIdle(QString(), false);
  ASSERT_TRUE(WaitUntil([&] { return window->FirstIdleDone && said.size() == 2; }, 120000));
  ReleaseAll();
  EXPECT_TRUE(said[0].startsWith("The spider's result tabs could not be read: ")) << said[0].toStdString();
  EXPECT_TRUE(said[0].contains("SEARCH_FOLDER.ADT: database is locked")) << said[0].toStdString();
  EXPECT_TRUE(said[1].startsWith("The e-mail exclusions could not be read: ")) << said[1].toStdString();
  EXPECT_TRUE(said[1].contains("EMAILS_EXCLUDE.ADT: database is locked")) << said[1].toStdString();
  EXPECT_TRUE(window->findChild<QPlainTextEdit*>("mmEmailExclusions")->isReadOnly());

  dmKestrova->ForcedLogout = true;
  dmKestrova->aLogoutExecute();
  EXPECT_FALSE(dmKestrova->LoggedIn);
  EXPECT_EQ(Rows("search_folder", {"LABEL", "DATA"}), tabs);
  EXPECT_EQ(Rows("emails_exclude", {"DATA"}), exclusions);
  EXPECT_EQ(said.size(), 2);  // said once
}

}  // namespace
}  // namespace velm::test
