#include <gtest/gtest.h>

#include "store/tests/DataModuleSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include "platform/ads/PreparedTables.h"
#include "platform/core/StartFailure.h"
#include "testsupport/DesktopTitle.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WaitUntil.h"
#include "store/Utilsu.h"

namespace velm::test {
namespace {

TEST(DataModuleStart, MissingDataFolderEndsTheStartWithAMessageAndALogLine) {
  TempHome home;
  RecordingDialogs dialogs;
  SetApplicationTitle("Velmorant");
  {
    TdmKestrova dm;
    dmKestrova = &dm;
    dm.Dialogs = &dialogs;
    dm.DataModuleCreate();
    EXPECT_EQ(ApplicationTitle(), "terminate");
    EXPECT_TRUE(dm.IsShutDown());
    EXPECT_EQ(dm.tblEvent, nullptr);
    EXPECT_EQ(dm.AdsConnection1, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Error in connection with server!\n\n"));
    // A new install: the message says how the tables are made.
    EXPECT_TRUE(dialogs.messages[0].endsWith("Data folder: " + home.dataFolder() +
                                             "\n\nThe tables are made by the checker. Run\n    VELMORANT_HOME=" +
                                             home.programFolder() + " " + CheckerProgramPath() +
                                             " -prepare\n(./run.sh in the source folder does it before it starts the "
                                             "program), then start Velmorant again."))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(FirstStartFailure().cause.contains(" -prepare\n")) << FirstStartFailure().cause.toStdString();
    EXPECT_TRUE(StartFailed());
    ClearStartFailure();
    dm.WriteEvent(eiEnd, QString());  // no event table any more: nothing happens
  }
  QFile log(LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains("TdmKestrova::DataModuleCreate Exception:\nEADSDatabaseError: ")) << text.toStdString();
  EXPECT_FALSE(QDir(home.dataFolder()).exists());  // nothing made up in its place
  SetApplicationTitle("Velmorant");
}

TEST_F(DataModuleTest, StartOpensTablesForNobodyAndTheRunEndsWithEvent102) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_NE(ApplicationTitle(), "terminate") << dialogs.messages.join('|').toStdString();
  EXPECT_TRUE(m.LoggedIn);
  EXPECT_EQ(m.HistoryDomainDepth, 3);
  EXPECT_EQ(m.ProductTitle, "Velmorant");
  EXPECT_TRUE(m.qUsers->Active());
  EXPECT_TRUE(m.tblTip->Active());
  EXPECT_FALSE(m.aLogin->isVisible());
  EXPECT_FALSE(m.aLogout->isVisible());
  EXPECT_EQ(m.sSettings->toolTip(), "Velmorant settings");
  EXPECT_FALSE(ReadRegistry("\\Software\\Quillmarsh\\Velmorant", "path").isEmpty());
  EXPECT_EQ(m.tblLoginLinks->MasterSource(), m.dsLinks);
  EXPECT_EQ(m.tblLinkDetail->IndexName(), "ELEMENT_ID");
  dm.reset();
  EXPECT_EQ(Events(), (std::vector<int>{eiStart, eiLoginOk, eiEnd}));
}

TEST_F(DataModuleTest, DamagedTableEndsTheStartAndIsLeftAsItWas) {
  const QString path = home.dataFolder() + "/HISTORY.ADT";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  const QByteArray junk = QByteArray("not a table ").repeated(400);
  file.write(junk);
  file.close();
  TdmKestrova& m = Start();
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_TRUE(m.IsShutDown());
  // The message says which table and why, as the log does.
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith("Error in connection with server!\n\n"));
  EXPECT_TRUE(dialogs.messages[0].contains("HISTORY.ADT")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(StartFailed());
  ClearStartFailure();
  EXPECT_TRUE(Log().contains("HISTORY.ADT")) << Log().toStdString();
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), junk);
}

// A table that is not there (a data folder left half made): the message says
// how the tables are made; a damaged one is no such case.
TEST_F(DataModuleTest, MissingTableSaysHowTheTablesAreMade) {
  ASSERT_TRUE(QFile::remove(home.dataFolder() + "/HISTORY.ADT"));
  Start();
  EXPECT_EQ(ApplicationTitle(), "terminate");
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].contains("/history not found\n")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].contains("\n\nThe tables are made by the checker. Run\n    ")) << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].contains(CheckerProgramPath() + " -prepare\n"));
  ClearStartFailure();
  EXPECT_TRUE(velm::MissingTablesStep(std::runtime_error("damaged"), home.dataFolder()).isEmpty());
}

