// The built program started in conditions it cannot start in: each ends with
// the failure's exit code and a message naming the cause and the file, on the
// error output and in the program log.
#include "platform/core/StartFailure.h"
#include "platform/registry/Registry.h"
#include "testsupport/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// VELM_BIN_DIR wins when it is set and not empty. Otherwise the program is looked for in the bin
// folder beside the test's own, so tests in /b/tests give /b/bin/Velmorant.
QString ProgramPath() {
  QString bin = qEnvironmentVariable("VELM_BIN_DIR");
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath() + "/../bin";
  return QDir(bin).absoluteFilePath("Velmorant");
}

// An exitCode of -1 means there was no normal exit: the program did not start, was killed after
// the wait, or crashed. The texts stay empty in the first two cases.
struct Outcome {
  int exitCode = -1;
  QString errorOutput;
  QString log;
};

class StartFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(ProgramPath())) << ProgramPath().toStdString();
    QDir(dir_.path()).mkpath("runtime");
    ::chmod(QFile::encodeName(dir_.path() + "/runtime").constData(), 0700);
    // Starts again from the system environment, so a further SetUp call drops whatever an earlier
    // case inserted or removed.
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("VELMORANT_HOME", home_.programFolder());
    env_.insert("XDG_CONFIG_HOME", home_.configFolder());
    env_.insert("XDG_RUNTIME_DIR", dir_.path() + "/runtime");
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env_.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  }
  Outcome Run() {
    QProcess p;
    p.setProcessEnvironment(env_);
    p.start(ProgramPath(), {});
    Outcome out;
    if (!p.waitForStarted(30000)) return out;
    // A start that hangs is killed after 90 seconds. The second wait lets the killed process end
    // before QProcess is destroyed.
    if (!p.waitForFinished(90000)) {
      p.kill();
      p.waitForFinished();
      return out;
    }
    // QProcess gives a meaningful exitCode only after a normal exit.
    out.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    out.errorOutput = QString::fromUtf8(p.readAllStandardError());
    QFile log(logFile_.isEmpty() ? home_.programFolder() + "/Velmorant.log" : logFile_);
    // A log that cannot be opened leaves the text empty, so the caller's check for the cause
    // fails.
    if (log.open(QIODevice::ReadOnly)) out.log = QString::fromUtf8(log.readAll());
    return out;
  }

  velm::test::TempHome home_;
  QTemporaryDir dir_;
  QProcessEnvironment env_;
  // While empty, Run reads the log in home_; a test that moves VELMORANT_HOME must set this too.
  QString logFile_;
};

TEST_F(StartFailureTest, EachFailureNamesItsCauseAndFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    QString cause, file;
  };
  // Another local user's folder in the place of ours: open to others.
  const QString tmp = dir_.path() + "/tmp";
  // The name ends in the numeric user id: for uid 1000 it is velmorant-1000 under tmp.
  const QString socketFolder = tmp + "/velmorant-" + QString::number(::getuid());
  const QString missingHelper = dir_.path() + "/nowhere/QtWebEngineProcess";
  const std::vector<Case> cases = {
      {"socket folder not private",
       [&] {
         // Without a runtime folder (Qt would make a missing one) the socket goes under TMPDIR.
         env_.remove("XDG_RUNTIME_DIR");
         env_.insert("TMPDIR", tmp);
         // Creates tmp as well. The mode is set separately because mkpath's result depends on the
         // umask.
         ASSERT_TRUE(QDir().mkpath(socketFolder));
         ::chmod(QFile::encodeName(socketFolder).constData(), 0777);
       },
       "The single-instance socket cannot be created: no private folder for the instance socket", socketFolder},
      {"web engine helper missing",
       [&] { env_.insert("QTWEBENGINEPROCESS_PATH", missingHelper); },
       "The web engine cannot start: its helper program is missing", missingHelper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velm::test::TempHome caseHome;
    // The order matters: SetUp resets env_ and points it at home_, the next lines redirect it to
    // this case's fresh home, and arrange makes its changes last. Without the reset, the second
    // case would still lack XDG_RUNTIME_DIR and keep the first one's TMPDIR.
    SetUp();
    env_.insert("VELMORANT_HOME", caseHome.programFolder());
    env_.insert("XDG_CONFIG_HOME", caseHome.configFolder());
    logFile_ = caseHome.programFolder() + "/Velmorant.log";
    c.arrange();
    const Outcome out = Run();
    EXPECT_EQ(out.exitCode, velm::kStartFailedExitCode) << out.errorOutput.toStdString();
    EXPECT_TRUE(out.errorOutput.contains(c.cause)) << out.errorOutput.toStdString();
    EXPECT_TRUE(out.errorOutput.contains("File: " + c.file)) << out.errorOutput.toStdString();
    EXPECT_TRUE(out.log.contains(c.cause)) << out.log.toStdString();
  }
}

// The settings store held by a second process past the busy time-out.
TEST_F(StartFailureTest, LockedSettingsStoreEndsTheStart) {
  const QString store = home_.configFolder() + "/Quillmarsh/registry.sqlite";
  {
    // Creates the store with a key in it, in a scope of its own so that this object is gone before
    // the lock is taken.
    TRegistry reg(store);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant", true));
    reg.WriteString("starting", "0");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(store).constData(), &db), SQLITE_OK);
  // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first access. This
  // test process holds it for the whole of Run.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Outcome out = Run();
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(out.exitCode, velm::kStartFailedExitCode) << out.errorOutput.toStdString();
  EXPECT_TRUE(out.errorOutput.contains("The settings store cannot be used: Registry store " + store))
      << out.errorOutput.toStdString();
  EXPECT_TRUE(out.errorOutput.contains("File: " + store)) << out.errorOutput.toStdString();
  EXPECT_TRUE(out.log.contains("The start failed: The settings store cannot be used")) << out.log.toStdString();
}

}  // namespace
