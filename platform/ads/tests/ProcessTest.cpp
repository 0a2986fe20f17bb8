#include "platform/ads/tests/AdsFixture.h"
#include "testsupport/WaitUntil.h"
#include <QFile>
#include <QProcess>
#include <QSet>
#include <csignal>

using namespace velm::test;

namespace {

const QString kFields = QStringLiteral("DBID,AutoInc,0;USER_ID,Integer,0;URL,Char,100;");

class ProcessTest : public AdsFixture {
 protected:
  ProcessTest() { Create("HISTORY.ADT", kFields); }
  ~ProcessTest() override {
    for (QProcess* p : procs_) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(10000);
      }
      delete p;
    }
  }
  QProcess* Start(const QStringList& args) {
    auto* p = new QProcess;
    procs_ << p;
    p->start(QStringLiteral(ADS_HELPER_PATH), QStringList{args[0], home.dataFolder(), "history", kPassword} + args.mid(1));
    EXPECT_TRUE(p->waitForStarted(kWaitLimitMs));
    return p;
  }
  static QString ReadLine(QProcess* p) {
    while (!p->canReadLine() && p->state() == QProcess::Running) p->waitForReadyRead(1000);
    return QString::fromLatin1(p->readLine()).trimmed();
  }
  // The count the query's first column reads.
  static int CountOf(TAdsQuery& q) {
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    return n;
  }
  QList<QProcess*> procs_;
};

TEST_F(ProcessTest, ReaderSeesEveryRowWhileAnotherProcessAppends) {
  constexpr int kCount = 10000;
  QProcess* writer = Start({"append", QString::number(kCount)});
  TAdsTable t(&conn);
  t.SetTableName("history");
  t.SetFilter("USER_ID=1");
  t.SetFiltered(true);
  OpenEncrypted(t, "history");
  int lastSeen = 0, rounds = 0;
  while (writer->state() == QProcess::Running) {
    writer->readAll();   // keep the pipe from filling
    t.Refresh();
    EXPECT_GE(t.RecordCount(), lastSeen);   // rows never disappear
    lastSeen = t.RecordCount();
    ++rounds;
    writer->waitForFinished(20);
  }
  EXPECT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), kCount / 3);
  t.SetFiltered(false);
  QSet<int> ids;
  for (t.First(); !t.Eof(); t.Next()) ids.insert(t.FieldByName("DBID")->AsInteger());
  EXPECT_EQ(ids.size(), kCount);
  EXPECT_GT(rounds, 0);
}

TEST_F(ProcessTest, ExclusiveOpenAndPackFailWhileAnotherProcessHoldsTheTable) {
  QProcess* holder = Start({"hold", "0"});
  ASSERT_EQ(ReadLine(holder), "ready") << holder->readAllStandardError().toStdString();
  TAdsTable t(&conn);
  t.SetTableName("history");
  t.SetExclusive(true);
  try {
    t.Open();
    ADD_FAILURE() << "exclusive open succeeded";
  } catch (const EADSDatabaseError& e) {
    EXPECT_EQ(e.ACEErrorCode, velm::ads::kErrLocked);
  }
  t.SetExclusive(false);
  OpenEncrypted(t, "history");
  EXPECT_THROW(t.AdsPackTable(), EADSDatabaseError);
  t.Close();
  holder->write("\n");
  ASSERT_TRUE(holder->waitForFinished(kWaitLimitMs));

  QProcess* exclusive = Start({"hold", "1"});
  ASSERT_EQ(ReadLine(exclusive), "ready") << exclusive->readAllStandardError().toStdString();
  EXPECT_THROW(t.Open(), EADSDatabaseError);
  exclusive->write("\n");
  ASSERT_TRUE(exclusive->waitForFinished(kWaitLimitMs));
  t.SetExclusive(true);
  OpenEncrypted(t, "history");
  t.AdsPackTable();   // nobody else holds it now
}

