// The built program asked to end by the desktop (SIGTERM) while something
// holds it: pop-up windows, the installation wizard, a modal question, or
// the start itself. Each time the process ends normally, the start goes no
// further than where the end found it, and the pages saved at exit are
// there afterwards: the new ones, or those of the last run while they were
// still being reopened.
#include "app/tests/PreparedHome.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <utility>

namespace velm::test {
namespace {

constexpr const char* kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";
// Far beyond what an end takes even on a machine busy with other work: a
// program that ignores the end, or hangs in it, never gets there.
constexpr int kEndWithinMs = 60000;

class ProgramEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    userId_ = PrepareLoggedInHome(home_.dataFolder());
    ASSERT_GT(userId_, 0);
    server_.setPage("/opener",
                    "<html><head><title>Opener</title></head><body>opener<script>"
                    "window.open('/popup1', 'one', 'width=300,height=200');"
                    "window.open('/popup2', 'two', 'width=300,height=200');</script></body></html>");
    for (const char* name : {"/popup1", "/popup2", "/kept"})
      server_.setPage(name, QByteArray("<html><head><title>") + name + "</title></head><body>x</body></html>");
  }
  void TearDown() override {
    if (program_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(program_.processId()), SIGCONT);
      program_.kill();
      program_.waitForFinished(15000);
    }
  }

  void Start(const QStringList& arguments, const QList<std::pair<QString, QString>>& more = {}) {
    QProcessEnvironment environment = ProgramEnvironment(home_, dir_);
    for (const auto& [name, value] : more) environment.insert(name, value);
    program_.setProcessEnvironment(environment);
    program_.setProcessChannelMode(QProcess::ForwardedChannels);
    program_.start(ProgramPath(), arguments);
    ASSERT_TRUE(program_.waitForStarted(30000)) << program_.errorString().toStdString();
  }
  // The program listens for SIGTERM once its signal handler is in place:
  // before that the signal would simply kill it.
  bool CatchesSigterm() {
    QFile status(QStringLiteral("/proc/%1/status").arg(program_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("SigCgt:")) return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
  }
  // Whether the program has a thread of that name now.
  bool HasThread(const QByteArray& name) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(program_.processId());
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile comm(tasks + '/' + task + "/comm");
      if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return true;
    }
    return false;
  }
  // Sends SIGTERM and waits for the end, which must be a normal one. The
  // time it takes is printed: on a busy machine the wall time is mostly the
  // load's, so the limit only tells an end from none.
  void EndBySigterm() {
    ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(); }, 60000, 5)) << "no SIGTERM handler";
    SendSigtermAndWait();
  }
  void SendSigtermAndWait() {
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
    ASSERT_TRUE(program_.waitForFinished(kEndWithinMs)) << "still running " << kEndWithinMs << " ms after SIGTERM";
    std::printf("ended %lld ms after SIGTERM\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.exitCode(), 0);
  }
  // What the program logged since `from` (a position in its log).
  QString LogSince(qint64 from) {
    QFile log(home_.programFolder() + "/Velmorant.log");
    if (!log.open(QIODevice::ReadOnly) || !log.seek(std::min(from, log.size()))) return {};
    return QString::fromUtf8(log.readAll());
  }
  qint64 LogSize() { return QFileInfo(home_.programFolder() + "/Velmorant.log").size(); }
  void WriteSavedPages(const QStringList& entries) {
    TRegistry reg;
    const QString key = QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1").arg(userId_);
    reg.DeleteKey(key);
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (int i = 0; i < entries.size(); ++i) reg.WriteString(QString::number(i), entries[i]);
  }
  QStringList SavedPages() {
    TRegistry reg;
    QStringList pages;
    if (!reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1").arg(userId_), false))
      return pages;
    for (const QString& name : reg.GetValueNames()) pages << reg.ReadString(name);
    return pages;
  }

  TempHome home_;
  QTemporaryDir dir_;
  LoopbackHttpServer server_;
  QProcess program_;
  int userId_ = 0;
};

TEST_F(ProgramEndTest, SigtermWithPopupWindowsOpenEndsAndSavesThePages) {
  Start({server_.url("/opener")});
  ASSERT_TRUE(WaitUntil([&] { return server_.requestCount("/popup2") > 0; }, 120000, 20))
      << "the pop-up windows did not open";
  EndBySigterm();
  // The page that opened them is among the pages saved (the pop-up windows are not pages).
  const QString pages = SavedPages().join('\n');
  EXPECT_TRUE(pages.contains("<url>" + server_.url("/opener") + "</url>")) << pages.toStdString();
  EXPECT_FALSE(pages.contains("/popup")) << pages.toStdString();
}

// A run killed while downloads waited for their answer left them in its
// staging folder (its lock no longer held), as an earlier version left them
// in the shared one: the next start removes them.
TEST_F(ProgramEndTest, AStartRemovesTheDownloadsAKilledRunLeftWaiting) {
  const QString staging = qEnvironmentVariable("XDG_CACHE_HOME") + "/Velmorant/downloads-waiting";
  const QString killedRun = staging + "/killed-run";
  ASSERT_TRUE(QDir().mkpath(killedRun));
  QFile lock(killedRun + ".lock");
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.close();
  QStringList left;
  for (const QString& file : {staging + "/left-by-an-earlier-version.part", killedRun + "/left-by-a-killed-run.part"}) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1 << 20, 'x'));
    left << file;
  }
  Start({server_.url("/kept")});
  ASSERT_TRUE(WaitUntil([&] { return server_.requestCount("/kept") > 0; }, 120000, 20)) << "no page loaded";
  for (const QString& file : left) EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
  EXPECT_FALSE(QFileInfo::exists(killedRun));
  EXPECT_FALSE(QFileInfo::exists(killedRun + ".lock"));
  EndBySigterm();
}

