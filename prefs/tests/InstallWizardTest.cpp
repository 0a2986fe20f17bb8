// The first-run wizard inside a real first start of the data module, on a
// program folder prepared by the checker: the user step, the page flow, the
// imports and what the start does with the wizard's outcome.
#include <gtest/gtest.h>

#include "favorites/FavoritesFilesPorts.h"
#include "platform/core/ProgramFolder.h"
#include "prefs/Installwizard.h"
#include "prefs/Installwizardfrm.h"
#include "store/tests/DataModuleSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace velm::test {
namespace {

// Drives InstallWizardSteps, mostly from inside DataModuleCreate: FirstStart installs a fake
// wizard whose callback builds the steps and hands them to the test's script. Expectations inside
// the script therefore see the module halfway through its start, and those after FirstStart see
// what the start made of the outcome. Results are read back from the users table, the registry,
// the event list and the log. The last test skips the start and works the real form with key
// presses and clicks.
constexpr const char* kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";
constexpr const char* kProgramKey = "\\Software\\Quillmarsh\\Velmorant";

class InstallWizardTest : public DataModuleTest {
 protected:
  // A blank first_started value is what makes the next start a first one; it has to be set before
  // the module is created.
  void SetUp() override {
    DataModuleTest::SetUp();
    SetRegistry(kSettingsKey, "first_started", "");
  }

  // Runs a first start; `script` drives the wizard the start shows.
  void FirstStart(const std::function<void(InstallWizardSteps&)>& script) {
    // The module must exist before the callback runs, since the steps take *dm; the script itself
    // does not run until DataModuleCreate shows the wizard.
    MakeModule();
    wizard = std::make_unique<FakeInstallWizard>([this, script](const QString& caption, bool showUserSave) {
      ++wizardShown;
      wizardCaption = caption;
      // The steps live only as long as this callback. A test that needs one of their values after
      // FirstStart has to copy it out, as the save box test does with shown.
      InstallWizardSteps steps(*dm, importers, home.programFolder());
      steps.UserSaveVisible = showUserSave;
      script(steps);
      clock = clock.addSecs(60);  // the user takes a while
    });
    dm->DataModuleCreate();
  }

  struct UserRow {
    int id = 0;
    QString password, session;
    // Both flags start as true, the opposite of what a new user should have, so a false in a row
    // was read from the table.
    bool admin = true, advancedAudit = true;
  };
  // Reads the rows in table order. The user name is trimmed before it is compared, while password
  // and session are kept exactly as stored.
  std::vector<std::pair<QString, UserRow>> Users() {
    std::vector<std::pair<QString, UserRow>> rows;
    WithTable("users", [&](TAdsTable& t) {
      for (t.First(); !t.Eof(); t.Next())
        rows.push_back({t.FieldByName("USERNAME")->AsString().trimmed(),
                        {t.FieldByName("USERID")->AsInteger(), t.FieldByName("PASSWORD")->AsString(),
                         t.FieldByName("SESSION")->AsString(), t.FieldByName("ADMIN")->AsBoolean(),
                         t.FieldByName("ADVANCED_AUDIT")->AsBoolean()}});
    });
    return rows;
  }

  static void Type(InstallWizardSteps& s, const QString& login, const QString& password, const QString& again) {
    s.Login = login;
    s.Password = password;
    s.Password2 = again;
  }

  // The outcome of a start is read from the application title, which equals kTerminateTitle when
  // the start gave up.
  bool Terminated() const { return ApplicationTitle() == QLatin1String(kTerminateTitle); }

