/*
 * Tests the registry helpers, the check for an unfinished start, the message handler hooks and
 * RegisteredDomain. RegistryHelpers gives a test its own home folder and points the global
 * dmKestrova at a local module, from which writes take the active profile. StartFlag adds a shell
 * script that plays the checker. A test then sets the starting flag, installs a prompter and a
 * runner, calls CheckLastStart and looks at what was asked, run and shown. Both are installed as
 * pointers to locals, so TearDown must take them out again.
 */
#include "store/Utilsu.h"

#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "testsupport/TempHome.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace {

// The read and write helpers take a section such as "\\State" that is appended to this path, while
// TRegistry and RegDeleteKeyTree get the full path.
const QString kBase = "Software\\Quillmarsh\\Velmorant";

// The value as stored, or nothing when the key or the value is missing.
std::optional<QString> Stored(const QString& key, const QString& name) {
  TRegistry reg;
  // Opening with false keeps this look-up from creating the key it checks.
  if (!reg.OpenKey(key, false) || !reg.ValueExists(name)) return std::nullopt;
  return reg.ReadString(name);
}

class RegistryHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    InitGlobals();
    dmKestrova = &dm_;
  }
  void TearDown() override {
    // Cleared while dm_ still exists, since the members are destroyed after TearDown.
    dmKestrova = nullptr;
    FreeHelpTopicMap();
  }
  // Declared before dm_, so the temporary home is in place before the module is built and outlives
  // it.
  velm::test::TempHome home_;
  TdmKestrova dm_;
};

TEST_F(RegistryHelpers, WritesToSettingsFollowTheActiveProfile) {
  const struct {
    const char* profile;
    const char* section;
    QString key;  // where the write lands
  } kCases[] = {
      {"0123456789", "\\Settings", kBase + "\\Settings\\Profiles\\0123456789"},
      {"0123456789", "\\Settings\\Search Expressions", kBase + "\\Settings\\Search Expressions"},
      {"0123456789", "\\State", kBase + "\\State"},
      {"0123456789", "\\settings", kBase + "\\Settings"},  // exact, case-sensitive match only
      {"0123456789", "", kBase},
      {"", "\\Settings", kBase + "\\Settings"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    dm_.SettingsProfile = c.profile;
    // A new name per row, v0 to v5, keeps an earlier write from satisfying a later check; two rows
    // land in the same Settings key.
    const QString name = QString("v%1").arg(n++);
    RegWriteBool(c.section, name, true);
    EXPECT_EQ(Stored(c.key, name), "1") << c.section << " with profile " << c.profile;
  }
  // Reads are never redirected.
  dm_.SettingsProfile = "0123456789";
  // Goes to the profile key because of the redirect, so the read from plain Settings below finds
  // nothing. To read such a value back, the profile path has to be spelled out.
  RegWriteString("\\Settings", "popups_block", "0");
  EXPECT_EQ(RegReadString("\\Settings", "popups_block"), "");
  RegWriteString("\\Settings\\Profiles\\0123456789", "popups_block", "1");
  EXPECT_TRUE(RegReadBool("\\Settings\\Profiles\\0123456789", "popups_block"));
  EXPECT_EQ(Stored(kBase + "\\Settings", "popups_block"), std::nullopt);
}

TEST_F(RegistryHelpers, ReadsAndBools) {
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(kBase + "\\Layout"));
  EXPECT_EQ(RegReadString("\\Layout", "missing"), "");
  EXPECT_TRUE(reg.KeyExists(kBase + "\\Layout"));  // the read creates the key

  // Only the exact text "1" is true; "01" is not parsed as a number.
  const struct {
    const char* stored;
    bool value;
  } kBools[] = {{"1", true}, {"0", false}, {"", false}, {"yes", false}, {"01", false}};
  for (const auto& b : kBools) {
    RegWriteString("\\State", "flag", b.stored);
    EXPECT_EQ(RegReadBool("\\State", "flag"), b.value) << b.stored;
  }
  RegWriteBool("\\State", "flag", false);
  EXPECT_EQ(RegReadString("\\State", "flag"), "0");

  ASSERT_TRUE(reg.OpenKey(kBase + "\\State", true));
  reg.WriteInteger("count", 3);
  EXPECT_THROW(RegReadString("\\State", "count"), ERegistryException);  // another type reaches the caller
}

