// The console as a user meets it: the start with its one log-in attempt, the
// users page and its hours grid under the mouse, the password windows and
// the statistics page's report button.
#include "admin/AdminDialogs.h"
#include "admin/AdminStart.h"
#include "admin/Admin_newpasswordfrm.h"
#include "admin/LoginHoursGridView.h"
#include "admin/tests/AdminTestSupport.h"
#include "components/Qendateedit.h"
#include "store/Kestdm.h"

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QWindow>

using namespace velm::admin;
using namespace velm::admin::test;

class AdminWindow : public AdminFolderTest {
 protected:
  void SetUp() override {
    AdminFolderTest::SetUp();
    Dialogs().message = [this](QWidget*, const QString& t) { messages << t; };
    Dialogs().confirm = [this](QWidget*, const QString& t) {
      messages << t;
      return confirmAnswer;
    };
    velm::SetApplicationTitle("AdminVelm");
  }
  void TearDown() override {
    console.reset();
    ResetDialogs();
  }
  void Start(int index, const QString& password) {
    prompt.index = index;
    prompt.password = password;
    console = StartConsole({"AdminVelm"}, prompt);
  }
  QString StoredMask(int user) {
    QString mask;
    WithTable("user_policy", [&](TAdsTable& t) {
      if (t.Locate("USER_ID", user)) mask = t.FieldByName("DAY")->AsString();
    });
    return mask;
  }
  ScriptedAdminLogin prompt;
  std::unique_ptr<Console> console;
  QStringList messages;
  bool confirmAnswer = true;
};

TEST_F(AdminWindow, OneLogInAttemptEndsTheStartWithoutAWindow) {
  SetRootDigest(Md5Of("root-pw"));
  prompt.answer = false;
  console = StartConsole({"AdminVelm"}, prompt);
  EXPECT_EQ(prompt.shown, 1);
  EXPECT_FALSE(console->mainWindow);
  EXPECT_FALSE(console->loginFailed);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(velm::ApplicationTitle(), "terminate");
  EXPECT_FALSE(console->connection->AdsConnection1->Connected());

  velm::SetApplicationTitle("AdminVelm");
  prompt.answer = true;
  Start(0, "wrong");
  EXPECT_FALSE(console->mainWindow);
  EXPECT_TRUE(console->loginFailed);
  EXPECT_EQ(messages, QStringList{"Incorrect password"});
}

TEST_F(AdminWindow, NetConnectsThroughTheAliasAndAMissingFolderIsReported) {
  // The alias names another folder, holding a user the program's own folder lacks.
  const QString other = home.root() + "/served";
  ASSERT_TRUE(velm::test::CopyCheckedFolder(other));
  {
    TAdsConnection c;
    c.SetConnectPath(other);
    TAdsTable t(&c);
    t.SetTableName("users");
    OpenEncryptedTable(t);
    t.Append();
    t.FieldByName("USERNAME")->SetAsString("remote-admin");
    t.FieldByName("ADMIN")->SetAsBoolean(true);
    t.Post();
    CloseEncryptedTable(t);
  }
  QFile aliases(home.programFolder() + "/aliases.ini");
  ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
  aliases.write(("[Aliases]\nZEDiruZuz=" + other + "\n").toUtf8());
  aliases.close();
  prompt.answer = false;
  console = StartConsole({"AdminVelm", "NET"}, prompt);
  ASSERT_EQ(prompt.offered.size(), 2u);
  EXPECT_EQ(prompt.offered[1].name, "remote-admin");
  console = StartConsole({"AdminVelm", "network"}, prompt);
  EXPECT_EQ(prompt.offered.size(), 1u);
  console.reset();
  QDir(home.dataFolder()).removeRecursively();
  EXPECT_THROW(StartConsole({"AdminVelm"}, prompt), EADSDatabaseError);
}

TEST_F(AdminWindow, RootStartsTheConsoleAndIsWarnedWhileItsPasswordIsEmpty) {
  AddUser("ann", "ann-pw", true);
  Start(0, "");   // a fresh folder: the default row's empty root password
  ASSERT_TRUE(console->mainWindow);
  ShowConsole(*console);
  EXPECT_EQ(messages, QStringList{kWarnEmptyRoot});
  TfrmMain& w = *console->mainWindow;
  EXPECT_EQ(w.windowTitle(), "Velmorant Administrator");
  ASSERT_EQ(w.pages->count(), 3);
  EXPECT_EQ(w.pages->tabText(0), "User Administrator");
  EXPECT_EQ(w.pages->tabText(1), "Statistics");
  EXPECT_EQ(w.pages->tabText(2), "Administrative Settings");
  ASSERT_EQ(prompt.offered.size(), 2u);
  EXPECT_EQ(prompt.offered[1].name, "ann");
}