// Stands in for the checker: records what it was asked to run.
class RecordingRunner : public ProcessRunner {
 public:
  ProcessEnd RunAndWait(const QString& program, const QStringList& arguments) override {
    runs << program + " " + arguments.join(' ');
    return ProcessEnd{0, 0, 0};
  }
  QStringList runs;
};

// A table whose middle no longer reads: the start names the table and offers
// the diagnostic tool, which runs once the start has closed the tables.
TEST_F(DataModuleTest, DamagedTableIsNamedAndTheCheckerOffered) {
  const int id = AddUser("ann", "secret");
  WithTable("history", [&](TAdsTable& t) {
    for (int i = 0; i < 1500; ++i) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(id);
      t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i) + QString(150, 'p'));
      t.Post();
    }
  });
  const QString path = home.dataFolder() + "/HISTORY.ADT";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(f.size() / 2));
    f.write(QByteArray(8192, '\x5a'));
  }
  const QByteArray damaged = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  RecordingRunner runner;
  SetProcessRunner(&runner);
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  SetProcessRunner(nullptr);
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_TRUE(m.IsShutDown());
  ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('|').toStdString();
  EXPECT_TRUE(dialogs.messages[0].startsWith("Error in connection with server!\n\nThe table HISTORY.ADT is damaged ("))
      << dialogs.messages[0].toStdString();
  EXPECT_TRUE(dialogs.messages[0].endsWith(kDamagedTableQuestion));
  EXPECT_EQ(runner.runs, QStringList{CheckerProgramPath() + " -auto"});
  EXPECT_EQ(dialogs.messages[1], "CheckVelm finished the repair. Start Velmorant again to use the repaired tables.");
  EXPECT_EQ(FirstStartFailure().file, path);
  ClearStartFailure();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), damaged);  // the start itself changes nothing
}

// The program's own message boxes, each answered Yes (or OK) as it shows,
// with the title the desktop gives it.
class AnsweredMessageBoxes : public SettingsDialogs {
 public:
  QStringList titles;
  bool ConfirmYesNo(QWidget* owner, const QString& text) override {
    AnswerWhenShown();
    return SettingsDialogs::ConfirmYesNo(owner, text);
  }
  void ShowMessage(QWidget* owner, const QString& text) override {
    AnswerWhenShown();
    SettingsDialogs::ShowMessage(owner, text);
  }

 private:
  void AnswerWhenShown() {
    auto* poll = new QTimer;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, [this, poll, waited] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box && waited.elapsed() < kWaitLimitMs) return;
      poll->stop();
      poll->deleteLater();
      if (!box) return;
      titles << DesktopTitle(box->windowTitle());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      (yes ? yes : box->button(QMessageBox::Ok))->click();
    });
    poll->start(5);
  }
};

// The start's questions come after it marked itself stopped: the mark stays
// out of their titles, which name the program no more than once.
TEST_F(DataModuleTest, TheQuestionsOfAStoppedStartCarryNoStopMarkInTheirTitles) {
  AddUser("ann", "secret");
  const QString path = home.dataFolder() + "/HISTORY.ADT";
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkpath(path + "/inside"));
  AnsweredMessageBoxes boxes;
  RecordingRunner runner;
  SetProcessRunner(&runner);
  login.attempts = {{"ann", "secret"}};
  MakeModule().Dialogs = &boxes;
  dm->DataModuleCreate();
  SetProcessRunner(nullptr);
  ClearStartFailure();
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_EQ(runner.runs.size(), 1);
  // The checker's offer, then the message that it finished.
  EXPECT_EQ(boxes.titles, QStringList({"Confirm", "Velmorant"}));
}

// Runs the checker as a program, in place of its window started with
// "-auto": the same run without the questions of the window.
class CheckerRunner : public ProcessRunner {
 public:
  ProcessEnd RunAndWait(const QString& program, const QStringList& arguments) override {
    runs << program + " " + arguments.join(' ');
    return DefaultProcessRunner().RunAndWait(QStringLiteral(CHECKER_PROGRAM), {QStringLiteral("-prepare")});
  }
  QStringList runs;
};

// Runs a program that ends as the checker does when it is killed.
class KilledRunner : public ProcessRunner {
 public:
  ProcessEnd RunAndWait(const QString&, const QStringList&) override {
    return DefaultProcessRunner().RunAndWait(QStringLiteral("/bin/sh"),
                                             {QStringLiteral("-c"), QStringLiteral("kill -TERM $$")});
  }
};

