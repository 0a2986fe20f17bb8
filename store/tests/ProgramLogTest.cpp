#include "store/Kestdm.h"
#include "store/Utilsu.h"

#include "platform/core/ProgramFolder.h"
#include "testsupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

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

TEST(ProgramLog, LineFormat) {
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

TEST(ProgramLog, AppendsToAnExistingLog) {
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

TEST(ProgramLog, UnwritableLogLosesTheEntryQuietly) {
  velm::test::TempHome home;
  // A folder in the log's place cannot be opened for writing, even by root.
  ASSERT_TRUE(QDir().mkpath(velm::LogFilePath()));
  TdmKestrova dm;
  dm.WriteLog("lost");
  EXPECT_FALSE(velm::AppendToProgramLog("lost too\n"));
  EXPECT_TRUE(QFileInfo(velm::LogFilePath()).isDir());
}

TEST(ProgramLog, EightThreadsWriteWholeLines) {
  velm::test::TempHome home;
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
TEST(ProgramLog, NewLogIsClosedToOthers) {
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