TEST_F(RegistryHelpers, DeleteKeyTree) {
  const QString profiles = kBase + "\\Settings\\Profiles";
  RegWriteString("\\Settings\\Profiles\\111", "", "First");
  RegWriteString("\\Settings\\Profiles\\111\\Toolbar\\2.067", "x", "1");
  RegWriteString("\\Settings\\Profiles\\222", "", "Second");
  RegWriteString("", "starting", "0");

  RegDeleteKeyTree(profiles + "\\111");
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(profiles + "\\111"));
  EXPECT_FALSE(reg.KeyExists(profiles + "\\111\\Toolbar"));
  EXPECT_EQ(Stored(profiles + "\\222", ""), "Second");

  RegDeleteKeyTree(profiles + "\\999");  // missing: nothing happens
  RegDeleteKeyTree("");                  // never the whole user root
  RegDeleteKeyTree("\\\\");
  EXPECT_EQ(Stored(kBase, "starting"), "0");
  EXPECT_TRUE(reg.KeyExists(profiles + "\\222"));
}

// Answers the question as told and records what was shown.
class ScriptedPrompter : public velm::StartCheckPrompter {
 public:
  explicit ScriptedPrompter(bool yes) : yes_(yes) {}
  bool AskYesNo(const QString& text) override {
    questions << text;
    return yes_;
  }
  void ShowMessage(const QString& text) override { messages << text; }
  QStringList questions, messages;

 private:
  bool yes_;
};

// Runs a stand-in program in place of the checker, through the real runner.
class StandInRunner : public velm::ProcessRunner {
 public:
  explicit StandInRunner(QString program) : program_(std::move(program)) {}
  // Notes what was asked for, then starts program_ instead with the same arguments, so waiting,
  // exit codes and start errors are those of the real runner.
  velm::ProcessEnd RunAndWait(const QString& program, const QStringList& arguments) override {
    requested = program;
    requestedArgs = arguments;
    return velm::DefaultProcessRunner().RunAndWait(program_, arguments);
  }
  QString requested;
  QStringList requestedArgs;

 private:
  QString program_;
};

