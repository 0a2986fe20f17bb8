// The built program as a user runs it, on a folder past its first start:
// pages visited, the run closed, and what it leaves in the tables and in the
// browser profile.
#include "app/tests/PreparedHome.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <sqlcipher/sqlite3.h>

namespace velm::test {
namespace {

constexpr const char* kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";

// Permitted hours that refuse the quarter hours of the given moments and allow the rest.
QString MaskRefusing(const QList<QDateTime>& moments) {
  QString mask(168, QLatin1Char('A'));
  for (const QDateTime& m : moments) {
    const int index = 24 * (m.date().dayOfWeek() % 7) + m.time().hour();
    const int bits = (mask.at(index).unicode() - 'A') | (1 << (m.time().minute() / 15));
    mask[index] = QChar('A' + bits);
  }
  return mask;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"one", "two", "three"}) {
      LoopbackHttpServer::Response page;
      page.body = QByteArray("<html><head><title>") + name + "</title></head><body>" + name + "</body></html>";
      // A lasting cookie and a cacheable page: what the on-exit clearing has to remove.
      page.headers = {{"Set-Cookie", QByteArray("visit_") + name + "=1; Max-Age=86400; Path=/"},
                      {"Cache-Control", "public, max-age=86400"}};
      server_.setRoute(QByteArray("/site/") + name, page);
    }
  }
  void TearDown() override {
    for (QProcess* p : processes_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(15000);
      }
      delete p;
    }
  }

  QProcess* Start(const QString& url) {
    auto* p = new QProcess;
    processes_ << p;
    p->setProcessEnvironment(ProgramEnvironment(home_, dir_));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(ProgramPath(), url.isEmpty() ? QStringList() : QStringList{url});
    EXPECT_TRUE(p->waitForStarted(30000)) << p->errorString().toStdString();
    return p;
  }
  QString Url(const char* name) const { return server_.url(QStringLiteral("/site/") + name); }
  bool Requested(const char* name, int ms = 120000) {
    return WaitUntil([&] { return server_.requestCount(QByteArray("/site/") + name) > 0; }, ms);
  }
  // Three pages: the first on the command line, the others handed over by
  // later starts, as from a desktop link.
  QProcess* VisitThreePages() {
    QProcess* program = Start(Url("one"));
    EXPECT_TRUE(Requested("one")) << "the program did not open its first page";
    for (const char* name : {"two", "three"}) {
      QProcess* second = Start(Url(name));
      EXPECT_TRUE(second->waitForFinished(60000));
      EXPECT_EQ(second->exitCode(), 0);  // handed over to the running program
      EXPECT_TRUE(Requested(name)) << name;
    }
    return program;
  }
  // Each page enters the history when its navigation completes.
  bool ThreePagesInHistory(int userId) {
    return WaitUntil(
        [&] {
          const QStringList history = UserUrls("history", userId);
          return history.contains(Url("one")) && history.contains(Url("two")) && history.contains(Url("three"));
        },
        60000, 200);
  }
  // The end of the desktop session: the program closes as through its window.
  void Close(QProcess* program) {
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(60000)) << "the program did not end";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
  }

  template <class F>
  void ForRows(const char* table, F f) {
    TAdsConnection conn;
    conn.SetConnectPath(home_.dataFolder());
    conn.Connect();
    TAdsTable t(&conn);
    t.SetTableName(table);
    OpenEncryptedTable(t);
    for (t.First(); !t.Eof(); t.Next()) f(t);
    CloseEncryptedTable(t);
  }
  std::vector<int> Events() {
    std::vector<int> ids;
    ForRows("event", [&](TAdsTable& t) { ids.push_back(t.FieldByName("EVENT_ID")->AsInteger()); });
    return ids;
  }
  int CountEvents(TEventId id) {
    const std::vector<int> events = Events();
    return int(std::count(events.begin(), events.end(), int(id)));
  }
  QStringList UserUrls(const char* table, int userId) {
    QStringList urls;
    ForRows(table, [&](TAdsTable& t) {
      if (t.FieldByName("USER_ID")->AsInteger() == userId) urls << t.FieldByName("URL")->AsString();
    });
    return urls;
  }
  QStringList AuditPaths(int userId) {
    QStringList paths;
    ForRows("audit", [&](TAdsTable& t) {
      if (t.FieldByName("USER_ID")->AsInteger() == userId) paths << t.FieldByName("PATH")->AsString();
    });
    paths.sort();
    return paths;
  }

  // Names of the cookies the web engine keeps in the profile.
  QStringList StoredCookies() {
    QStringList names;
    QDirIterator it(home_.dataFolder() + "/web", {"Cookies"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(QFile::encodeName(it.next()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select name from cookies", -1, &st, nullptr) == SQLITE_OK)
          while (sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
      }
      sqlite3_close(db);
    }
    names.sort();
    return names;
  }
  // Entries of the web engines' disk caches, each user's (the caches' own index files aside).
  int CachedEntries() {
    int n = 0;
    QDirIterator it(home_.dataFolder() + "/web/users", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString name = QFileInfo(path).fileName();
      if (path.contains("/cache/") && (name.endsWith("_0") || name.startsWith("f_"))) ++n;
    }
    return n;
  }

  TempHome home_;
  QTemporaryDir dir_;
  LoopbackHttpServer server_;
  QList<QProcess*> processes_;
};

TEST_F(EndToEndTest, VisitedPagesAreAuditedAndTheRunIsRecordedFromStartToEnd) {
  PreparedUser user;
  user.advancedAudit = true;
  const int id = PrepareLoggedInHome(home_.dataFolder(), user);
  ASSERT_GT(id, 0);
  QProcess* program = VisitThreePages();
  QStringList audited, history, tracked;
  const auto read = [&] {
    audited = AuditPaths(id);
    history = UserUrls("history", id);
    tracked = UserUrls("tracking", id);
  };
  // The rows are written when each page's navigation completes.
  WaitUntil(
      [&] {
        read();
        for (const char* name : {"one", "two", "three"})
          if (!audited.contains(Url(name)) || !history.contains(Url(name)) || !tracked.contains(Url(name))) return false;
        return true;
      },
      60000, 200);
  Close(program);
  read();

  // Every completed navigation counts, the program's own start page too.
  for (const char* name : {"one", "two", "three"})
    EXPECT_TRUE(audited.contains(Url(name))) << name << " not in " << audited.join(", ").toStdString();
  // Each visited page is in the user's history once and tracked once per visit.
  for (const char* name : {"one", "two", "three"}) {
    EXPECT_EQ(history.count(Url(name)), 1) << name << " in history: " << history.join(", ").toStdString();
    EXPECT_EQ(tracked.count(Url(name)), 1) << name << " in tracking: " << tracked.join(", ").toStdString();
  }
  const std::vector<int> events = Events();
  const std::vector<int> run = {eiStart, eiLoginOk, eiEnd};
  EXPECT_NE(std::search(events.begin(), events.end(), run.begin(), run.end()), events.end())
      << "events: " << ::testing::PrintToString(events);
  // Without on-exit clearing the profile keeps what the pages left.
  EXPECT_EQ(StoredCookies(), (QStringList{"visit_one", "visit_three", "visit_two"}));
  EXPECT_GT(CachedEntries(), 0);
}

TEST_F(EndToEndTest, OnExitClearingLeavesNoCookiesAndNoCache) {
  const int id = PrepareLoggedInHome(home_.dataFolder());
  ASSERT_GT(id, 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
  for (const char* name : {"onexit_clearcookies", "onexit_clearhistory", "onexit_clearcache"}) reg.WriteString(name, "1");
  QProcess* program = VisitThreePages();
  // The pages have loaded (a page asked for is not yet in the cache) before the end.
  ASSERT_TRUE(ThreePagesInHistory(id));
  Close(program);
  EXPECT_EQ(StoredCookies(), QStringList{});
  EXPECT_EQ(CachedEntries(), 0);
}

TEST_F(EndToEndTest, PermittedHoursThatEndLogTheUserOut) {
  const int id = PrepareLoggedInHome(home_.dataFolder());
  ASSERT_GT(id, 0);
  QProcess* program = Start(Url("one"));
  ASSERT_TRUE(Requested("one"));
  ASSERT_TRUE(WaitUntil([&] { return CountEvents(eiLoginOk) > 0; }, 60000, 200));
  // The administrator ends today's hours now (this quarter and the next, so
  // a boundary passing meanwhile changes nothing); the program's next
  // heartbeat, within a minute, sends the user away.
  const QDateTime now = QDateTime::currentDateTime();
  TAdsConnection conn;
  conn.SetConnectPath(home_.dataFolder());
  conn.Connect();
  EditTable(conn, "user_policy", true, [&](TAdsTable& t) {
    t.FieldByName("USER_ID")->SetAsInteger(id);
    t.FieldByName("DAY")->SetAsString(MaskRefusing({now, now.addSecs(15 * 60)}));
  });
  EXPECT_TRUE(WaitUntil([&] { return CountEvents(eiTimeDenied) == 1; }, 150000, 500))
      << "events: " << ::testing::PrintToString(Events());
  EXPECT_EQ(program->state(), QProcess::Running);  // the refusal's message waits for the user
}

TEST_F(EndToEndTest, TheLastPagesComeBackAsTheSameTreeAndAreSavedAgainAtTheEnd) {
  const int id = PrepareLoggedInHome(home_.dataFolder());
  ASSERT_GT(id, 0);
  // The pages a previous run left: three in two levels (three under two under one).
  const QString key = QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1").arg(id);
  const auto entry = [&](const char* name, int page, int parent) {
    return QStringLiteral("<url>%1</url><id>%2</id><parentid>%3</parentid><type>0</type>")
        .arg(Url(name)).arg(page).arg(parent);
  };
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("0", entry("one", 4, 0));
    reg.WriteString("1", entry("two", 9, 4));
    reg.WriteString("2", entry("three", 12, 9));
  }
  QProcess* program = Start(QString());
  for (const char* name : {"one", "two", "three"}) EXPECT_TRUE(Requested(name)) << name << " was not reopened";
  EXPECT_TRUE(ThreePagesInHistory(id));
  Close(program);

  // The run saved its pages again: the same tree under the new page ids.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, false));
  QStringList saved;
  for (const QString& name : reg.GetValueNames()) saved << name + "=" + reg.ReadString(name);
  EXPECT_EQ(saved, (QStringList{"0=" + entry("one", 1, 0), "1=" + entry("two", 2, 1), "2=" + entry("three", 3, 2)}));
}

// The page asked for on the command line goes ahead of the last run's pages:
// they are asked for once it has loaded, and all come back.
TEST_F(EndToEndTest, TheCommandLinesPageLoadsAheadOfTheLastPages) {
  const int id = PrepareLoggedInHome(home_.dataFolder());
  ASSERT_GT(id, 0);
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1").arg(id), true));
    reg.WriteString("0", QStringLiteral("<url>%1</url><id>1</id><parentid>0</parentid><type>0</type>").arg(Url("one")));
    reg.WriteString("1", QStringLiteral("<url>%1</url><id>2</id><parentid>0</parentid><type>0</type>").arg(Url("two")));
  }
  QProcess* program = Start(Url("three"));
  for (const char* name : {"one", "two", "three"}) EXPECT_TRUE(Requested(name)) << name;
  QStringList order;
  for (const auto& request : server_.requests())
    if (request.path.startsWith("/site/")) order << QString::fromLatin1(request.path.mid(6));
  EXPECT_EQ(order.value(0), "three") << order.join(", ").toStdString();
  EXPECT_TRUE(ThreePagesInHistory(id));
  Close(program);
}

}  // namespace
}  // namespace velm::test
