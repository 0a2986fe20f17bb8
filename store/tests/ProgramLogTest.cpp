#include "store/Kestdm.h"
#include "store/LogThrottle.h"
#include "store/Utilsu.h"

#include "platform/core/ProgramFolder.h"
#include "testsupport/TempHome.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <stdexcept>
#include <thread>
#include <vector>

// An exception class of the program's own, named in the log as it is.
struct ELoginFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

namespace {

QByteArray ReadLog() {
  QFile f(velm::LogFilePath());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime kWhen(QDate(2026, 3, 9), QTime(14, 5, 7));

// The log's limits and clock are the process's: each test leaves them as it
// found them, whether or not its assertions hold (a clock that reads a test's
// local would outlive it).
class ProgramLog : public ::testing::Test {
 protected:
  void SetUp() override {
    limits_ = velm::SetProgramLogLimits({});
    velm::SetProgramLogLimits(limits_);
  }
  void TearDown() override {
    velm::SetProgramLogClock(nullptr);
    velm::SetProgramLogLimits(limits_);
  }

 private:
  velm::ProgramLogLimits limits_;
};

TEST_F(ProgramLog, LineFormat) {
  velm::test::TempHome home;
  TdmKestrova dm;
  dm.Now = [] { return kWhen; };
  const QByteArray stamp = velm::DateTimeToStr(kWhen).toUtf8();
  ASSERT_TRUE(stamp.contains("14") && stamp.contains("05") && stamp.contains("07"));

  QByteArray expected;
  // Before the data module has built its version text, the entry still names the version.
  dm.WriteLog("before start-up");
  ASSERT_FALSE(velm::ProgramVersionText().isEmpty());
  expected += "v " + velm::ProgramVersionText().toUtf8() + " - " + stamp + ": addr=00000000, before start-up\n";
  dm.VersionText = "2.01.05 b 30";
  dm.WriteLog("TdmKestrova::LoadQK: notice");
  expected += "v 2.01.05 b 30 - " + stamp + ": addr=00000000, TdmKestrova::LoadQK: notice\n";
  try {
    throw ELoginFailed("no such user");
  } catch (const std::exception& e) {
    dm.WriteLog(velm::HandlerLogMessage(464, velm::kLogTagDmKest, e));
    dm.WriteLog(velm::MethodLogMessage(velm::kLogSettingsSave, e));
  }
  expected += "v 2.01.05 b 30 - " + stamp +
              ": addr=00000000, 464: dmKest:: Exception:\nELoginFailed: no such user\n";
  expected += "v 2.01.05 b 30 - " + stamp +
              ": addr=00000000, TdmKestrova::SettingsSave Exception:\nELoginFailed: no such user\n";
  dm.WriteLog("");
  expected += "v 2.01.05 b 30 - " + stamp + ": addr=00000000, \n";
  EXPECT_TRUE(velm::AppendToProgramLog(velm::FormatLastResortLogEntry(kWhen, std::runtime_error("fatal"))));
  expected += stamp + ": JU Exception:\nstd::runtime_error: fatal\n";
  EXPECT_EQ(ReadLog(), expected);
}

// Text a page chose (an address, a title) stays within its entry's line:
// line breaks, other separators and control characters are written as
// escapes, and the next entry still begins a line of its own.
TEST_F(ProgramLog, PageTextCannotBreakAnEntryIntoLines) {
  velm::test::TempHome home;
  TdmKestrova dm;
  dm.Now = [] { return kWhen; };
  dm.VersionText = "1";
  const struct {
    QString message, written;
  } cases[] = {
      {QString("refused http://a/") + QChar(0x2028) + "v 1 - fake", "refused http://a/\\u2028v 1 - fake"},
      {QString("title\r\nnext") + QChar(0x2029), "title\\r\\nnext\\u2029"},
      {QString("tab\tbell\x07" "esc\x1b" "[2J") + QChar(0x85) + QChar(0x9b) + "del\x7f", "tab\\tbell\\x07esc\\x1b[2J\\x85\\x9bdel\\x7f"},
      {"12: uTab:: Exception:\nEPage: http://a/\nfake", "12: uTab:: Exception:\nEPage: http://a/\\nfake"},
      {"http://a/?q=12: uTab:: Exception:\nfake", "http://a/?q=12: uTab:: Exception:\\nfake"},
      {"plain \\n text", "plain \\n text"},
  };
  QByteArray expected;
  const QByteArray head = "v 1 - " + velm::DateTimeToStr(kWhen).toUtf8() + ": addr=00000000, ";
  for (const auto& c : cases) {
    dm.WriteLog(c.message);
    expected += head + c.written.toUtf8() + "\n";
  }
  EXPECT_EQ(ReadLog(), expected);
}

// Counts of repeats still held when the program ends are written however it
// ends: its main returns or it exits, with no data module to write them.
TEST_F(ProgramLog, HeldCountsAreWrittenAtTheEndOfTheProgram) {
  for (const char* end : {"return", "exit"}) {
    SCOPED_TRACE(end);
    velm::test::TempHome home;
    QProcess p;
    p.start(QStringLiteral(LOG_AT_EXIT_PROGRAM), {end});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = ReadLog().split('\n');
    ASSERT_EQ(lines.size(), 3) << ReadLog().toStdString();
    EXPECT_TRUE(lines[0].endsWith(", repeated at the end"));
    EXPECT_TRUE(lines[1].endsWith(", repeated at the end (the same 2 times more in the last minute)"))
        << lines[1].toStdString();
  }
}

TEST_F(ProgramLog, AppendsToAnExistingLog) {
  velm::test::TempHome home;
  {
    QFile f(velm::LogFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old entry\n");
  }
  TdmKestrova dm;
  dm.WriteLog("new");
  const QByteArray log = ReadLog();
  EXPECT_TRUE(log.startsWith("old entry\nv " + velm::ProgramVersionText().toUtf8() + " - "));
  EXPECT_TRUE(log.endsWith(": addr=00000000, new\n"));
}

TEST_F(ProgramLog, UnwritableLogLosesTheEntryQuietly) {
  velm::test::TempHome home;
  // A folder in the log's place cannot be opened for writing, even by root.
  ASSERT_TRUE(QDir().mkpath(velm::LogFilePath()));
  TdmKestrova dm;
  dm.WriteLog("lost");
  EXPECT_FALSE(velm::AppendToProgramLog("lost too\n"));
  EXPECT_TRUE(QFileInfo(velm::LogFilePath()).isDir());
}

TEST_F(ProgramLog, EightThreadsWriteWholeLines) {
  velm::test::TempHome home;
  // Eight thousand different entries at once: more than a flood may write.
  velm::SetProgramLogLimits({1 << 30, {60000, 100000}});
  TdmKestrova dm;
  dm.VersionText = "2.01.05 b 30";
  constexpr int kThreads = 8, kLines = 1000;
  const QString padding(200, QLatin1Char('x'));  // long enough to tear if unguarded
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&dm, t, &padding] {
      for (int i = 0; i < kLines; ++i) dm.WriteLog(QString("t%1 n%2 %3").arg(t).arg(i).arg(padding));
    });
  }
  for (auto& th : threads) th.join();

