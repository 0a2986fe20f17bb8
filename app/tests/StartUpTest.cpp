#include "app/StartUp.h"

#include "shell/Messagehandlerfrm.h"
#include "shell/Splashfrm.h"
#include "store/Utilsu.h"

#include "platform/core/ProgramFolder.h"
#include "testsupport/TempHome.h"

#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(StartUp, TerminateTitleStopsBeforeTheNextModule) {
  QStringList created;
  velm::SetApplicationTitle("Velmorant");
  const QList<velm::StartModule> modules = {
      {"first", [&] { created << "first"; }},
      {"absent", nullptr},
      {"stopper", [&] { created << "stopper"; velm::SetApplicationTitle("terminate"); }},
      {"never", [&] { created << "never"; }},
  };
  EXPECT_FALSE(velm::CreateModules(modules));
  EXPECT_EQ(created, (QStringList{"first", "stopper"}));

  created.clear();
  EXPECT_FALSE(velm::CreateModules(modules));  // the check before the first module
  EXPECT_TRUE(created.isEmpty());

  velm::SetApplicationTitle("Terminate");  // the check is case-sensitive
  EXPECT_TRUE(velm::CreateModules({{"first", [&] { created << "first"; }}}));
  velm::SetApplicationTitle("Velmorant");
}

TEST(StartUp, CrashRecordIsTwoLinesInTheProgramLog) {
  velm::test::TempHome home;
  ASSERT_TRUE(velm::WriteCrashRecord(std::runtime_error("disk gone")));
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(QRegularExpression("^.+: JU Exception:\nstd::runtime_error: disk gone\n$").match(text).hasMatch())
      << text.toStdString();
}

}  // namespace

namespace {

QString StartFlag() { return RegReadString(QString(), "starting"); }

// Answers the start check's question with No and remembers it.
class NoPrompter : public velm::StartCheckPrompter {
 public:
  NoPrompter() { velm::SetStartCheckPrompter(this); }
  ~NoPrompter() override { velm::SetStartCheckPrompter(nullptr); }
  bool AskYesNo(const QString& text) override {
    questions << text;
    return false;
  }
  void ShowMessage(const QString&) override {}
  QStringList questions;
};

TEST(StartSequence, StoppedOrFailedStartLeavesTheFlagAndNoSplash) {
  velm::test::TempHome home;
  NoPrompter prompter;
  velm::SetApplicationTitle("Velmorant");
  bool ran = false;
  EXPECT_EQ(velm::RunStartSequence({{"stopper", [] { velm::SetApplicationTitle("terminate"); }}}, [&] { ran = true; }), 0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(StartFlag(), "1");
  EXPECT_EQ(frmSplash, nullptr);

  velm::SetApplicationTitle("Velmorant");
  EXPECT_EQ(velm::RunStartSequence({{"broken", [] { throw std::runtime_error("no tables"); }}}, [&] { ran = true; }),
            0);
  EXPECT_FALSE(ran);
  EXPECT_EQ(StartFlag(), "1");
  EXPECT_EQ(prompter.questions, QStringList{velm::kLastStartQuestion});  // the start after the stopped one asked
  QFile log(velm::LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains(": JU Exception:\nstd::runtime_error: no tables\n"));
}

TEST(StartSequence, CompleteStartClearsTheFlagAndRuns) {
  velm::test::TempHome home;
  NoPrompter prompter;
  velm::SetApplicationTitle("Velmorant");
  int splashProgress = -1;
  bool ran = false;
  EXPECT_EQ(velm::RunStartSequence({{"module", [&] { splashProgress = frmSplash->Progress->value(); }}},
                                   [&] {
                                     ran = true;
                                     EXPECT_EQ(StartFlag(), "0");
                                   }),
            0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(splashProgress, 0);  // the splash exists while the modules start
  EXPECT_EQ(frmSplash, nullptr);
  EXPECT_EQ(frmJUMessageHandler001, nullptr);  // freed after the run
}

}  // namespace