TEST_F(AdminWindow, UsersPageShowsThatAPasswordIsSetNeverItsDigest) {
  SetRootDigest(Md5Of("r"));
  AddUser("ann", "ann-pw", true);
  AddUser("bob", QString());
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.show();
  EXPECT_EQ(w.eLogin->text(), "ann");
  EXPECT_EQ(w.dbeUserPassword->text(), "(password set)");
  EXPECT_FALSE(w.dbeUserPassword->isEnabled());
  EXPECT_TRUE(w.chbAdmin->isChecked());
  w.gridUsers->selectRow(1);
  EXPECT_EQ(w.eLogin->text(), "bob");
  EXPECT_EQ(w.dbeUserPassword->text(), "(no password)");
  for (QLineEdit* e : w.findChildren<QLineEdit*>()) EXPECT_FALSE(e->text().contains(Md5Of("ann-pw")));

  // "Set password" puts the digest into the row; it is stored when posted.
  TfrmNewPassword dialog(&w);
  dialog.ePassword->setText("abcde");
  dialog.eConfirmation->setText("abcde");
  dialog.bOkClick();
  EXPECT_EQ(messages.takeLast(), kShortPassword);
  EXPECT_EQ(dialog.result(), 0);
  dialog.ePassword->setText("abcdef");
  dialog.bOkClick();
  EXPECT_EQ(messages.takeLast(), kPasswordsDiffer);
  dialog.eConfirmation->setText("abcdef");
  dialog.bOkClick();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  console->dataModule->SetUserPassword(dialog.ePassword->text());
  w.UserPost();
  EXPECT_EQ(w.dbeUserPassword->text(), "(password set)");
  WithTable("users", [](TAdsTable& t) {
    ASSERT_TRUE(t.Locate("USERNAME", "bob"));
    EXPECT_EQ(t.FieldByName("PASSWORD")->AsString(), Md5Of("abcdef"));
  });
}

TEST_F(AdminWindow, ClicksAndDragsOnTheGridStoreTheSelectedUsersHours) {
  SetRootDigest(Md5Of("r"));
  const int ann = AddUser("ann", "a");
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  LoginHoursGridView* grid = w.grid;
  EXPECT_EQ(grid->ColumnWidth(), 32);
  QTest::mouseClick(w.bView2, Qt::LeftButton);
  EXPECT_EQ(grid->ColumnWidth(), 16);
  EXPECT_FALSE(w.bView2->isEnabled());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(2, 2).center());   // Monday 0:30-1:00
  EXPECT_EQ(StoredMask(ann), QString(168, 'A').replace(24, 1, "M"));
  // The right button changes nothing.
  QTest::mouseClick(grid, Qt::RightButton, {}, grid->CellRect(4, 2).center());
  EXPECT_EQ(StoredMask(ann), QString(168, 'A').replace(24, 1, "M"));
  // A drag from Sunday 0:00 to 1:30 denies the spans it passes; the hint follows the pointer.
  QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(1, 1).center());
  for (int c = 2; c <= 4; ++c) {
    QMouseEvent move(QEvent::MouseMove, grid->CellRect(c, 1).center(), grid->mapToGlobal(grid->CellRect(c, 1).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
  }
  QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(4, 1).center());
  EXPECT_EQ(StoredMask(ann).left(2), "PP");
  EXPECT_EQ(w.sbHint->text(), "1:30 - 2:00");
  EXPECT_FALSE(w.GridRules().Painting);
}

TEST_F(AdminWindow, OnlyTheRootAdministratorChangesTheRootPassword) {
  SetRootDigest(Md5Of("root-pw"));
  AddUser("ann", "ann-pw", true);
  Start(1, "ann-pw");
  ASSERT_TRUE(console->mainWindow);
  TfrmSetPass& s = *console->setPass;
  QTest::mouseClick(console->mainWindow->bAdminPass, Qt::LeftButton);
  EXPECT_TRUE(s.isVisible());
  s.ePasswordOld->setText("root-pw");
  s.ePasswordNew->setText("n");
  s.ePasswordConfirm->setText("n");
  QTest::mouseClick(s.Button1, Qt::LeftButton);
  EXPECT_EQ(messages, QStringList{kOnlyRoot});
  EXPECT_TRUE(console->dataModule->CheckLogin(0, "root-pw"));
}

