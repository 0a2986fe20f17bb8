// The built program asked to end by the desktop (SIGTERM) while something
// holds it: pop-up windows, the installation wizard, a modal question. Each
// time the process ends within a few seconds, and the pages it saves at exit
// are there afterwards.
#include "app/tests/PreparedHome.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace velm::test {
namespace {

constexpr const char* kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";
// What the desktop allows a program between SIGTERM and SIGKILL, and less.
constexpr int kEndWithinMs = 5000;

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

  void Start(const QStringList& arguments) {
    program_.setProcessEnvironment(ProgramEnvironment(home_, dir_));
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
  // Sends SIGTERM and waits for the end: true when it ended normally in time.
  void EndBySigterm() {
    ASSERT_TRUE(WaitUntil([&] { return CatchesSigterm(); }, 60000, 20)) << "no SIGTERM handler";
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
    ASSERT_TRUE(program_.waitForFinished(kEndWithinMs)) << "still running " << kEndWithinMs << " ms after SIGTERM";
    EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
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
// main loop: the end reaches it there, and the pages of the last run stay.
TEST_F(ProgramEndTest, SigtermInAModalQuestionEndsAndKeepsThePages) {
  const QString entry = QStringLiteral("<url>%1</url><id>4</id><parentid>0</parentid><type>0</type>")
                            .arg(server_.url("/kept"));
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Quillmarsh\\Velmorant\\LastTabs\\%1").arg(userId_), true));
    reg.WriteString("0", entry);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true));
    reg.WriteString("starting", "1");
  }
  Start({});
  EndBySigterm();
  EXPECT_EQ(SavedPages(), QStringList{entry});
}

}  // namespace
}  // namespace velm::test