  // Importers have to be filled in before FirstStart, because the steps are built with them. One
  // left empty, such as Netscape in the failed imports test, gives a box that is disabled and
  // unticked.
  WizardImporters importers;
  std::unique_ptr<FakeInstallWizard> wizard;
  int wizardShown = 0;
  QString wizardCaption;
};

TEST_F(InstallWizardTest, RefusedUserStepsWriteNothingAndStayOnThePage) {
  struct Case {
    QString login, password, again;
    QString message;
    WizardFocus focus;
    bool boxesEmptied;
  };
  // The cases share one steps object, which works because a refusal leaves the wizard on the user
  // page. The last login has 21 letters and is refused for its length alone, as its two passwords
  // agree.
  const Case cases[] = {
      {"   ", "secret", "secret", kLoginBlank, WizardFocus::Login, false},
      {"anna", "", "", kPasswordBlank, WizardFocus::Password, false},
      {"anna", "secret", "secreT", kPasswordMismatch, WizardFocus::Password, true},
      {QString(21, 'a'), "secret", "secret", kLoginTooLong, WizardFocus::Login, false},
  };
  FirstStart([&](InstallWizardSteps& s) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message.toStdString());
      // Messages pile up in the fixture, so without this the second case would also see the first
      // one's text.
      dialogs.messages.clear();
      Type(s, c.login, c.password, c.again);
      s.Next();
      EXPECT_EQ(dialogs.messages, QStringList{c.message});
      EXPECT_EQ(s.Page, WizardPage::user);
      EXPECT_EQ(s.Focus, c.focus);
      // In the case with blank passwords the boxes are empty from the start, so it counts as
      // emptied although boxesEmptied is false. Only the mismatch really clears them.
      EXPECT_EQ(s.Password.isEmpty() && s.Password2.isEmpty(), c.boxesEmptied || c.password.isEmpty());
      EXPECT_FALSE(dm->LoggedIn);
    }
    // Checked while the wizard is still up, so nothing the start does afterwards can hide a row
    // written by a refused step.
    EXPECT_TRUE(Users().empty());
    EXPECT_TRUE(ReadRegistry(kProgramKey, "username").isEmpty());
  });
  // Ended without a user: the start stops and the next start is a first start again.
  EXPECT_TRUE(Terminated());
  EXPECT_TRUE(ReadRegistry(kSettingsKey, "first_started").isEmpty());
}

TEST_F(InstallWizardTest, NewUserIsWrittenLoggedInAndRemembered) {
  QString session;
  FirstStart([&](InstallWizardSteps& s) {
    s.UserSave = true;  // the box is hidden: it does not count
    Type(s, "  Anna ", "pass word ", "pass word ");
    s.Next();
    EXPECT_EQ(s.Page, WizardPage::fav);
    // The login is trimmed and put in lower case, "  Anna " becoming "anna", whereas the password
    // keeps its trailing blank.
    EXPECT_EQ(s.Login, "anna");
    EXPECT_TRUE(dm->LoggedIn);
    EXPECT_TRUE(dm->FirstStart);  // a new user keeps the first start
    // Kept for comparison after the start: the same session has to stand in the user's row and in
    // the registry.
    session = dm->SessionId;
  });
  EXPECT_EQ(wizardShown, 1);
  EXPECT_EQ(wizardCaption, "Velmorant Installation Wizard");
  ASSERT_FALSE(Terminated());
  const auto users = Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].first, "anna");
  EXPECT_EQ(users[0].second.password, Md5Of("pass word "));  // the blank is part of the password
  EXPECT_EQ(users[0].second.session, session);
  EXPECT_EQ(session.size(), 10);
  EXPECT_FALSE(users[0].second.admin);
  EXPECT_FALSE(users[0].second.advancedAudit);
  EXPECT_EQ(ReadRegistry(kProgramKey, "username"), "anna");
  EXPECT_EQ(ReadRegistry(kProgramKey, "session_id"), session);
  // UserSave was ticked, but the hidden box leaves the session an expiring one.
  EXPECT_EQ(ReadRegistry(kProgramKey, "session_unexpired"), "0");
  EXPECT_EQ(ReadRegistry(kSettingsKey, "first_started"), "1");
  // The start went on with the wizard's session: no log-in dialog.
  EXPECT_EQ(login.shown, 0);
  EXPECT_EQ(dm->UserId, users[0].second.id);
}

TEST_F(InstallWizardTest, SaveBoxCountsOnlyWhenTheAdministratorAllowsIt) {
  SetAdmin(3, 30.0 / 1440, true);
  bool shown = false;
  FirstStart([&](InstallWizardSteps& s) {
    shown = s.UserSaveVisible;
    // The same tick as in the new user test, where the hidden box gave "0"; here the box is
    // visible and the registry gets "1".
    s.UserSave = true;
    Type(s, "bob", "pw", "pw");
    s.Next();
  });
  EXPECT_TRUE(shown);
  EXPECT_EQ(ReadRegistry(kProgramKey, "session_unexpired"), "1");
}