class StartFlag : public RegistryHelpers {
 protected:
  void SetUp() override {
    RegistryHelpers::SetUp();
    ASSERT_TRUE(dir_.isValid());
    checker_ = dir_.filePath("checker.sh");
    // Must match the name in the script, which writes its arguments to ran.txt beside itself.
    marker_ = dir_.filePath("ran.txt");
    QFile f(checker_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Sleeps first: the marker exists on return only if the caller waited.
    f.write("#!/bin/sh\nsleep 0.5\necho \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n");
    f.close();
    // Without the execute bit the start fails with EACCES, as the plain.txt case further down
    // shows.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    velm::SetStartCheckPrompter(nullptr);
    velm::SetProcessRunner(nullptr);
    RegistryHelpers::TearDown();
  }
  QTemporaryDir dir_;
  QString checker_, marker_;
};

TEST_F(StartFlag, UnfinishedStartOffersTheChecker) {
  // The nullptr row has to come before the others: nothing removes the flag once a row has written
  // it.
  const struct {
    const char* flag;  // nullptr: never written
    bool answerYes;
    bool expectAsked;
    bool expectRun;
  } kCases[] = {
      {nullptr, true, false, false},
      {"0", true, false, false},
      {"1", false, true, false},
      {"1", true, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.flag ? c.flag : "missing") + (c.answerYes ? " yes" : " no"));
    QFile::remove(marker_);
    if (c.flag) RegWriteString("", "starting", c.flag);
    ScriptedPrompter prompter(c.answerYes);
    StandInRunner runner(checker_);
    velm::SetStartCheckPrompter(&prompter);
    velm::SetProcessRunner(&runner);

    // The result tells whether the question was asked, not whether the checker ran: with "1" and
    // the answer no it is still true.
    EXPECT_EQ(CheckLastStart(), c.expectAsked);
    EXPECT_EQ(prompter.questions.size(), c.expectAsked ? 1 : 0);
    if (c.expectAsked) {
      EXPECT_EQ(prompter.questions.first(),
                "It looks like Velmorant's last start was not successfull. Do you want to run the diagnostic tool?");
    }
    EXPECT_EQ(QFile::exists(marker_), c.expectRun);
    if (c.expectRun) {
      EXPECT_EQ(runner.requested, velm::CheckerProgramPath());
      EXPECT_TRUE(runner.requested.endsWith("/CheckVelm"));
      EXPECT_EQ(runner.requestedArgs, QStringList{"-auto"});
      QFile m(marker_);
      ASSERT_TRUE(m.open(QIODevice::ReadOnly));
      EXPECT_EQ(m.readAll().trimmed(), "-auto");
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
  }
}

TEST_F(StartFlag, MarkStartingAndStartedDriveTheQuestion) {
  ScriptedPrompter prompter(false);
  velm::SetStartCheckPrompter(&prompter);
  EXPECT_FALSE(CheckLastStart());
  MarkStarting();
  EXPECT_EQ(RegReadString("", "starting"), "1");
  // A start that stops early (cancelled log-in) leaves the flag: the next start asks.
  EXPECT_TRUE(CheckLastStart());
  MarkStarted();
  EXPECT_EQ(RegReadString("", "starting"), "0");
  EXPECT_FALSE(CheckLastStart());
  // One question from three calls: just the one made between MarkStarting and MarkStarted asked.
  EXPECT_EQ(prompter.questions.size(), 1);

  // A flag of another type does not stop the start.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kBase, true));
  reg.WriteInteger("starting", 1);
  // A DWORD 1 does not count as the text "1", and no exception gets out to the caller.
  EXPECT_FALSE(CheckLastStart());
}

TEST_F(StartFlag, CheckerThatCannotStartShowsTheErrorNumber) {
  const QString notExecutable = dir_.filePath("plain.txt");
  // Creates an empty file without execute permission, which gives EACCES; the other path does not
  // exist and gives ENOENT.
  QFile(notExecutable).open(QIODevice::WriteOnly);
  const struct {
    QString program;
    int error;
  } kCases[] = {{dir_.filePath("missing"), ENOENT}, {notExecutable, EACCES}};
  // Set once for both rows: CheckLastStart leaves the flag as it is, so the second call asks
  // again.
  RegWriteString("", "starting", "1");
  for (const auto& c : kCases) {
    ScriptedPrompter prompter(true);
    StandInRunner runner(c.program);
    velm::SetStartCheckPrompter(&prompter);
    velm::SetProcessRunner(&runner);
    EXPECT_TRUE(CheckLastStart());
    EXPECT_EQ(prompter.messages, QStringList{"Can't launch application. " + QString::number(c.error)})
        << c.program.toStdString();
  }
}

// The checker run from the question says how it ended when it did not finish
// its repair; a finished one lets the start go on without a word.
TEST_F(StartFlag, CheckerThatDidNotFinishIsSaid) {
  // How the script ends picks the message. With kill -TERM $$ the shell ends itself, so the runner
  // sees signal 15 and not an exit code. Codes 1 and 2 have texts of their own, while 64 is
  // reported by number.
  const struct {
    const char* script;
    QString said;  // empty: nothing
  } kCases[] = {
      {"exit 0", ""},
      {"exit 1",
       "CheckVelm finished with critical errors: a table it could not repair was left as it was (its window named "
       "it, and its error log lists it). Velmorant cannot use the data folder until that table is mended."},
      {"exit 2",
       "CheckVelm was ended before it finished: the tables are not repaired yet. Run it again (answer Yes when "
       "Velmorant offers it, or run CheckVelm -auto): it takes up a repair it did not finish."},
      {"kill -TERM $$",
       "CheckVelm was ended before it finished (signal 15): the tables are not repaired yet. Run it again (answer "
       "Yes when Velmorant offers it, or run CheckVelm -auto): it takes up a repair it did not finish."},
      {"exit 64", "CheckVelm ended with the code 64 before it checked the tables."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    // Truncating keeps the file and so the execute permission given in SetUp.
    QFile f(checker_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
    f.close();
    RegWriteString("", "starting", "1");
    ScriptedPrompter prompter(true);
    StandInRunner runner(checker_);
    velm::SetStartCheckPrompter(&prompter);
    velm::SetProcessRunner(&runner);
    EXPECT_TRUE(CheckLastStart());
    EXPECT_EQ(prompter.messages, c.said.isEmpty() ? QStringList() : QStringList{c.said});
  }
}

// While the checker runs, the program's windows keep painting (its event
// loop turns) and the pointer is busy: the stand-in ends only once the loop
// has turned, or fails after its own deadline.
TEST_F(StartFlag, TheWindowsPaintAndThePointerIsBusyWhileTheCheckerRuns) {
  const QString go = dir_.filePath("go");
  QFile f(checker_);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Looks for the go file, sleeping 0.01 s between tries, and gives up with exit 3 after 3000 of
  // them, 30 s or a little more. If the loop never turns, the test therefore fails on turned
  // instead of hanging.
  f.write(QString("#!/bin/sh\nn=0\nwhile [ ! -e '%1' ]; do\n  n=$((n+1)); [ $n -gt 3000 ] && exit 3\n  sleep 0.01\n"
                  "done\nexit 0\n")
              .arg(go)
              .toUtf8());
  f.close();
  RegWriteString("", "starting", "1");
  ScriptedPrompter prompter(true);
  StandInRunner runner(checker_);
  velm::SetStartCheckPrompter(&prompter);
  velm::SetProcessRunner(&runner);
  bool turned = false;
  Qt::CursorShape pointer = Qt::ArrowCursor;
  // A zero timer fires only from a running event loop, and this thread is inside CheckLastStart
  // until it returns. The callback therefore proves the loop turned during the wait, reads the
  // pointer while it is still overridden, and creates the go file that lets the script end.
  QTimer::singleShot(0, [&] {
    turned = true;
    if (const QCursor* c = QGuiApplication::overrideCursor()) pointer = c->shape();
    QFile(go).open(QIODevice::WriteOnly);
  });
  EXPECT_TRUE(CheckLastStart());
  EXPECT_TRUE(turned);
  EXPECT_EQ(pointer, Qt::WaitCursor);
  EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("\n").toStdString();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// At namespace scope because the hook lambdas capture nothing.
int g_created = 0, g_freed = 0;

TEST_F(StartFlag, MessageHandlerHooks) {
  // CheckLastStart calls the first hook and FreeMessageHandler the second. The counters are
  // compared at the end, so a 1 also shows that the throwing hooks really replaced these.
  velm::SetMessageHandlerHooks([] { ++g_created; }, [] { ++g_freed; });
  CheckLastStart();
  FreeMessageHandler();
  velm::SetMessageHandlerHooks([] { throw std::runtime_error("no window"); },
                               [] { throw std::runtime_error("gone"); });
  EXPECT_FALSE(CheckLastStart());  // a failing form creation is ignored
  FreeMessageHandler();
  // Removes the throwing hooks so that later tests do not meet them.
  velm::SetMessageHandlerHooks(nullptr, nullptr);
  EXPECT_EQ(g_created, 1);
  EXPECT_EQ(g_freed, 1);
}

TEST(Utilsu, RegisteredDomain) {
  const struct {
    const char* url;
    const char* domain;
  } kCases[] = {
      {"http://www.news.example.com/a/b.html", "example.com"},
      {"www.example.com/path", "example.com"},  // no scheme: read from the start
      {"http://localhost/x", "localhost"},       // no dot
      {"http://example.com", "example.com"},     // one dot
      {"http://www.bbc.co.uk/news", "co.uk"},    // two labels only, by design
      {"http://user@www.Example.COM:8080/", "Example.COM:8080"},
      {"ftp://a.b.c/d://e.f.g", "b.c"},  // the first "://" counts
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(RegisteredDomain(c.url), c.domain) << c.url;
  // Only the first 100 characters after the scheme are looked at.
  const QString longHost = "http://" + QString(98, 'a') + ".b.c.d";
  EXPECT_EQ(RegisteredDomain(longHost), QString(98, 'a') + ".b");
}

}  // namespace