TEST_F(ProgramEndTest, SigtermInTheInstallationWizardEnds) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettingsKey, true));
  reg.DeleteValue("first_started");
  Start({});
  EndBySigterm();
  // Nobody was made: the next start is a first start again.
  EXPECT_TRUE(reg.OpenKey(kSettingsKey, false));
  EXPECT_NE(reg.ReadString("first_started"), "1");
}

// The question after a start that did not finish is a modal box before the
// main loop: the end reaches it there, the start goes no further (the
// question, unanswered, comes again next time), and the pages of the last
// run stay.
TEST_F(ProgramEndTest, SigtermInAModalQuestionEndsAndKeepsThePages) {
  const QString entry = QStringLiteral("<url>%1</url><id>4</id><parentid>0</parentid><type>0</type>")
                            .arg(server_.url("/kept"));
  WriteSavedPages({entry});
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true));
  reg.WriteString("starting", "1");
  const qint64 logFrom = LogSize();
  Start({});
  EndBySigterm();
  EXPECT_EQ(SavedPages(), QStringList{entry});
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", false));
  EXPECT_EQ(reg.ReadString("starting"), "1") << "the start went on after the end";
  EXPECT_TRUE(LogSince(logFrom).contains("Velmorant ends: SIGTERM asked for the end.")) << LogSince(logFrom).toStdString();
}

// The start prepares its tables on a thread of its own; here every table
// waits there far longer than an end may take, as on a machine that cannot
// keep up. An end while it waits stops it on the way out of the program:
// the end neither waits for it nor leaves it running past main, where the
// process's exit handlers tear the cipher library down under it. The pages
// of the last run stay.
TEST_F(ProgramEndTest, AnEndWhileTheTablesArePreparedStopsThePreparation) {
  const QString entry = QStringLiteral("<url>%1</url><id>4</id><parentid>0</parentid><type>0</type>")
                            .arg(server_.url("/kept"));
  WriteSavedPages({entry});
  Start({}, {{"VELMORANT_TABLE_PREPARATION_DELAY_MS", QString::number(2 * kEndWithinMs)}});
  ASSERT_TRUE(WaitUntil([&] { return HasThread("table-prepare"); }, 60000, 1)) << "the tables are not prepared";
  EndBySigterm();
  EXPECT_EQ(SavedPages(), QStringList{entry});
}

// An end early in the next start, before or while its pages are reopened,
// keeps the saved list as it was; only a complete list replaces it. The ends
// come at fixed times after the start and at parts of the time a whole start
// took just before, so that they fall across the start whatever this
// machine's speed; in every phase the twenty pages stay.
TEST_F(ProgramEndTest, AnEndEarlyInTheStartKeepsEverySavedPage) {
  QStringList entries;
  for (int i = 1; i <= 20; ++i) {
    const QByteArray path = "/page" + QByteArray::number(i);
    server_.setPage(path, "<html><head><title>" + path + "</title></head><body>x</body></html>");
    entries << QStringLiteral("<url>%1</url><id>%2</id><parentid>0</parentid><type>0</type>")
                   .arg(server_.url(path)).arg(i);
  }
  const auto urls = [](const QStringList& pages) {
    QStringList out;
    for (const QString& page : pages) out << page.section("<url>", 1).section("</url>", 0, 0);
    return out;
  };
  // What the program said about its end, to tell where the signal fell.
  const auto said = [&](qint64 from) {
    QStringList lines;
    for (const QString& line : LogSince(from).split('\n'))
      if (line.contains("Velmorant ends") || line.contains("reopened")) lines << line.section(", ", 1);
    return lines.join(" / ").toStdString();
  };

  // A whole start: its pages all asked for, then the end saves them again.
  WriteSavedPages(entries);
  QElapsedTimer clock;
  clock.start();
  qint64 logFrom = LogSize();
  Start({});
  ASSERT_TRUE(WaitUntil([&] { return server_.requestCount("/page20") > 0; }, 120000, 5)) << "not all reopened";
  const qint64 wholeStartMs = clock.elapsed();
  SendSigtermAndWait();
  EXPECT_EQ(urls(SavedPages()), urls(entries)) << said(logFrom);

  QList<qint64> delays{300, 500, 700};
  for (int part = 1; part <= 3; ++part) delays << wholeStartMs * part / 4;
  for (const qint64 delayMs : delays) {
    WriteSavedPages(entries);
    clock.restart();
    logFrom = LogSize();
    Start({});
    ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(); }, 60000, 5)) << "no SIGTERM handler";
    WaitUntil([] { return false; }, int(std::max<qint64>(0, delayMs - clock.elapsed())));
    SendSigtermAndWait();
    EXPECT_EQ(urls(SavedPages()), urls(entries)) << "SIGTERM " << delayMs << " ms after the start: " << said(logFrom);
  }

  // And as soon as the first page is asked for: the end comes while they reopen.
  WriteSavedPages(entries);
  logFrom = LogSize();
  const int asked = server_.requestCount("/page1");
  Start({});
  ASSERT_TRUE(WaitUntil([&] { return server_.requestCount("/page1") > asked; }, 120000, 1)) << "no page reopened";
  SendSigtermAndWait();
  EXPECT_EQ(urls(SavedPages()), urls(entries)) << "SIGTERM as the pages reopen: " << said(logFrom);
}

}  // namespace
}  // namespace velm::test