// "Set password" opens laid out (both fields of their full height, the focus
// in the first) and a typed password reaches the row.
TEST_F(AdminWindow, SetPasswordOpensLaidOut) {
  SetRootDigest(Md5Of("r"));
  AddUser("ann", "a");
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QSize size, wanted;
  int fieldHeight = 0, fieldWanted = 0;
  bool focused = false;
  // Looks at the dialog once it is on screen, from inside its modal loop.
  QTimer poll;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = w.findChild<TfrmNewPassword*>();
    if (!d || !d->isVisible() || !d->windowHandle() || !d->windowHandle()->isExposed()) {
      if (waited.elapsed() > 60000 && d) d->reject();
      return;
    }
    poll.stop();
    size = d->size();
    wanted = d->sizeHint();
    fieldHeight = std::min(d->ePassword->height(), d->eConfirmation->height());
    fieldWanted = d->ePassword->sizeHint().height();
    focused = d->ePassword->hasFocus();
    d->ePassword->setText("secret7");
    d->eConfirmation->setText("secret7");
    QTest::mouseClick(d->bOk, Qt::LeftButton);
  });
  poll.start(20);
  QTest::mouseClick(w.bChangePassword, Qt::LeftButton);
  EXPECT_GE(size.width(), wanted.width());
  EXPECT_GE(size.height(), wanted.height());
  EXPECT_GE(fieldHeight, fieldWanted);
  EXPECT_TRUE(focused);
  w.UserPost();
  WithTable("users", [](TAdsTable& t) {
    ASSERT_TRUE(t.Locate("USERNAME", "ann"));
    EXPECT_EQ(t.FieldByName("PASSWORD")->AsString(), Md5Of("secret7"));
  });
}

// The root password window goes once the password has changed, its fields
// emptied; a refused change keeps it open with what was typed.
TEST_F(AdminWindow, RootPasswordWindowClosesAfterTheChange) {
  SetRootDigest(Md5Of("root-pw"));
  Start(0, "root-pw");
  ASSERT_TRUE(console->mainWindow);
  TfrmSetPass& s = *console->setPass;
  QTest::mouseClick(console->mainWindow->bAdminPass, Qt::LeftButton);
  ASSERT_TRUE(s.isVisible());
  s.ePasswordOld->setText("wrong");
  s.ePasswordNew->setText("new-pw");
  s.ePasswordConfirm->setText("new-pw");
  QTest::mouseClick(s.Button1, Qt::LeftButton);
  EXPECT_EQ(messages.takeLast(), kIncorrectOldPassword);
  EXPECT_TRUE(s.isVisible());
  EXPECT_EQ(s.ePasswordNew->text(), "new-pw");
  s.ePasswordOld->setText("root-pw");
  QTest::mouseClick(s.Button1, Qt::LeftButton);
  EXPECT_EQ(messages.takeLast(), kPasswordChanged);
  EXPECT_FALSE(s.isVisible());
  for (QLineEdit* e : {s.ePasswordOld, s.ePasswordNew, s.ePasswordConfirm}) EXPECT_TRUE(e->text().isEmpty());
  EXPECT_TRUE(console->dataModule->CheckLogin(0, "new-pw"));
  // It opens again from the same button.
  QTest::mouseClick(console->mainWindow->bAdminPass, Qt::LeftButton);
  EXPECT_TRUE(s.isVisible());
}

TEST_F(AdminWindow, DeletingAUserAsksWithHowManyRowsGo) {
  SetRootDigest(Md5Of("r"));
  const int ann = AddUser("ann", "a");
  AddRow("user_policy", {{"USER_ID", ann}, {"DAY", QString(168, 'A')}});
  AddRow("qk", {{"USER_ID", ann}, {"ID", "k"}});
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  confirmAnswer = false;
  w.UserDelete();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains("Delete user \"ann\" and 2 rows of his own")) << messages[0].toStdString();
  EXPECT_EQ(CountRows("users"), 1);
  confirmAnswer = true;
  w.UserDelete();
  EXPECT_EQ(CountRows("users"), 0);
  EXPECT_EQ(CountRows("user_policy"), 0);
  EXPECT_EQ(w.eLogin->text(), "");
}