TEST_F(InstallWizardTest, ExistingUserNeedsTheRightPasswordAndNoConfirmation) {
  // Added before the start, so the user step finds a row for "carl" and takes the path of an
  // existing user, even when "Carl" is typed.
  const int id = AddUser("carl", "right");
  FirstStart([&](InstallWizardSteps& s) {
    Type(s, "Carl", "wrong", "wrong");
    s.Next();
    EXPECT_EQ(dialogs.messages, QStringList{kWrongPassword});
    EXPECT_EQ(s.Page, WizardPage::user);
    EXPECT_EQ(s.Focus, WizardFocus::Login);
    EXPECT_FALSE(dm->LoggedIn);

    // The second password differs on purpose. A new user would be refused with kPasswordMismatch
    // here, but for an existing one only the first password is compared with the stored one.
    Type(s, "Carl", "right", "something else");
    s.Next();
    EXPECT_EQ(s.Page, WizardPage::fav);
    EXPECT_EQ(dm->UserId, id);
    // Logging in as an existing user ends the first start, while creating a new user keeps it.
    EXPECT_FALSE(dm->FirstStart);
  });
  ASSERT_FALSE(Terminated());
  const auto users = Users();
  ASSERT_EQ(users.size(), 1u);  // no second row
  EXPECT_EQ(users[0].second.password, Md5Of("right"));
  EXPECT_EQ(users[0].second.session, ReadRegistry(kProgramKey, "session_id"));
  const auto events = Events();
  // Exactly one event is expected, so the refused attempt before it must not have left one of its
  // own.
  EXPECT_EQ(std::count(events.begin(), events.end(), int(eiFirstStart)), 1);
}

TEST_F(InstallWizardTest, PagesAndButtonsFollowTheSteps) {
  FirstStart([&](InstallWizardSteps& s) {
    struct Expect {
      WizardPage page;
      bool prev, cancel;
      const char* next;
    };
    // The text names the step just taken and shows up in a failure. Next has to be visible at each
    // point, so it is not part of Expect.
    const auto check = [&](const char* after, Expect e) {
      SCOPED_TRACE(after);
      EXPECT_EQ(s.Page, e.page);
      EXPECT_EQ(s.PrevVisible, e.prev);
      EXPECT_EQ(s.CancelVisible, e.cancel);
      EXPECT_TRUE(s.NextVisible);
      EXPECT_EQ(s.NextCaption, e.next);
    };
    check("start", {WizardPage::user, false, true, "Next"});
    Type(s, "dora", "pw", "pw");
    s.Next();
    check("user step", {WizardPage::fav, false, true, "Next"});
    s.Next();  // nothing to import
    check("fav step", {WizardPage::def, true, true, "Next"});
    s.Prev();
    check("back from def", {WizardPage::fav, false, true, "Next"});
    s.Prev();
    check("back from fav", {WizardPage::user, false, true, "Next"});
    // The boxes still hold dora's login and password. She has a row by now, so the step must
    // accept her again without adding a second one, which the count of users after the start
    // confirms.
    s.Next();  // the user step again, for the same user
    s.Next();
    s.Next();  // no default bookmarks in this build: on to the end
    check("def step", {WizardPage::cpu, true, false, "Finish"});
    s.Prev();
    check("back from cpu", {WizardPage::def, true, true, "Next"});
    s.Next();
    // Reaching the last page does not finish the wizard; that takes one more Next, on the button
    // now captioned "Finish".
    EXPECT_FALSE(s.Finished);
    s.Next();
    EXPECT_TRUE(s.Finished);
  });
  EXPECT_EQ(Users().size(), 1u);
  EXPECT_FALSE(Terminated());
}