// A query keeps its files attached from one statement to the next: what
// another program writes in between is read, the table is not held while no
// statement runs, and a file made anew under the name is the one read.
TEST_F(ProcessTest, QueryBetweenStatementsSeesOtherProgramsAndHoldsNothing) {
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("history", kPassword);
  q.SQL.SetText("select count(*) as N from history where URL like 'http://row/%'");
  const auto count = [&] { return CountOf(q); };
  EXPECT_EQ(count(), 0);

  QProcess* writer = Start({"append", "30"});
  ASSERT_TRUE(writer->waitForFinished(kWaitLimitMs));
  ASSERT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
  EXPECT_EQ(count(), 30);

  QProcess* exclusive = Start({"hold", "1"});
  ASSERT_EQ(ReadLine(exclusive), "ready") << exclusive->readAllStandardError().toStdString();
  EXPECT_THROW(count(), EADSDatabaseError);   // held exclusively by the other program
  exclusive->write("\n");
  ASSERT_TRUE(exclusive->waitForFinished(kWaitLimitMs));
  EXPECT_EQ(count(), 30);

  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(Path(QStringLiteral("HISTORY.ADT") + suffix));
  Create("HISTORY.ADT", kFields);
  AddRows("history", {{{"USER_ID", 1}, {"URL", "http://row/new"}}});
  EXPECT_EQ(count(), 1);
}

// While an open table holds the file, a query keeps it attached between
// statements: other programs' rows are read, packing is not blocked, a file
// made anew under the name is read and its journal is left alone; when the
// table closes the file is let go, journal files included.
TEST_F(ProcessTest, QueryKeepsFilesOnlyWhileATableHoldsThem) {
  const auto journals = [&] {
    return QFile::exists(Path("HISTORY.ADT-wal")) || QFile::exists(Path("HISTORY.ADT-shm"));
  };
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("history", kPassword);
  q.SQL.SetText("select count(*) as N from history");
  const auto count = [&] { return CountOf(q); };
  auto t = std::make_unique<TAdsTable>(&conn);
  t->SetTableName("history");
  OpenEncrypted(*t, "history");
  EXPECT_EQ(count(), 0);
  QProcess* writer = Start({"append", "30"});
  ASSERT_TRUE(writer->waitForFinished(kWaitLimitMs));
  ASSERT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
  EXPECT_EQ(count(), 30);
  t->AdsPackTable();   // the query holds no lock between statements
  EXPECT_EQ(count(), 30);
  t->Close();
  EXPECT_FALSE(journals());
  EXPECT_EQ(count(), 30);
  EXPECT_FALSE(journals());

  // Made anew while the old file is still held and attached.
  OpenEncrypted(*t, "history");
  EXPECT_EQ(count(), 30);
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(Path(QStringLiteral("HISTORY.ADT") + suffix));
  Create("HISTORY.ADT", kFields, true);   // plain: encrypting needs the old table gone
  TAdsTable fresh(&conn);
  fresh.SetTableName("history");
  fresh.Open();
  fresh.Append();
  fresh.FieldByName("USER_ID")->SetAsInteger(1);
  fresh.Post();
  ASSERT_TRUE(journals());
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(journals());   // the stale file's detach removed nothing of the new one
  t.reset();
  EXPECT_EQ(fresh.RecordCount(), 1);
  fresh.Close();
  EXPECT_FALSE(journals());
  EXPECT_EQ(count(), 1);
}

