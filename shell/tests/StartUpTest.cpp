/*
 * Checks two start-up behaviours: a module list runs in order until the application title reads
 * "terminate", and an exception given to the crash writer lands in the log file of a temporary
 * home. The title outlives a call to CreateModules, so the first test puts it back at its end.
 */
#include "shell/StartUp.h"

#include "platform/core/ProgramFolder.h"
#include "testsupport/TempHome.h"

#include <QFile>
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
  // The entry without a creator is passed over and does not end the run.
  EXPECT_FALSE(velm::CreateModules(modules));
  EXPECT_EQ(created, (QStringList{"first", "stopper"}));

  // The title is still "terminate" from the stopper's run, so not even "first" is created.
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
