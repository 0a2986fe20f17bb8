// The sandbox decision for a program started as root.
#include "platform/web/WebSetup.h"

#include <gtest/gtest.h>

namespace {

TEST(SandboxForRoot, SwitchedOffOnlyForRootWhenTheEnvironmentIsSilent) {
  const QByteArray before = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
  const bool had = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");

  qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  EXPECT_FALSE(velm::web::SwitchSandboxOffForRoot(false));
  EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"));

  EXPECT_TRUE(velm::web::SwitchSandboxOffForRoot(true));
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "1");
  EXPECT_TRUE(velm::web::SandboxSwitchedOff());

  // A choice already made in the environment stands.
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "0");
  EXPECT_FALSE(velm::web::SwitchSandboxOffForRoot(true));
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "0");

  if (had)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", before);
  else
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

}  // namespace