// An open query keeps its files attached after reading its rows, for the
// next statements of the same sequence, until it closes or control returns to
// the event loop; meanwhile it holds no lock: another program writes and takes
// the table exclusively, a table of this program opens it exclusively, and
// each shows at the query's next read.
TEST_F(ProcessTest, OpenQueryKeepsItsFilesUntilTheEventLoopAndHoldsNoLock) {
  const auto journals = [&] {
    return QFile::exists(Path("HISTORY.ADT-wal")) || QFile::exists(Path("HISTORY.ADT-shm"));
  };
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("history", kPassword);
  q.SQL.SetText("select count(*) as N from history");
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
  EXPECT_TRUE(journals());
  QProcess* writer = Start({"append", "30"});
  ASSERT_TRUE(writer->waitForFinished(kWaitLimitMs));
  ASSERT_EQ(writer->exitCode(), 0) << writer->readAllStandardError().toStdString();
  q.Refresh();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 30);
  QProcess* exclusive = Start({"hold", "1"});
  ASSERT_EQ(ReadLine(exclusive), "ready") << exclusive->readAllStandardError().toStdString();
  EXPECT_THROW(q.Refresh(), EADSDatabaseError);
  exclusive->write("\n");
  ASSERT_TRUE(exclusive->waitForFinished(kWaitLimitMs));
  EXPECT_EQ(exclusive->exitCode(), 0);

  // Closing lets go at once; the event loop lets go of an open query's files.
  q.Close();
  EXPECT_FALSE(journals());
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 30);
  EXPECT_TRUE(journals());
  EXPECT_TRUE(WaitUntil([&] { return !journals(); }));
  EXPECT_TRUE(q.Active());
  q.Refresh();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 30);

  TAdsTable mine(&conn);
  mine.SetTableName("history");
  mine.SetExclusive(true);
  OpenEncrypted(mine, "history");
  EXPECT_THROW(q.Refresh(), EADSDatabaseError);
  mine.Close();
  q.Close();
  q.Open();
  EXPECT_EQ(q.Fields(0)->AsInteger(), 30);
}

// A statement on a file the program's shared tables hold takes no lock of
// its own; one this program holds exclusively is refused as before, and the
// shared hold after it serves again.
TEST_F(ProcessTest, QueryOnAFileTheProgramHoldsExclusivelyIsRefused) {
  TAdsQuery q(&conn);
  q.AdsStmtSetTablePassword("history", kPassword);
  q.SQL.SetText("select count(*) as N from history");
  const auto count = [&] { return CountOf(q); };
  TAdsTable shared(&conn);
  shared.SetTableName("history");
  OpenEncrypted(shared, "history");
  EXPECT_EQ(count(), 0);
  QProcess* exclusive = Start({"hold", "1"});
  EXPECT_EQ(ReadLine(exclusive), "");   // refused: the program's table holds it
  exclusive->waitForFinished(kWaitLimitMs);  // false when it has already ended
  EXPECT_NE(exclusive->exitCode(), 0);
  EXPECT_EQ(count(), 0);
  shared.Close();

  TAdsTable mine(&conn);
  mine.SetTableName("history");
  mine.SetExclusive(true);
  OpenEncrypted(mine, "history");
  EXPECT_THROW(count(), EADSDatabaseError);
  EXPECT_THROW(count(), EADSDatabaseError);
  mine.Close();
  OpenEncrypted(shared, "history");
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(count(), 0);
}

TEST_F(ProcessTest, EveryReturnedPostSurvivesAKill) {
  // Far more rows than it can write before the kill, however the machine's
  // load shares its time between the writer and this reader.
  constexpr int kAsked = 1000000;
  QProcess* writer = Start({"append", QString::number(kAsked)});
  QList<int> returned;
  while (returned.size() < 3000 && writer->state() == QProcess::Running) {
    const QString line = ReadLine(writer);
    if (!line.isEmpty()) returned << line.toInt();
  }
  ::kill(pid_t(writer->processId()), SIGKILL);
  writer->waitForFinished(kWaitLimitMs);
  // Lines that were already written before the kill also count.
  for (const QByteArray& line : writer->readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) returned << line.trimmed().toInt();
  ASSERT_GE(returned.size(), 3000);
  TAdsTable t(&conn);
  OpenEncrypted(t, "history");
  QSet<int> ids;
  for (t.First(); !t.Eof(); t.Next()) ids.insert(t.FieldByName("DBID")->AsInteger());
  for (int id : returned) ASSERT_TRUE(ids.contains(id)) << id;
  EXPECT_LT(ids.size(), kAsked);
  t.Append();   // the file still takes writes
  t.FieldByName("URL")->SetAsString("after");
  t.Post();
}

}  // namespace
