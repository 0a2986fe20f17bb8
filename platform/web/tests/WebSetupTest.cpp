// The sandbox decision for a program started as root; the engine's flags
// the program composes.
#include "platform/web/WebSetup.h"

#include <gtest/gtest.h>

namespace {

TEST(SandboxForRoot, SwitchedOffOnlyForRootWhenTheEnvironmentIsSilent) {
  // The value and whether it was set are kept apart, since qgetenv returns an empty array for an
  // unset variable and for an empty one alike. The checks are EXPECTs, which do not leave the
  // test, so the restore at the end runs even after one fails.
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
  // Even "0" counts as a choice: the result tells whether this call set the variable, so root gets
  // false here.
  EXPECT_FALSE(velm::web::SwitchSandboxOffForRoot(true));
  EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), "0");

  if (had)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", before);
  else
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

// The resolver rules end up in one switch, because Chromium keeps only the last of a repeated
// switch. The program's rules come first, then the environment's, then the command line's; the
// switch stands after the environment's other flags and before the command line's. An unquoted
// MAP,x is split at the comma and comes out as "MAP, x".
TEST(ChromiumFlags, TheUsersResolverRulesJoinTheProgramsInsteadOfBeingOverridden) {
  const QStringList own{"MAP velmorant 127.0.0.1:4000"};
  velm::web::WebSetupOptions options;
  struct Row {
    const char* environment;
    QStringList commandLine;
    const char* flags;
  } rows[] = {
      {"", {}, "--host-resolver-rules=\"MAP velmorant 127.0.0.1:4000\""},
      {"--disable-gpu", {}, "--disable-gpu --host-resolver-rules=\"MAP velmorant 127.0.0.1:4000\""},
      {"--host-resolver-rules=\"MAP a.test 127.0.0.1, MAP b.test 127.0.0.2\" --disable-gpu", {},
       "--disable-gpu --host-resolver-rules=\"MAP velmorant 127.0.0.1:4000, MAP a.test 127.0.0.1, MAP b.test 127.0.0.2\""},
      {"--host-resolver-rules='MAP a.test 127.0.0.1' --host-resolver-rules=MAP,x", {},
       "--host-resolver-rules=\"MAP velmorant 127.0.0.1:4000, MAP a.test 127.0.0.1, MAP, x\""},
      {"--disable-gpu", {"Velmorant", "--webEngineArgs", "--host-resolver-rules=MAP c.test 127.0.0.3", "--lang=de"},
       "--disable-gpu --host-resolver-rules=\"MAP velmorant 127.0.0.1:4000, MAP c.test 127.0.0.3\" --lang=de"},
  };
  for (const Row& r : rows) {
    options.commandLine = r.commandLine;
    EXPECT_EQ(velm::web::ChromiumFlags(r.environment, own, options), r.flags) << r.environment;
  }
  // The options' extra rules (the tests' "everything else nowhere") come last.
  options.commandLine.clear();
  // Chromium takes the first MAP rule that fits a host, so a catch-all placed ahead would hide the
  // named ones.
  options.extraResolverRules << velm::web::kOfflineResolverRules;
  EXPECT_EQ(velm::web::ChromiumFlags("--host-resolver-rules=\"MAP a.test 127.0.0.1\"", own, options),
            "--host-resolver-rules=\"MAP velmorant 127.0.0.1:4000, MAP a.test 127.0.0.1, MAP * ~NOTFOUND, "
            "EXCLUDE 127.0.0.1\"");
}

}  // namespace
