// The console as a user meets it: the start with its one log-in attempt, the
// users page and its hours grid under the mouse, the password windows and
// the statistics page's report button.
#include "admin/AdminDialogs.h"
#include "admin/AdminStart.h"
#include "admin/AdminStatistics.h"
#include "admin/Admin_newpasswordfrm.h"
#include "admin/EditedRowModel.h"
#include "admin/LoginHoursGridView.h"
#include "admin/tests/AdminTestSupport.h"
#include "components/Qendateedit.h"
#include "platform/ads/TableFile.h"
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
#include <QRegularExpression>
#include <QSpinBox>
#include <QElapsedTimer>
#include <QWindow>
#include <sqlcipher/sqlite3.h>

using namespace velm::admin;
using namespace velm::admin::test;

// Runs a console with its dialogs replaced: messages and yes/no questions land in `messages`, and
// confirmAnswer is the reply, so no box waits for a click. The ask hook for unsaved changes is set
// by the tests that expect it. A test writes its rows, calls Start, acts on the window and reads
// the tables back through the fixture's own connection.
class AdminWindow : public AdminFolderTest {
 protected:
  void SetUp() override {
    AdminFolderTest::SetUp();
    Dialogs().message = [this](QWidget*, const QString& t) { messages << t; };
    Dialogs().confirm = [this](QWidget*, const QString& t) {
      messages << t;
      return confirmAnswer;
    };
    // Set for each test, because a cancelled start leaves "terminate" in the title, which belongs
    // to the application and would carry over to the next test.
    velm::SetApplicationTitle("AdminVelm");
  }
  void TearDown() override {
    // The console goes first, while the hooks can still write into `messages`. They capture this
    // fixture, so they must be reset before it ends.
    console.reset();
    ResetDialogs();
  }
  // Index 0 is the root administrator, and the users who are administrators follow from 1. A
  // refused password gives a console without a main window.
  void Start(int index, const QString& password) {
    prompt.index = index;
    prompt.password = password;
    console = StartConsole({"AdminVelm"}, prompt);
  }
  // The mask has 168 letters, 24 for each of 7 days with Sunday first, so Monday 0:00 is at index
  // 24. A allows the whole hour, P denies it and M denies just its second half. The result is null
  // when the user has no policy row.
  QString StoredMask(int user) {
    QString mask;
    WithTable("user_policy", [&](TAdsTable& t) {
      if (t.Locate("USER_ID", user)) mask = t.FieldByName("DAY")->AsString();
    });
    return mask;
  }
  QVariant StoredUser(const QString& name, const char* field) {
    QVariant v;
    WithTable("users", [&](TAdsTable& t) {
      if (t.Locate("USERNAME", name)) v = t.FieldByName(field)->Value();
    });
    return v;
  }
  // "Set password" as the user runs it: the dialog typed into, then Ok.
  void SetPasswordThroughDialog(TfrmMain& w, const QString& password) {
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // The click further down returns only once the modal dialog has ended, so a timer started
    // before it does the typing from inside the dialog's own loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* d = w.findChild<TfrmNewPassword*>();
      if (!d || !d->isVisible()) {
        // After a minute the dialog is rejected, so that the test fails instead of hanging in the
        // modal loop.
        if (waited.elapsed() > 60000 && d) d->reject();
        return;
      }
      poll.stop();
      d->ePassword->setText(password);
      d->eConfirmation->setText(password);
      QTest::mouseClick(d->bOk, Qt::LeftButton);
    });
    poll.start(20);
    QTest::mouseClick(w.bChangePassword, Qt::LeftButton);
  }
  // Another program's rule on a table: every update of its rows fails, as a
  // table busy past its time-out would make it; `sql` empty takes it away.
  void RefuseUpdates(const QString& table, bool refuse) {
    // Opens the table's own file through SQLCipher, past the console's connection, so the rule can
    // come and go while the console is running. With refuse false the trigger is dropped, which
    // fails the check below when there is none.
    const QString file = velm::ads::ResolveTableFile(home.dataFolder(), table);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const QByteArray key = velm::ads::KeyForPassword(TablePassword(table));
    // SQLCipher needs the key before the first statement that reads the file; without it the file
    // isn't taken for a database.
    sqlite3_key(db, key.constData(), int(key.size()));
    sqlite3_busy_timeout(db, 60000);
    // Inserts still pass, as the trigger fires on updates alone. The abort undoes the statement,
    // and its text is what the console's message is later checked for.
    const QString sql = refuse ? QString("create trigger refuse before update on \"%1\" "
                                         "begin select raise(abort, 'the row is locked'); end")
                                     .arg(velm::ads::InnerTableName(file))
                               : QString("drop trigger refuse");
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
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
  // A cancel isn't a failed log-in: it brings no message and leaves loginFailed false, though the
  // start ends all the same, with the connection closed.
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
    // This connection lives in a block of its own, so it is gone before the console opens the same
    // folder.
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
  // "network" isn't taken for NET, so the program's own folder is used. It has no administrators
  // among its users, which leaves the root entry alone in the list.
  EXPECT_EQ(prompt.offered.size(), 1u);
  // The console lets go of its tables before the folder is removed, as some platforms refuse to
  // delete open files.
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
  // The handler is called directly, without running the dialog. Five characters are refused
  // although both fields agree; then six pass the length rule but differ from the old
  // confirmation. The result stays 0 until the dialog accepts.
  dialog.bOkClick();
  EXPECT_EQ(messages.takeLast(), kShortPassword);
  EXPECT_EQ(dialog.result(), 0);
  dialog.ePassword->setText("abcdef");
  dialog.bOkClick();
  EXPECT_EQ(messages.takeLast(), kPasswordsDiffer);
  dialog.eConfirmation->setText("abcdef");
  dialog.bOkClick();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  // The accepted text is handed to the data module by hand. It goes to bob because his row was
  // selected above and is still the current one.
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  LoginHoursGridView* grid = w.grid;
  EXPECT_EQ(grid->ColumnWidth(), 32);
  QTest::mouseClick(w.bView2, Qt::LeftButton);
  // Half the width, as each hour now takes two columns. Column 1 is 0:00 to 0:30 and column 2 is
  // 0:30 to 1:00, while rows count the days from Sunday as 1.
  EXPECT_EQ(grid->ColumnWidth(), 16);
  EXPECT_FALSE(w.bView2->isEnabled());
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(2, 2).center());   // Monday 0:30-1:00
  // Denying the second half of Monday's first hour turns one letter, at 1 * 24 + 0, from A to M.
  EXPECT_EQ(StoredMask(ann), QString(168, 'A').replace(24, 1, "M"));
  // The right button changes nothing.
  QTest::mouseClick(grid, Qt::RightButton, {}, grid->CellRect(4, 2).center());
  EXPECT_EQ(StoredMask(ann), QString(168, 'A').replace(24, 1, "M"));
  // A drag from Sunday 0:00 to 1:30 denies the spans it passes; the hint follows the pointer.
  QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(1, 1).center());
  for (int c = 2; c <= 4; ++c) {
    // For a move Qt names no button and gives the held ones separately, so the event is built with
    // the left button held, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, grid->CellRect(c, 1).center(), grid->mapToGlobal(grid->CellRect(c, 1).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
  }
  QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(4, 1).center());
  // Columns 1 to 4 start at 0:00, 0:30, 1:00 and 1:30. Both halves of the hours 0 and 1 are
  // denied, which makes each of them P.
  EXPECT_EQ(StoredMask(ann).left(2), "PP");
  EXPECT_EQ(w.sbHint->text(), "1:30 - 2:00");
  EXPECT_FALSE(w.GridRules().Painting);
}