// Damage that used to end the start without the offer: a damaged users table
// (read by a query, not a table), a table cut to half its size and a folder in
// place of a table. Each is named, the checker is offered and run (the
// question answered Yes), and the next start logs in.
TEST_F(DataModuleTest, DamagedTablesOfEveryKindAreOfferedAndMendedAtStart) {
  struct Case {
    const char* name;
    QString file;
    std::function<void(const QString& path)> spoil;
    QString named;
  };
  const std::vector<Case> cases = {
      {"a damaged page in the users table", "users.ADT",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.seek(f.size() / 2));
         f.write(QByteArray(8192, '\x5a'));
       },
       "The table users.ADT is damaged ("},
      {"the users table cut to half its size", "users.ADT",
       [](const QString& path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); },
       "The table users.ADT is damaged ("},
      {"a folder in place of a table", "HISTORY.ADT",
       [](const QString& path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(QDir().mkpath(path + "/inside"));
       },
       "The table HISTORY.ADT is not a table file: a folder or other entry has its name ("},
      {"a repair of the users table ended before its new table was in place", "users.ADT",
       [](const QString& path) {
         QFile f(path);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         ASSERT_TRUE(f.seek(f.size() / 2));
         f.write(QByteArray(8192, '\x5a'));
         f.close();
         // Where the checker leaves it: the damaged file aside, named by its mark.
         const QString data = QFileInfo(path).path();
         ASSERT_TRUE(QFile::rename(path, path + ".damaged-20260101-000000"));
         ASSERT_TRUE(QDir().mkpath(data + "/.salvage"));
         QFile mark(data + "/.salvage/users.ADT.from");
         ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
         mark.write("users.ADT.damaged-20260101-000000");
       },
       "The table users.ADT is missing: CheckVelm was ended while it repaired it, and keeps the damaged file until "
       "it finishes ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir(home.dataFolder()).removeRecursively());
    ASSERT_TRUE(CopyCheckedFolder(home.dataFolder()));
    SetAdmin(3, 30.0 / 1440, false);
    dialogs.messages.clear();
    AddUser("ann", "secret");
    WithTable("users", [&](TAdsTable& t) {
      for (int i = 0; i < 1500; ++i) {
        t.Append();
        t.FieldByName("USERNAME")->SetAsString(QString("user%1").arg(i));
        t.FieldByName("EMAIL")->SetAsString(QString("user%1@example.com").arg(i));
        t.FieldByName("TITLE")->SetAsString(QString(30, 't'));
        t.Post();
      }
    });
    const QString path = home.dataFolder() + "/" + c.file;
    c.spoil(path);
    ASSERT_FALSE(HasFatalFailure());

    CheckerRunner runner;
    SetProcessRunner(&runner);
    login.attempts = {{"ann", "secret"}};
    TdmKestrova& m = Start();
    SetProcessRunner(nullptr);
    EXPECT_EQ(ApplicationTitle(), "terminate");
    EXPECT_TRUE(m.IsShutDown());
    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages[0].startsWith("Error in connection with server!\n\n" + c.named))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].endsWith(kDamagedTableQuestion));
    EXPECT_EQ(runner.runs, QStringList{CheckerProgramPath() + " -auto"});
    EXPECT_EQ(dialogs.messages[1], "CheckVelm finished the repair. Start Velmorant again to use the repaired tables.");
    EXPECT_EQ(QDir(home.dataFolder()).entryList({c.file + ".damaged-*"}, QDir::AllEntries).size(), 1);
    EXPECT_EQ(FirstStartFailure().file, path);
    ClearStartFailure();
    dm.reset();
    SetApplicationTitle("Velmorant");

    dialogs.messages.clear();
    login.attempts = {{"ann", "secret"}};
    TdmKestrova& again = Start();
    EXPECT_TRUE(again.LoggedIn) << dialogs.messages.join('|').toStdString();
    EXPECT_NE(ApplicationTitle(), "terminate");
    dm.reset();
  }
}

// Records the start check's question instead of asking it.
class RecordingPrompter : public StartCheckPrompter {
 public:
  bool AskYesNo(const QString& text) override {
    questions << text;
    return false;
  }
  void ShowMessage(const QString& text) override { questions << text; }
  QStringList questions;
};

