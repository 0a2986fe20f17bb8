// The crash handler writes the stack even when the crash is a stack
// overflow, which leaves no room on the crashed stack to run it.
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(CrashStack, AStackOverflowWritesTheStack) {
  QProcess crash;
  crash.start(QStringLiteral(STACK_OVERFLOW_PROGRAM), {});
  ASSERT_TRUE(crash.waitForFinished(60000));
  EXPECT_EQ(crash.exitStatus(), QProcess::CrashExit);
  const QByteArray written = crash.readAllStandardError();
  EXPECT_TRUE(written.contains("fatal signal 11; stack:\n")) << written.constData();
  // Frames of the recursion, named or at least given as addresses.
  EXPECT_GE(written.count("[0x"), 10) << written.constData();
}

}  // namespace