TEST_F(InstallWizardTest, FailedImportsKeepTheirBoxesAndTheWizardWaits) {
  int ieRuns = 0;
  bool ieWorks = false;
  importers.ImportIE = [&] {
    ++ieRuns;
    // A failing import reports itself by throwing. ieWorks is flipped in the middle of the script,
    // so that the second try succeeds.
    if (!ieWorks) throw std::runtime_error("no favourites folder");
    return true;
  };
  QStringList loaded;
  importers.LoadDefaultBookmarks = [&] { throw std::runtime_error("broken favourites table"); };
  // The file is noted before the throw, so failed attempts appear in loaded as well.
  importers.LoadQK = [&](const QString& file) { loaded << file; throw std::runtime_error("qk failed"); };
  importers.LoadPopups = [&](const QString& file) { loaded << file; };
  importers.LoadAds = [&](const QString& file) { loaded << file; };
  FirstStart([&](InstallWizardSteps& s) {
    EXPECT_TRUE(s.ImportIE.enabled);
    EXPECT_FALSE(s.ImportNetscape.enabled);
    EXPECT_FALSE(s.ImportNetscape.checked);
    Type(s, "eve", "pw", "pw");
    s.Next();
    s.ImportIE.checked = true;
    // The import throws, so the wizard stays on this page with the box still ticked, ready to be
    // tried again by the next Next.
    s.Next();
    EXPECT_EQ(s.Page, WizardPage::fav);
    EXPECT_TRUE(s.ImportIE.checked);
    ieWorks = true;
    s.Next();  // tried again
    EXPECT_EQ(ieRuns, 2);
    EXPECT_FALSE(s.ImportIE.checked);
    EXPECT_EQ(s.Page, WizardPage::def);

    // One Next runs all four loads: bookmarks and quick keys throw, pop-ups and ads succeed and
    // lose their ticks.
    s.Next();
    EXPECT_EQ(s.Page, WizardPage::def);  // the bookmarks hold the wizard here
    EXPECT_TRUE(s.DatabaseFavorites.checked);
    EXPECT_TRUE(s.DatabaseQK.checked);
    EXPECT_FALSE(s.DatabasePopups.checked);  // the loads after a failure still run
    EXPECT_FALSE(s.DatabaseAds.checked);
    s.DatabaseFavorites.checked = false;  // cleared by hand
    // The quick keys fail a second time here, yet the page moves on. Only the failed bookmarks
    // hold the wizard on this page.
    s.Next();
    EXPECT_EQ(s.Page, WizardPage::cpu);
  });
  const QString folder = home.programFolder();
  // The quick keys stand at both ends because their box stayed ticked after the first failure;
  // pop-ups and ads were done and are not loaded again.
  EXPECT_EQ(loaded, (QStringList{folder + "/default_quickkeys.xml", folder + "/default_popups.xml",
                                 folder + "/default_ads.xml", folder + "/default_quickkeys.xml"}));
  EXPECT_TRUE(Log().contains("broken favourites table"));
}

TEST_F(InstallWizardTest, ThisBuildLoadsTheShippedQuickKeysAndOffersNoOtherImport) {
  FirstStart([&](InstallWizardSteps&) {
    // A second set of steps replaces the one from FirstStart, because this test needs the
    // importers the build really offers and the folder with the shipped lists instead of the
    // prepared one.
    InstallWizardSteps s(*dm, AvailableImporters(*dm), QStringLiteral(VELM_BIN_DIR));
    for (const WizardBox* box : {&s.ImportIE, &s.ImportNetscape, &s.ImportVelmorant, &s.DatabaseFavorites,
                                 &s.DatabasePopups, &s.DatabaseAds}) {
      EXPECT_FALSE(box->enabled);
      EXPECT_FALSE(box->checked);
    }
    EXPECT_TRUE(s.DatabaseQK.enabled);
    EXPECT_TRUE(s.DatabaseQK.checked);
    Type(s, "ida", "pw", "pw");
    s.Next();
    s.Next();
    s.Next();
    EXPECT_FALSE(s.DatabaseQK.checked);
    EXPECT_EQ(s.Page, WizardPage::cpu);
  });
  int keys = 0, others = 0;
  WithTable("qk", [&](TAdsTable& t) {
    // The condition picks which counter is raised, so a key stored for any other user shows up in
    // others.
    for (t.First(); !t.Eof(); t.Next())
      (t.FieldByName("USER_ID")->AsInteger() == dm->UserId ? keys : others)++;
  });
  EXPECT_GE(keys, 20);  // folders and keys of the shipped list
  EXPECT_EQ(others, 0);
}