// A start that ended in the checker's offer and a finished repair is not a
// failed start: the next start asks nothing about it. A checker ended before
// it finished is said so, and the next start asks.
TEST_F(DataModuleTest, StartEndedInAFinishedRepairIsNotAskedAboutAgain) {
  const int id = AddUser("ann", "secret");
  WithTable("history", [&](TAdsTable& t) {
    for (int i = 0; i < 1500; ++i) {
      t.Append();
      t.FieldByName("USER_ID")->SetAsInteger(id);
      t.FieldByName("URL")->SetAsString(QString("http://site%1.example/").arg(i) + QString(150, 'p'));
      t.Post();
    }
  });
  const QString path = home.dataFolder() + "/HISTORY.ADT";
  const QString kept = home.root() + "/HISTORY.ADT.found";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(f.size() / 2));
    f.write(QByteArray(8192, '\x5a'));
  }
  ASSERT_TRUE(QFile::copy(path, kept));
  CheckerRunner checker;
  KilledRunner killed;
  const struct {
    const char* name;
    ProcessRunner* runner;
    QString said;
    bool askedNext;
  } cases[] = {
      {"killed", &killed,
       "CheckVelm was ended before it finished (signal 15): the tables are not repaired yet. Run it again (answer "
       "Yes when Velmorant offers it, or run CheckVelm -auto): it takes up a repair it did not finish.",
       true},
      {"finished", &checker, "CheckVelm finished the repair. Start Velmorant again to use the repaired tables.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(kept, path));
    dialogs.messages.clear();
    MarkStarting();  // as the program's start does before its modules
    SetProcessRunner(c.runner);
    login.attempts = {{"ann", "secret"}};
    Start();
    SetProcessRunner(nullptr);
    EXPECT_EQ(ApplicationTitle(), "terminate");
    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join('|').toStdString();
    EXPECT_TRUE(dialogs.messages[0].endsWith(kDamagedTableQuestion));
    EXPECT_EQ(dialogs.messages[1], c.said);
    ClearStartFailure();
    dm.reset();
    SetApplicationTitle("Velmorant");

    RecordingPrompter next;
    SetStartCheckPrompter(&next);
    EXPECT_EQ(CheckLastStart(), c.askedNext);
    SetStartCheckPrompter(nullptr);
    EXPECT_EQ(next.questions.size(), c.askedNext ? 1 : 0) << next.questions.join('|').toStdString();
  }
}

TEST_F(DataModuleTest, SettingsAreSavedBeforeTheOnExitClearing) {
  SetRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "onexit_clearcookies", "1");
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  m.tab_chars = 77;
  QStringList seen;
  FakeBrowserData web;
  web.cleared = [&](const QString& what) {
    seen << what + ":" + ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "tab_chars");
  };
  dm.reset();
  EXPECT_EQ(seen, QStringList{"cookies:77"});  // only what is set, after the save
}

TEST_F(DataModuleTest, StartTakesEveryTableFilePreparedForIt) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova::PrepareStartTables();
  ASSERT_TRUE(WaitUntil([] { return ads::PreparedHandlesInProgress() == 0; }, velm::test::kWaitLimitMs, 1));
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn) << dialogs.messages.join('|').toStdString();
  // Each file the start opens, the log-in's included, was ready for it; only
  // the icon store's two and the ad rules' wait for what this test does not
  // install (the store, the ad form).
  const ads::PreparedHandleCounts use = ads::PreparedHandlesUse();
  EXPECT_EQ(use.taken, 21);
  EXPECT_EQ(use.unused, 3);
  EXPECT_TRUE(m.tblKSCriteria->Active());
  EXPECT_EQ(m.tblLinkDetail->IndexName(), "ELEMENT_ID");
}

TEST_F(DataModuleTest, CancelledLogInStopsTheStart) {
  AddUser("ann", "secret");
  TdmKestrova& m = Start();
  EXPECT_EQ(login.shown, 1);
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_TRUE(m.IsShutDown());
  dm.reset();
  EXPECT_EQ(Events(), std::vector<int>{eiStart});  // no end event after an early stop
}

TEST_F(DataModuleTest, FailedLogInEndsTheStartInsteadOfRunningForNobody) {
  AddUser("ann", "secret");
  TdmKestrova& m = MakeModule();
  m.LoginDialogFactory = []() -> std::unique_ptr<LoginDialog> { throw std::runtime_error("no dialog"); };
  m.DataModuleCreate();
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_TRUE(m.IsShutDown());
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith("Error in connection with server!\n\n"));
  // The message names what made the log-in fail.
  EXPECT_TRUE(dialogs.messages[0].contains("\n\nno dialog\n")) << dialogs.messages[0].toStdString();
  ClearStartFailure();
  EXPECT_TRUE(Log().contains("dmKest:: Exception:\nstd::runtime_error: no dialog")) << Log().toStdString();
}

TEST_F(DataModuleTest, FirstStartWithoutAWizardUserEndsSilentlyAndStaysAFirstStart) {
  SetRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started", "0");
  TdmKestrova& m = Start();
  EXPECT_TRUE(m.FirstStart);
  EXPECT_EQ(ApplicationTitle(), "terminate");
  EXPECT_TRUE(dialogs.messages.isEmpty());
  EXPECT_EQ(login.shown, 0);
  dm.reset();
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started"), "0");
  EXPECT_EQ(Events(), (std::vector<int>{eiStart, eiFirstStart}));
}