  const QList<QByteArray> lines = ReadLog().split('\n');
  ASSERT_EQ(lines.size(), kThreads * kLines + 1);  // the last split is after the final "\n"
  EXPECT_TRUE(lines.back().isEmpty());
  const QRegularExpression shape("^v 2\\.01\\.05 b 30 - .+: addr=00000000, t(\\d) n(\\d+) x{200}$");
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < kThreads * kLines; ++i) {
    const auto m = shape.match(QString::fromUtf8(lines[i]));
    ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
    seen.insert({m.captured(1).toInt(), m.captured(2).toInt()});
  }
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}

}  // namespace

namespace {

// The log names the sites visited: the program's group may read it, nobody
// else; in a folder closed to its group it is the owner's alone.
TEST_F(ProgramLog, NewLogIsClosedToOthers) {
  const mode_t oldMask = ::umask(022);
  for (const auto& [folderMode, logMode] : {std::pair{0770u, 0640u}, std::pair{0755u, 0640u}, std::pair{0700u, 0600u}}) {
    velm::test::TempHome home;
    ASSERT_TRUE(QDir().mkpath(velm::ProgramFolder()));
    ASSERT_EQ(::chmod(QFile::encodeName(velm::ProgramFolder()).constData(), folderMode), 0);
    TdmKestrova dm;
    dm.WriteLog("a line");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(velm::LogFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, logMode) << std::oct << folderMode;
  }
  ::umask(oldMask);
}

}  // namespace