TEST_F(AdminWindow, ReportHeaderNamesTheUserWhoseAuditItSums) {
  SetRootDigest(Md5Of("r"));
  const int ann = AddUser("ann", "a");
  const int bob = AddUser("bob", "b");
  const QDate today(2026, 12, 19);   // a Saturday
  AddAudit(ann, "a.example", QDateTime(today.addDays(-6), QTime(9, 0)), 1, 0.1);
  AddAudit(bob, "b.example", QDateTime(today, QTime(9, 0)), 1, 0.1);
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.Today = [today] { return today; };
  QStringList reports;
  w.ShowReport = [&](int kind, const QString& user) { reports << QString("%1 %2").arg(kind).arg(user); };
  w.bStatWeekClick();
  EXPECT_EQ(w.deStatFrom->Date(), today.addDays(-6));
  EXPECT_EQ(w.deStatTo->Date(), today);
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 2);
  w.bStatAuditReportClick();
  w.rbSingleUser->setChecked(true);
  w.cbUser->setCurrentIndex(w.cbUser->findText("ann"));
  w.rgUserClick();
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 1);
  w.pcStat->setCurrentIndex(2);
  w.bStatAuditReportClick();
  EXPECT_EQ(reports, QStringList({"0 all users", "2 ann"}));
  // "Single user" without a pick shows user 0 and sums everyone.
  w.cbUser->setCurrentIndex(-1);
  w.rgUserClick();
  EXPECT_EQ(w.ReportUserText(), "all users");
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 2);
}

TEST_F(AdminWindow, UserGridKeepsItsColumnsThroughAppendCancelAndPost) {
  SetRootDigest(Md5Of("r"));
  AddUser("ann", "a");
  AddUser("bob", "b");
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.resize(900, 640);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto button = [&](const QString& text) {
    for (QToolButton* b : w.findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return static_cast<QToolButton*>(nullptr);
  };
  QToolButton* append = button("+");
  QToolButton* post = button(QString(QChar(0x2714)));
  QToolButton* cancel = button(QString(QChar(0x2716)));
  ASSERT_TRUE(append && post && cancel);
  QTableView* grid = w.gridUsers;
  QHeaderView* header = grid->horizontalHeader();
  auto column = [&](const QString& caption) {
    for (int c = 0; c < header->count(); ++c)
      if (!header->isSectionHidden(c) && grid->model()->headerData(c, Qt::Horizontal) == caption) return c;
    return -1;
  };
  const int id = column("ID"), login = column("Login");
  ASSERT_GE(id, 0);
  ASSERT_GE(login, 0);
  EXPECT_EQ(header->count() - header->hiddenSectionCount(), 2);
  // The user widens the ID column; Login gives way and still fills the grid.
  header->resizeSection(id, header->sectionSize(id) + 30);
  QCoreApplication::processEvents();
  const int idWidth = header->sectionSize(id);
  const int loginWidth = header->sectionSize(login);
  EXPECT_EQ(idWidth + loginWidth, grid->viewport()->width());

  auto expectKept = [&](const char* step, int rows) {
    QCoreApplication::processEvents();   // the grid re-arranges on a queued reset
    SCOPED_TRACE(step);
    EXPECT_EQ(grid->model()->rowCount(), rows);
    EXPECT_FALSE(header->isSectionHidden(id));
    EXPECT_FALSE(header->isSectionHidden(login));
    EXPECT_EQ(header->count() - header->hiddenSectionCount(), 2);
    EXPECT_LT(header->visualIndex(id), header->visualIndex(login));
    EXPECT_TRUE(header->stretchLastSection());
    EXPECT_EQ(header->sectionResizeMode(id), QHeaderView::Interactive);
    EXPECT_EQ(header->sectionSize(id), idWidth);
    EXPECT_EQ(header->sectionSize(login), loginWidth);
    EXPECT_EQ(header->length(), grid->viewport()->width());
  };
  QTest::mouseClick(append, Qt::LeftButton);
  expectKept("append", 3);
  QTest::mouseClick(cancel, Qt::LeftButton);
  expectKept("cancel", 2);
  QTest::mouseClick(append, Qt::LeftButton);
  QTest::keyClicks(w.eLogin, "cyrus");
  QTest::mouseClick(post, Qt::LeftButton);
  expectKept("post", 3);
  EXPECT_EQ(CountRows("users"), 3);
}