// A new user's hours: a click on the grid saves the new row first and sets
// the hour for it; without a login to save, it says why and changes nothing.
TEST_F(AdminWindow, AClickOnTheGridForANewUserSavesTheUserFirst) {
  SetRootDigest(Md5Of("r"));
  AddUser("ann", "a");
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  LoginHoursGridView* grid = w.grid;
  // Here the view isn't switched, so a column is a whole hour and column 2 starts at 1:00, not at
  // 0:30 as in the view with two columns an hour.
  const QPoint monday = grid->CellRect(2, 2).center();  // Monday 1:00-2:00

  w.UserInsert();
  QTest::mouseClick(grid, Qt::LeftButton, {}, monday);
  EXPECT_EQ(messages, QStringList{kHoursNeedALogin});
  // The refused click leaves the row open, so the login can still be typed into the same new row.
  EXPECT_EQ(console->dataModule->tblUser->State(), dsInsert);

  messages.clear();
  QTest::keyClicks(w.eLogin, "carl");
  // One click does two things in order: the row is posted, which gives the user an id, and then
  // the hour is stored under that id.
  QTest::mouseClick(grid, Qt::LeftButton, {}, monday);
  EXPECT_TRUE(messages.isEmpty()) << messages.join("\n").toStdString();
  EXPECT_EQ(console->dataModule->tblUser->State(), dsBrowse);
  const QVariant carl = StoredUser("carl", "USERID");
  ASSERT_TRUE(carl.isValid()) << "the new user was not saved";
  // Row 2 is Monday and column 2 its second hour, so the letter is at 24 + 1 = 25. A click on a
  // whole hour denies both halves, hence P and not M.
  EXPECT_EQ(StoredMask(carl.toInt()), QString(168, 'A').replace(25, 1, "P"));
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
  // One character would also break the length rule. The single message is still kOnlyRoot, so the
  // check of who is logged in comes before that one, and even the right old password doesn't help.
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  QSize size, wanted;
  int fieldHeight = 0, fieldWanted = 0;
  // Also shows that the dialog was seen at all. Without a look the sizes would stay at -1 and the
  // heights at 0, and the comparisons below would pass.
  bool focused = false;
  // Looks at the dialog once it is on screen, from inside its modal loop.
  QTimer poll;
  QElapsedTimer waited;
  waited.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = w.findChild<TfrmNewPassword*>();
    // Visible isn't enough here: the sizes are taken once the window system has exposed the
    // window, when its layout is done.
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

// A user row edited and not posted (a new password, a title) is not lost
// when the console closes: the close asks, and each answer does what a
// desktop editor's does. The row shows meanwhile that it is being edited.
TEST_F(AdminWindow, ClosingWithAnUnsavedUserRowAsksFirst) {
  SetRootDigest(Md5Of("r"));
  AddUser("ann", "secret1");
  AddUser("bob", "secret1");
  // `closes` tells whether close() is let through, `stored` whether the edit ends up in the table.
  // A failed post keeps the window open as Cancel does, but also brings a message.
  const struct {
    const char* name;
    Answer answer;
    bool postFails;
    bool closes;
    bool stored;
  } cases[] = {
      {"Yes", Answer::Yes, false, true, true},
      {"No", Answer::No, false, true, false},
      {"Cancel", Answer::Cancel, false, false, false},
      {"Yes, and the post fails", Answer::Yes, true, false, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new password each round, from fresh-pw-1 to fresh-pw-4, so a digest stored by an earlier
    // round can't pass for this one's.
    const QString password = QString("fresh-pw-%1").arg(++round);
    const QString hashBefore = StoredUser("ann", "PASSWORD").toString();
    const QString titleBefore = StoredUser("ann", "TITLE").toString();
    Start(0, "r");
    ASSERT_TRUE(console->mainWindow);
    TfrmMain& w = *console->mainWindow;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
    const auto mark = [&](int row) { return w.gridUsers->model()->headerData(row, Qt::Vertical).toString(); };
    EXPECT_EQ(mark(0), "");
    EXPECT_FALSE(w.bUserPost->isEnabled());
    SetPasswordThroughDialog(w, password);
    // The title grows by one X for each stored round. Starting from an empty one, Yes stores "X",
    // No and Cancel keep it, and the last round stores "XX" at its second close.
    QTest::keyClicks(w.eTitle, "X");
    EXPECT_EQ(mark(0), kEditedRowMark);
    EXPECT_EQ(mark(1), "");
    EXPECT_TRUE(w.bUserPost->isEnabled());
    EXPECT_TRUE(w.bUserCancel->isEnabled());
    // Put in place only after the editing, so the post made by closing is the update it stops.
    if (c.postFails) RefuseUpdates("users", true);
    QStringList asked;
    Dialogs().ask = [&](QWidget*, const QString& t) {
      asked << t;
      return c.answer;
    };
    messages.clear();
    // QWidget::close returns false when the window refuses the close event; the window must then
    // still be visible with its row marked.
    EXPECT_EQ(w.close(), c.closes);
    EXPECT_EQ(asked, QStringList{"Save the changes to ann?"});
    EXPECT_EQ(w.isVisible(), !c.closes);
    EXPECT_EQ(StoredUser("ann", "PASSWORD").toString(), c.stored ? Md5Of(password) : hashBefore);
    EXPECT_EQ(StoredUser("ann", "TITLE").toString(), c.stored ? titleBefore + "X" : titleBefore);
    EXPECT_EQ(mark(0), c.closes ? "" : kEditedRowMark);
    if (!c.closes) {
      EXPECT_EQ(w.eTitle->text(), titleBefore + "X");   // nothing typed is lost
    }
    if (c.postFails) {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_TRUE(messages[0].startsWith("The changes to ann were not saved: ")) << messages[0].toStdString();
      EXPECT_TRUE(messages[0].contains("the row is locked")) << messages[0].toStdString();
      // Once the table takes the row again, Yes saves it and the window goes.
      RefuseUpdates("users", false);
      // The ask hook still answers Yes, so this close tries the same post again.
      EXPECT_TRUE(w.close());
      EXPECT_EQ(StoredUser("ann", "PASSWORD").toString(), Md5Of(password));
    }
    // Without this the next Start would build its console while the old one still existed, since
    // the old one is destroyed only at the assignment.
    console.reset();
  }
  // Nothing edited: the window closes without a question.
  Start(0, "r");
  QStringList asked;
  Dialogs().ask = [&](QWidget*, const QString& t) {
    asked << t;
    return Answer::Cancel;
  };
  console->mainWindow->show();
  EXPECT_TRUE(console->mainWindow->close());
  EXPECT_TRUE(asked.isEmpty());
}

// The administrative settings edited and not saved are asked about too.
TEST_F(AdminWindow, ClosingWithUnsavedSettingsAsksFirst) {
  SetRootDigest(Md5Of("r"));
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.show();
  const int depth = w.seAuditDepth->value();
  // Set relative to the value shown, so this is a change whatever depth the folder comes with.
  w.seAuditDepth->setValue(depth + 3);
  QStringList asked;
  Dialogs().ask = [&](QWidget*, const QString& t) {
    asked << t;
    return Answer::Yes;
  };
  EXPECT_TRUE(w.close());
  EXPECT_EQ(asked, QStringList{"Save the changes to the administrative settings?"});
  WithTable("admin", [&](TAdsTable& t) {
    t.First();
    EXPECT_EQ(t.FieldByName("HISTORY_DOMAIN_DEPTH")->AsInteger(), depth + 3);
  });
}

// "Set Administrative Password" opens over the console, has Cancel, and takes
// a new password by the same rule as "Set password".
TEST_F(AdminWindow, RootPasswordWindowOpensOverTheConsoleWithCancelAndTheUsersRule) {
  // Follows the current root password: rootWindow replaces it after each accepted change, so the
  // next round gives the right old one.
  QString root = "root-pw";
  SetRootDigest(Md5Of(root));
  AddUser("ann", "secret1");
  Start(0, root);
  TfrmMain& w = *console->mainWindow;
  const QRect screen = w.screen()->availableGeometry();
  // Keeps the console off the middle of the screen. On a free area of 1600 by 1200 it is 1200 by
  // 900 with its centre near 620, 470, while the screen's is near 800, 600, so a window centred on
  // the screen would be noticed.
  w.setGeometry(QRect(QPoint(), screen.size() * 3 / 4).translated(screen.topLeft() + QPoint(20, 20)));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  TfrmSetPass& s = *console->setPass;
  QTest::mouseClick(w.bAdminPass, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s, 60000));
  EXPECT_LE((s.frameGeometry().center() - w.frameGeometry().center()).manhattanLength(), 2)
      << s.frameGeometry().x() << "," << s.frameGeometry().y();

  // Cancel: the window goes, keeps nothing typed, changes nothing.
  s.ePasswordOld->setText(root);
  s.ePasswordNew->setText("cancelled");
  s.ePasswordConfirm->setText("cancelled");
  ASSERT_TRUE(s.bCancel);
  QTest::mouseClick(s.bCancel, Qt::LeftButton);
  EXPECT_FALSE(s.isVisible());
  for (QLineEdit* e : {s.ePasswordOld, s.ePasswordNew, s.ePasswordConfirm}) EXPECT_TRUE(e->text().isEmpty());
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_TRUE(console->dataModule->CheckLogin(0, root));

  // One rule for both windows.
  const auto userWindow = [&](const QString& password) {
    TfrmNewPassword d(&w);
    d.ePassword->setText(password);
    d.eConfirmation->setText(password);
    messages.clear();
    d.bOkClick();
    // Gives an empty string for an accepted password and the first message for a refused one.
    // rootWindow answers in the same form, so both compare with the second column of the cases.
    return messages.isEmpty() && d.result() == QDialog::Accepted ? QString() : messages.value(0);
  };
  const auto rootWindow = [&](const QString& password) {
    // After a refusal the window is still open, and after a change it has closed and opens again.
    // The fields are filled anew either way.
    QTest::mouseClick(w.bAdminPass, Qt::LeftButton);
    s.ePasswordOld->setText(root);
    s.ePasswordNew->setText(password);
    s.ePasswordConfirm->setText(password);
    messages.clear();
    QTest::mouseClick(s.Button1, Qt::LeftButton);
    if (messages.value(0) != kPasswordChanged) return messages.value(0);
    root = password;
    return QString();
  };
  // The limit lies between five and six characters: "abcde" is refused and "abcdef" accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"", kShortPassword}, {"abcd", kShortPassword}, {"abcde", kShortPassword}, {"abcdef", ""}, {"longer-one", ""}};
  for (auto [password, refused] : cases) {
    SCOPED_TRACE(password);
    EXPECT_EQ(userWindow(password), QString(refused));
    EXPECT_EQ(rootWindow(password), QString(refused));
    // After a refusal this proves that the old password still works, after a change that the new
    // one does.
    EXPECT_TRUE(console->dataModule->CheckLogin(0, root));
    if (*refused) {
      EXPECT_TRUE(s.isVisible());
      EXPECT_EQ(s.focusWidget(), s.ePasswordNew);  // the field to type again, active window or not
    }
  }
  EXPECT_EQ(root, "longer-one");
}

// The Audit tab's date edits and the event and tracking grids show a date
// alike, in the desktop's short date, and a date typed in it is read.
TEST_F(AdminWindow, DatesReadAlikeOnTheAuditTabAndInTheGrids) {
  SetRootDigest(Md5Of("r"));
  // 15 can't be a month, so a date shown or read with day and month swapped would be noticed.
  const QDate day(2026, 12, 15);
  AddRow("event", {{"USER_ID", 0}, {"EVENT_ID", 101}, {"EVENT_TIME", QDateTime(day, QTime(10, 20, 30))}});
  AddRow("tracking", {{"USER_ID", 0}, {"URL", "http://a.example/"}, {"ACCESS_TIME", QDateTime(day, QTime(11, 0, 5))}});
  AddAudit(1, "a.example", QDateTime(day.addDays(-1), QTime(9, 0)), 1, 0.1);
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.Today = [day] { return day; };
  w.show();
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == "Today") QTest::mouseClick(b, Qt::LeftButton);
  const QString format = DateFormatOf(QLocale::system());
  const QString shown = day.toString(format);
  EXPECT_EQ(w.deStatFrom->text(), shown);
  EXPECT_EQ(w.deStatTo->text(), shown);
  const auto timeCell = [](QTableView* grid) {
    QAbstractItemModel* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
      if (m->headerData(c, Qt::Horizontal).toString() == "Time") return m->index(0, c).data().toString();
    return QString("no column Time");
  };
  EXPECT_EQ(timeCell(w.gridEvents), shown + " 10:20:30");
  EXPECT_EQ(timeCell(w.gridTracking), shown + " 11:00:05");

  // The audit row is from the day before, outside a period of today alone.
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 0);
  w.deStatFrom->setFocus();
  w.deStatFrom->setCursorPosition(0);
  // Only the digits are typed, from the start of the field, and the edit supplies the separators.
  // With the format dd.MM.yyyy the keys are 14122026 and the field must read 14.12.2026.
  QTest::keyClicks(w.deStatFrom, day.addDays(-1).toString(QString(format).remove(QRegularExpression("[^dMy]"))));
  EXPECT_EQ(w.deStatFrom->text(), day.addDays(-1).toString(format));
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 1);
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
  // What was typed stays, so the next try corrects just the old password.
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