namespace {

// A page that repeats a refused action as fast as it can: its line is
// written once, counted meanwhile, and the count said when the minute ends;
// while the flood goes on, one count a minute. A quiet minute forgets it.
TEST(LogThrottle, RepeatsAreCountedAndSaidOnceAMinute) {
  velm::LogThrottle t;
  const QString refused = "A command link of a web page was refused: zaziv://app/x (page http://a/)";
  EXPECT_EQ(t.Admit(refused, 0), QStringList{refused});
  for (int i = 1; i <= 1570; ++i) ASSERT_TRUE(t.Admit(refused, i * 30).isEmpty());
  EXPECT_TRUE(t.Holding());
  EXPECT_EQ(t.NextDueMs(), 60000);
  EXPECT_TRUE(t.Due(59999).isEmpty());
  EXPECT_EQ(t.Due(60000), QStringList{refused + " (the same 1,570 times more in the last minute)"});
  EXPECT_FALSE(t.Holding());
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(t.Admit(refused, 60000 + i * 100).isEmpty());
  EXPECT_EQ(t.Admit("another", 120000),
            QStringList({refused + " (the same 500 times more in the last minute)", "another"}));
  ASSERT_TRUE(t.Admit(refused, 130000).isEmpty());
  // The count is due after the flood has stopped, too.
  EXPECT_EQ(t.Due(180000), QStringList{refused + " (the same once more in the last minute)"});
  EXPECT_TRUE(t.Due(240000).isEmpty());
  EXPECT_EQ(t.Admit(refused, 240001), QStringList{refused});
  // A clock set back ends the window rather than holding the count for good.
  ASSERT_TRUE(t.Admit(refused, 240002).isEmpty());
  EXPECT_EQ(t.Due(1000), QStringList{refused + " (the same once more in the last minute)"});
}

// A flood that varies its lines: only so many different entries a window,
// the rest counted in one line at its end; the next window takes new ones.
TEST(LogThrottle, DifferentEntriesBeyondTheLimitAreLeftOutAndCounted) {
  velm::LogThrottle t({60000, 3});
  for (const char* m : {"a", "b", "c"}) EXPECT_EQ(t.Admit(m, 10), QStringList{m});
  EXPECT_TRUE(t.Admit("d", 20).isEmpty());
  EXPECT_TRUE(t.Admit("e", 30).isEmpty());
  EXPECT_TRUE(t.Admit("a", 40).isEmpty());
  EXPECT_EQ(t.Due(60010), QStringList({"a (the same once more in the last minute)",
                                       "Too many log entries at once: 2 more were left out in the last minute."}));
  EXPECT_EQ(t.Admit("f", 60011), QStringList{"f"});
  // The end of the run takes every count, due or not.
  ASSERT_TRUE(t.Admit("f", 60012).isEmpty());
  EXPECT_EQ(t.TakeAll(), QStringList{"f (the same once more in the last minute)"});
  EXPECT_FALSE(t.Holding());
  EXPECT_EQ(t.Admit("f", 60013), QStringList{"f"});
}

// Through the data module's writer, in the log's own line format: two
// thousand refusals in forty seconds are one line, and the count follows.
TEST_F(ProgramLog, AFloodOfOneEntryIsOneLineAndItsCount) {
  velm::test::TempHome home;
  TdmKestrova dm;
  dm.VersionText = "2.01.05 b 30";
  QDateTime now = kWhen;
  dm.Now = [&now] { return now; };
  velm::SetProgramLogClock([&now] { return now; });
  const QString refused = "A command link of a web page was refused: zaziv://app/tools/settings/ (page http://a/)";
  for (int i = 0; i < 2000; ++i, now = now.addMSecs(20)) dm.WriteLog(refused);
  dm.WriteLog("another");
  const QByteArray head = "v 2.01.05 b 30 - ";
  QByteArray expected = head + velm::DateTimeToStr(kWhen).toUtf8() + ": addr=00000000, " + refused.toUtf8() + "\n" +
                        head + velm::DateTimeToStr(now).toUtf8() + ": addr=00000000, another\n";
  EXPECT_EQ(ReadLog(), expected);
  now = kWhen.addSecs(61);
  velm::FlushProgramLog(false);
  expected += head + velm::DateTimeToStr(now).toUtf8() + ": addr=00000000, " + refused.toUtf8() +
              " (the same 1,999 times more in the last minute)\n";
  EXPECT_EQ(ReadLog(), expected);
}

// The count is written by the application's timer when nothing else is logged.
// The entries and the end of their window are on the test's clock: a busy
// machine's pause between the two entries must not end the window between them.
TEST_F(ProgramLog, TheCountIsWrittenWhenItsWindowEndsWithoutAnotherEntry) {
  velm::test::TempHome home;
  velm::SetProgramLogLimits({4 << 20, {300, 120}});
  std::atomic<qint64> ms{kWhen.toMSecsSinceEpoch()};
  const auto clock = [&ms] { return QDateTime::fromMSecsSinceEpoch(ms); };
  velm::SetProgramLogClock(clock);
  {
    TdmKestrova dm;
    dm.Now = clock;
    dm.WriteLog("again and again");
    dm.WriteLog("again and again");
    ms += 300;  // the window ends; only the timer writes now
    EXPECT_TRUE(velm::test::WaitUntil([] { return ReadLog().contains("(the same once more"); }, 30000))
        << ReadLog().toStdString();
    EXPECT_TRUE(ReadLog().endsWith(velm::DateTimeToStr(clock()).toUtf8() +
                                   ": addr=00000000, again and again (the same once more in the last 300 ms)\n"))
        << ReadLog().toStdString();
  }
}

// A log that would pass its size moves to Velmorant.log.1 and a new one
// begins: both stay within the size, and no entry is cut or lost between them.
TEST_F(ProgramLog, AFullLogMovesAsideAndANewOneBegins) {
  velm::test::TempHome home;
  velm::SetProgramLogLimits({4096, {60000, 100000}});
  TdmKestrova dm;
  const QString padding(60, QLatin1Char('x'));
  for (int i = 0; i < 200; ++i) dm.WriteLog(QString("entry %1 %2").arg(i).arg(padding));
  QFile older(velm::LogFilePath() + ".1");
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  const QByteArray previous = older.readAll(), current = ReadLog();
  EXPECT_LE(current.size(), 4096);
  EXPECT_LE(previous.size(), 4096);
  EXPECT_GT(previous.size(), 3000);
  const QRegularExpression number(", entry (\\d+) x{60}$");
  auto numbers = [&](const QByteArray& text) {
    QList<int> out;
    for (const QByteArray& line : text.split('\n')) {
      if (line.isEmpty()) continue;
      const auto m = number.match(QString::fromUtf8(line));
      EXPECT_TRUE(m.hasMatch()) << line.toStdString();
      out << m.captured(1).toInt();
    }
    return out;
  };
  const QList<int> a = numbers(previous), b = numbers(current);
  ASSERT_FALSE(a.isEmpty());
  ASSERT_FALSE(b.isEmpty());
  EXPECT_EQ(b.last(), 199);
  EXPECT_EQ(a.last() + 1, b.first());
  for (qsizetype i = 1; i < b.size(); ++i) EXPECT_EQ(b[i], b[i - 1] + 1);
}

}  // namespace