TEST_F(DataModuleTest, FirstStartWhoseWizardMakesAUserWritesEvent100Once) {
  SetRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started", "0");
  SetAdmin(3, 30.0 / 1440, true);
  const int id = AddUser(DefaultUserName(), DefaultUserPassword());
  TdmKestrova& m = MakeModule();
  QString caption;
  bool showSave = false;
  FakeInstallWizard wizard([&](const QString& c, bool save) {
    caption = c;
    showSave = save;
    m.q->SQL.SetText("select * from users where userid=:u");
    m.q->Params(0)->SetAsInteger(id);
    m.q->Open();
    m.SessionId = m.MakeSessionId();
    m.SetCurrentUser(m.q);
    m.q->Close();
    // The wizard leaves the new user's session in his row, as a dialog log-in does.
    m.q->SQL.SetText("update users set session=:s, session_lastaccess=:t where userid=:u");
    m.q->ParamByName("s")->SetAsString(m.SessionId);
    m.q->ParamByName("t")->SetAsDateTime(clock.addSecs(-60));
    m.q->ParamByName("u")->SetAsInteger(id);
    m.q->ExecSQL();
  });
  m.DataModuleCreate();
  EXPECT_NE(ApplicationTitle(), "terminate");
  EXPECT_EQ(caption, "Velmorant Installation Wizard");
  EXPECT_TRUE(showSave);
  EXPECT_EQ(login.shown, 0);  // the wizard's session is taken up
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started"), "1");
  dm.reset();
  const std::vector<int> events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), int(eiFirstStart)), 1);
}

struct EngineCase {
  const char* version;
  bool starts;
  bool not6;
};

class WebEngineCheck : public DataModuleTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(WebEngineCheck, StartNeedsVersion6OrLater) {
  const EngineCase c = GetParam();
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = MakeModule();
  FakeBrowserData web;
  web.version = [&] { return QString::fromLatin1(c.version); };
  m.DataModuleCreate();
  EXPECT_EQ(ApplicationTitle() != "terminate", c.starts);
  EXPECT_EQ(m.IEVersionNot6, c.not6);
  EXPECT_EQ(dialogs.messages.size(), c.starts ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, WebEngineCheck,
                         ::testing::Values(EngineCase{"6.4.2", true, false}, EngineCase{"7.0", true, true},
                                           EngineCase{"5.15.2", false, true}, EngineCase{"six", false, true},
                                           EngineCase{"6", false, true}));

TEST(DataModuleVersion, TextPadsMinorAndReleaseToTwoDigits) {
  const unsigned a[4] = {1, 2, 10, 45};
  EXPECT_EQ(VersionTextOf(a), "1.02.10 b 45");
  EXPECT_EQ(VersionNumberOf(a), 102010);
  const unsigned b[4] = {3, 123, 4, 0};
  EXPECT_EQ(VersionTextOf(b), "3.123.04 b 0");
  EXPECT_EQ(VersionNumberOf(b), 300000 + 123000 + 4);
}

// CheckVelm keeps its window open after "-auto" (it waits on its end
// message), so the folder is prepared by the checker's own run, as the
// program runs it, and the data module starts on the result.
TEST(DataModuleWithChecker, ModuleStartsOnAFolderTheCheckerMade) {
  TempHome home;
  CheckRun run(home.programFolder());
  run.Run();
  ASSERT_FALSE(run.CriticalError()) << run.ErrorLog().join('\n').toStdString();
  RecordingDialogs dialogs;
  SetApplicationTitle("Velmorant");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
    reg.WriteString("first_started", "1");
  }
  ScriptedLogin login;
  TdmKestrova dm;
  dmKestrova = &dm;
  dm.Dialogs = &dialogs;
  dm.LoginDialogFactory = [&] { return std::make_unique<ScriptedLoginDialog>(&login); };
  dialogs.confirmAnswer = false;
  dm.DataModuleCreate();
  // The tables were all there, but no user exists yet: the start says so
  // instead of showing a log-in that could only fail, and ends when declined.
  EXPECT_EQ(login.shown, 0);
  ASSERT_EQ(dialogs.messages.size(), 1);
  EXPECT_TRUE(dialogs.messages[0].startsWith("Nobody can log in: the users table holds no user.\n\n"))
      << dialogs.messages[0].toStdString();
  EXPECT_EQ(ApplicationTitle(), "terminate");
  SetApplicationTitle("Velmorant");
}

}  // namespace
}  // namespace velm::test