// Enter in the root password window presses its button, as in a dialog:
// "Change password" from the fields, the focused button otherwise.
TEST_F(AdminWindow, EnterInTheRootPasswordWindowPressesItsButton) {
  SetRootDigest(Md5Of("root-pw"));
  Start(0, "root-pw");
  ASSERT_TRUE(console->mainWindow);
  TfrmSetPass& s = *console->setPass;
  QTest::mouseClick(console->mainWindow->bAdminPass, Qt::LeftButton);
  ASSERT_TRUE(s.isVisible());
  QTest::keyClicks(s.ePasswordOld, "root-pw");
  QTest::keyClicks(s.ePasswordNew, "new-pw");
  QTest::keyClicks(s.ePasswordConfirm, "new-pw");
  QTest::keyClick(s.ePasswordConfirm, Qt::Key_Return);
  EXPECT_EQ(messages, QStringList{kPasswordChanged});
  EXPECT_FALSE(s.isVisible());
  EXPECT_TRUE(console->dataModule->CheckLogin(0, "new-pw"));

  // With Cancel focused, Enter cancels.
  messages.clear();
  QTest::mouseClick(console->mainWindow->bAdminPass, Qt::LeftButton);
  // With an old password but no new one, the change button would bring a message. None comes, so
  // Enter reached Cancel.
  QTest::keyClicks(s.ePasswordOld, "new-pw");
  s.bCancel->setFocus();
  // Qt has separate keys for Return and the keypad's Enter; this is the keypad's.
  QTest::keyClick(s.bCancel, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_FALSE(s.isVisible());
  EXPECT_TRUE(s.ePasswordOld->text().isEmpty());
}

TEST_F(AdminWindow, DeletingAUserAsksWithHowManyRowsGo) {
  SetRootDigest(Md5Of("r"));
  const int ann = AddUser("ann", "a");
  AddRow("user_policy", {{"USER_ID", ann}, {"DAY", QString(168, 'A')}});
  // With the policy row above, this makes the 2 rows of the question; the users row itself isn't
  // counted.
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

TEST_F(AdminWindow, ReportHeaderNamesTheUserAndThePeriodItSums) {
  SetRootDigest(Md5Of("r"));
  const int ann = AddUser("ann", "a");
  const int bob = AddUser("bob", "b");
  const QDate today(2026, 12, 19);   // a Saturday
  // The week button gives 13 to 19 December, seven days with both ends counted, so ann's row on
  // the first day and bob's on the last are both in the period.
  AddAudit(ann, "a.example", QDateTime(today.addDays(-6), QTime(9, 0)), 1, 0.1);
  AddAudit(bob, "b.example", QDateTime(today, QTime(9, 0)), 1, 0.1);
  Start(0, "r");
  TfrmMain& w = *console->mainWindow;
  w.Today = [today] { return today; };
  QStringList reports;
  w.ShowReport = [&](TfrmQRAudit& r) { reports << QString("%1 %2").arg(int(r.Kind())).arg(r.lUserPrint()); };
  w.bStatWeekClick();
  EXPECT_EQ(w.deStatFrom->Date(), today.addDays(-6));
  EXPECT_EQ(w.deStatTo->Date(), today);
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 2);
  w.bStatAuditReportClick();
  // The printed report says which days it covers.
  QString printed;
  // Kept aside while the hook reads a PDF and put back later, so the printed report isn't noted in
  // `reports`.
  const auto record = w.ShowReport;
  w.ShowReport = [&](TfrmQRAudit& r) { printed = PdfTextOf(r, home.root() + "/report.pdf"); };
  QTest::mouseClick(w.bStatAuditReport, Qt::LeftButton);
  const QString format = DateFormatOf(QLocale::system());
  const QString period = "Period: " + today.addDays(-6).toString(format) + " - " + today.toString(format);
  EXPECT_TRUE(printed.contains(period)) << period.toStdString() << "\n" << printed.toStdString();
  EXPECT_TRUE(printed.contains("b.example")) << printed.toStdString();
  w.ShowReport = record;
  w.rbSingleUser->setChecked(true);
  w.cbUser->setCurrentIndex(w.cbUser->findText("ann"));
  w.rgUserClick();
  EXPECT_EQ(console->dataModule->qStatAudit->RecordCount(), 1);
  // The report's kind follows the chosen tab: the noted report before this had kind 0, the next
  // one has 2.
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 60000));
  auto button = [&](const QString& text) {
    for (QToolButton* b : w.findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return static_cast<QToolButton*>(nullptr);
  };
  QToolButton* append = button("+");
  // The buttons are found by their captions: U+2714 is a check mark for post, U+2716 a cross for
  // cancel.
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
  // Lets the header finish its layout, so the widths kept below are the settled ones.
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
    // Compared with the width after the user's change, so a reset that falls back to default
    // widths fails here.
    EXPECT_EQ(header->sectionSize(id), idWidth);
    EXPECT_EQ(header->sectionSize(login), loginWidth);
    EXPECT_EQ(header->length(), grid->viewport()->width());
  };
  QTest::mouseClick(append, Qt::LeftButton);
  // The new row counts although it isn't posted yet: 2 stored and 1 being filled in.
  expectKept("append", 3);
  EXPECT_EQ(grid->model()->headerData(2, Qt::Vertical).toString(), kEditedRowMark);   // the row to fill in
  QTest::mouseClick(cancel, Qt::LeftButton);
  expectKept("cancel", 2);
  // This append follows a cancelled one, so a row left over from it would show in the count.
  QTest::mouseClick(append, Qt::LeftButton);
  QTest::keyClicks(w.eLogin, "cyrus");
  QTest::mouseClick(post, Qt::LeftButton);
  expectKept("post", 3);
  EXPECT_EQ(CountRows("users"), 3);
}