TEST_F(InstallWizardTest, TheShippedFavouritesLoadSilentlyOnceTheFavouritesFilesAreThere) {
  // Notes the file and the dialogs flag in one string, so a single comparison checks both, and
  // reports success so that the box is cleared.
  struct Files : favorites::FavoritesFilesPort {
    QStringList loads;
    void SaveFavoritesToFile(int, const QString&) override {}
    bool LoadFavoritesFromFile(const QString& fileName, bool dialogs) override {
      loads << fileName + (dialogs ? " with dialogs" : " silently");
      return true;
    }
  } files;
  // Has to be in place before AvailableImporters is called: with this port the bookmarks box is
  // enabled, in the test above it is not. Declared after files, it is also destroyed first, so the
  // port never points at a dead object.
  PortInstallation<favorites::FavoritesFilesPort> installed(favorites::favoritesFilesPort, &files);
  FirstStart([&](InstallWizardSteps&) {
    InstallWizardSteps s(*dm, AvailableImporters(*dm), QStringLiteral(VELM_BIN_DIR));
    EXPECT_TRUE(s.DatabaseFavorites.enabled);
    EXPECT_TRUE(s.DatabaseFavorites.checked);
    Type(s, "ida", "pw", "pw");
    // Three steps: user, favourites page, then the default lists, where the load happens.
    for (int i = 0; i < 3; ++i) s.Next();
    EXPECT_FALSE(s.DatabaseFavorites.checked);
  });
  EXPECT_EQ(files.loads, QStringList({ExecutableFolder() + "/default_bookmarks.xml silently"}));
}

TEST_F(InstallWizardTest, CancelAfterTheUserStepKeepsTheUser) {
  // The script returns without reaching Finished, which is how a cancel looks to the start. With a
  // user logged in the start carries on; in the refused test, where nobody was, it terminates.
  FirstStart([&](InstallWizardSteps& s) {
    Type(s, "fay", "pw", "pw");
    s.Next();
    s.Next();  // on the page def, then Cancel
  });
  EXPECT_FALSE(Terminated());
  EXPECT_TRUE(dm->LoggedIn);
  EXPECT_EQ(ReadRegistry(kSettingsKey, "first_started"), "1");
}

TEST_F(InstallWizardTest, FormShowsTheStepsAndTidiesTheLogin) {
  MakeModule();
  // DataModuleCreate is not called in this test, so the connection, the table passwords and the
  // event table are prepared by hand before the form uses them.
  dm->AdsConnection1->SetConnectPath(home.dataFolder());
  dm->AdsConnection1->Connect();
  dm->SetQueryTablePasswords();
  OpenEncryptedTable(dm->tblEvent);
  TfrmInstallWizard form(*dm, {}, home.programFolder());
  QStringList shown;
  // Collects the messages in a list, so no message box has to be answered while the test runs.
  form.Steps().ShowMessage = [&](const QString& text) { shown << text; };
  form.chbUserSave->setVisible(false);
  form.show();
  // Focus and key events need a window that is really on screen, and the focus checks below depend
  // on it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, 60000));
  EXPECT_EQ(form.Notebook1->currentIndex(), 0);
  EXPECT_FALSE(form.bPrev->isVisible());
  // The box may be ticked or not, but it must never be ticked while it is disabled.
  EXPECT_FALSE(form.chbDatabaseQK->isChecked() && !form.chbDatabaseQK->isEnabled());

  form.eUserLogin->setFocus();
  QTest::keyClicks(form.eUserLogin, " Gus ");
  form.eUserPassword->setFocus();  // the log-in box loses the focus
  EXPECT_EQ(form.eUserLogin->text(), "gus");

  QTest::keyClicks(form.eUserPassword, "pw");
  QTest::keyClicks(form.eUserPassword2, "px");
  QTest::mouseClick(form.bNext, Qt::LeftButton);
  EXPECT_EQ(shown, QStringList{kPasswordMismatch});
  EXPECT_TRUE(form.eUserPassword->text().isEmpty());
  EXPECT_TRUE(form.eUserPassword2->text().isEmpty());
  EXPECT_TRUE(form.eUserPassword->hasFocus());
  EXPECT_TRUE(form.pButtons->isEnabled());

  QTest::keyClicks(form.eUserPassword, "pw");
  QTest::keyClicks(form.eUserPassword2, "pw");
  QTest::mouseClick(form.bNext, Qt::LeftButton);
  EXPECT_EQ(form.Notebook1->currentIndex(), 1);
  EXPECT_TRUE(dm->LoggedIn);
  // With nothing to import, two clicks pass the favourites and the default lists and end on the
  // last page, index 3.
  QTest::mouseClick(form.bNext, Qt::LeftButton);
  QTest::mouseClick(form.bNext, Qt::LeftButton);
  EXPECT_EQ(form.Notebook1->currentIndex(), 3);
  EXPECT_EQ(form.bNext->text(), "Finish");
  EXPECT_FALSE(form.bClose->isVisible());
  QTest::mouseClick(form.bNext, Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(ReadRegistry(kProgramKey, "session_unexpired"), "0");
}

}  // namespace
}  // namespace velm::test
