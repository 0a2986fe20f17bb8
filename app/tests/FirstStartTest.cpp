// The browser's first module on a program folder fresh from the checker: the
// data module's real start shows the wizard modally, and the start goes on
// logged in as the user made there, or stops when the wizard is cancelled.
#include <gtest/gtest.h>

#include "prefs/Installwizardfrm.h"
#include "shell/Protocolu.h"
#include "app/Composition.h"
#include "app/StartUp.h"
#include "store/Loginfrm.h"
#include "store/tests/DataModuleSupport.h"
#include "testsupport/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace velm::test {
namespace {

// Answers the modal windows of the start as they come up.
class ModalAnswers : public QObject {
 public:
  std::function<void(TfrmInstallWizard&)> wizard;
  QString loginName, loginPassword;
  bool yes = true;  // the answer to a question
  QStringList seen;

  ModalAnswers() {
    timer_.setInterval(20);
    // Each answer runs outside the timer's own call, so that the timer still
    // comes while a window the answer opens (a message) waits.
    connect(&timer_, &QTimer::timeout, this, [this] { QMetaObject::invokeMethod(this, [this] { Answer(); }, Qt::QueuedConnection); });
    timer_.start();
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    // One left open (unknown, or its answer failed) is closed after a while:
    // the test fails instead of waiting on it for ever.
    if (modal && modal == last_ && answered_.elapsed() > kWaitLimitMs) {
      ADD_FAILURE() << "a modal window stayed open: " << seen.join(" | ").toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
      return;
    }
    if (!modal || modal == last_) return;
    last_ = modal;
    answered_.start();
    if (auto* w = qobject_cast<TfrmInstallWizard*>(modal)) {
      seen << "wizard:" + w->windowTitle();
      if (wizard) wizard(*w);
    } else if (auto* l = qobject_cast<TfrmLogin*>(modal)) {
      seen << "login";
      l->eUserName->setText(loginName);
      l->ePassword->setText(loginPassword);
      l->BitBtn1->click();
    } else if (auto* m = qobject_cast<QMessageBox*>(modal)) {
      seen << "message:" + m->text();
      if (QAbstractButton* button = m->button(yes ? QMessageBox::Yes : QMessageBox::No))
        button->click();
      else
        m->accept();
    } else {
      seen << "other";
    }
  }
  QTimer timer_;
  QPointer<QWidget> last_;  // not fooled by the next window made where this one was
  QElapsedTimer answered_;
};

class FirstStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyCheckedFolder(home.dataFolder()));
    // Where the desktop can register browsers, the start would ask to become
    // the default one; this run is about the wizard.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
    reg.WriteString("check_def_browser", "0");
    SetApplicationTitle("Velmorant");
    app::InstallFeatures();  // as the program does before its first module
  }
  void TearDown() override {
    delete dmKestrova;
    SetApplicationTitle("Velmorant");
  }
  static QString Registry(const char* key, const char* name) {
    TRegistry reg;
    return reg.OpenKeyReadOnly(QLatin1String(key)) ? reg.ReadString(QLatin1String(name)) : QString();
  }
  TempHome home;
};

TEST_F(FirstStartTest, WizardMakesTheUserAndTheStartGoesOn) {
  ModalAnswers answers;
  answers.loginName = "hana";
  answers.loginPassword = "pass";
  answers.wizard = [](TfrmInstallWizard& w) {
    EXPECT_TRUE(w.chbUserSave->isHidden());  // the checker's admin values allow no unexpired session
    w.eUserLogin->setText(" Hana ");
    w.eUserPassword->setText("pass");
    w.eUserPassword2->setText("pass");
    for (int page = 0; page < 4 && w.isVisible(); ++page) w.bNext->click();
  };
  CreateDataModule(nullptr);
  ASSERT_NE(dmKestrova, nullptr);
  EXPECT_NE(ApplicationTitle(), kTerminateTitle) << answers.seen.join(" | ").toStdString();
  // The checker's administration row gives saved sessions a time-out, so the
  // log-in that follows the wizard takes the wizard's new session up: no
  // second question for the password just chosen.
  EXPECT_EQ(answers.seen, (QStringList{"wizard:Velmorant Installation Wizard"}));
  EXPECT_TRUE(dmKestrova->LoggedIn);
  EXPECT_GT(dmKestrova->UserId, 0);
  EXPECT_EQ(Registry("\\Software\\Quillmarsh\\Velmorant", "username"), "hana");
  EXPECT_EQ(Registry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started"), "1");
  EXPECT_TRUE(bool(NSGetData));
}

TEST_F(FirstStartTest, CancelledWizardStopsTheStart) {
  ModalAnswers answers;
  answers.wizard = [](TfrmInstallWizard& w) { w.bClose->click(); };
  CreateDataModule(nullptr);
  EXPECT_EQ(ApplicationTitle(), kTerminateTitle);
  EXPECT_TRUE(dmKestrova->IsShutDown());
  EXPECT_EQ(answers.seen, QStringList{"wizard:Velmorant Installation Wizard"});
  EXPECT_TRUE(Registry("\\Software\\Quillmarsh\\Velmorant\\Settings", "first_started").isEmpty());
}

// A users table the checker made afresh because nothing in the damaged one
// read leaves nobody who can log in: the start says so, names the kept file
// and AdminVelm, and offers the wizard's first user, as a new installation
// does; declined, the start ends before a log-in that could only fail.
TEST_F(FirstStartTest, UsersTableWithoutAUserOffersTheFirstUser) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quillmarsh\\Velmorant\\Settings", true));
    reg.WriteString("first_started", "1");
  }
  const QString users = home.dataFolder() + "/users.ADT";
  ASSERT_TRUE(QFile::resize(users, 1024));  // cut to its first page: no row reads
  CheckRun run(home.programFolder());
  run.Run();
  ASSERT_EQ(run.Salvaged().size(), 1u) << run.ErrorLog().join('\n').toStdString();
  const QString kept = run.Salvaged()[0].aside;
  const QString said =
      "message:Nobody can log in: the users table holds no user. CheckVelm made it afresh in place "
      "of a damaged one, which is kept as " +
      kept +
      ".\n\nDo you want to make a user now, as a new installation does? An administrator can also "
      "add the users again with AdminVelm.";

  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    delete dmKestrova;
    dmKestrova = nullptr;
    SetApplicationTitle("Velmorant");
    ModalAnswers answers;
    answers.yes = yes;
    answers.loginName = answers.loginPassword = "nobody";
    answers.wizard = [](TfrmInstallWizard& w) {
      w.eUserLogin->setText("kai");
      w.eUserPassword->setText("pass");
      w.eUserPassword2->setText("pass");
      for (int page = 0; page < 4 && w.isVisible(); ++page) w.bNext->click();
    };
    CreateDataModule(nullptr);
    ASSERT_NE(dmKestrova, nullptr);
    if (!yes) {
      EXPECT_EQ(answers.seen, QStringList{said});
      EXPECT_EQ(ApplicationTitle(), kTerminateTitle);
      continue;
    }
    EXPECT_EQ(answers.seen, (QStringList{said, "wizard:Velmorant Installation Wizard"}));
    EXPECT_NE(ApplicationTitle(), kTerminateTitle);
    EXPECT_TRUE(dmKestrova->LoggedIn);
    EXPECT_EQ(Registry("\\Software\\Quillmarsh\\Velmorant", "username"), "kai");
  }
}

}  // namespace
}  // namespace velm::test
