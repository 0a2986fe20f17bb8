/*
 * Checks who may use the program and when: the weekly mask of permitted hours, log-in and log-out,
 * taking up an earlier session, and the minute timer that keeps a session alive or ends it. Most
 * tests prepare rows, registry values and log-in attempts, create the module, and then compare its
 * fields, the stored rows and the recorded messages. Timer tests set window.exists, move the clock
 * and call timerOkTimer themselves, so no real minutes pass. The log-in form's layout test is
 * different: it shows the real dialog and measures it on screen.
 */
#include <gtest/gtest.h>

#include "platform/ads/AdsQuery.h"
#include "store/Loginfrm.h"
#include "store/tests/DataModuleSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSet>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace velm::test {
namespace {

int Count(const std::vector<int>& events, TEventId id) { return int(std::count(events.begin(), events.end(), int(id))); }

// ---- Permitted hours --------------------------------------------------------

QString MaskWith(int position, QChar c, int length = 168) {
  // 'A' refuses nothing, so only the replaced character can refuse an hour. The default length is
  // 7 * 24 = 168 hours; a position beyond the length leaves the mask all 'A'.
  QString m(length, QLatin1Char('A'));
  if (position < length) m[position] = c;
  return m;
}

// The letter's distance from 'A' is a set of four bits, one for each quarter of the hour with the
// lowest bit first, and a set bit refuses. 'B' is 1 and refuses minutes 0 to 14, 'I' is 8 and
// refuses 45 to 59, 'P' is 15 and refuses the whole hour.
TEST(PermittedHours, QuarterBitsOfOneHour) {
  const QDate monday(2026, 12, 14);
  struct Case {
    QChar c;
    int minute;
    bool allowed;
  };
  const Case cases[] = {{'B', 0, false},  {'B', 14, false}, {'B', 15, true},  {'B', 59, true},
                        {'I', 44, true},  {'I', 45, false}, {'I', 59, false}, {'I', 0, true},
                        {'P', 0, false},  {'P', 30, false}, {'P', 59, false}, {'A', 0, true},
                        {'A', 59, true}};
  for (const Case& c : cases) {
    // The week starts on Sunday, so Monday 09:00 is character 1 * 24 + 9 = 33.
    EXPECT_EQ(IsTimeAllowedByMask(MaskWith(33, c.c), QDateTime(monday, QTime(9, c.minute))), c.allowed)
        << QString(c.c).toStdString() << " minute " << c.minute;
  }
  // Only that hour is touched.
  EXPECT_TRUE(IsTimeAllowedByMask(MaskWith(33, 'P'), QDateTime(monday, QTime(8, 59))));
  // 08:59 and 10:00 fall on characters 32 and 34, the direct neighbours of the refused hour.
  EXPECT_TRUE(IsTimeAllowedByMask(MaskWith(33, 'P'), QDateTime(monday, QTime(10, 0))));
}

// Sunday 00:00 is character 0 and Saturday 23:59 is 6 * 24 + 23 = 167. An index shifted by one day
// or hour would fail at one of these ends.
TEST(PermittedHours, EndsOfTheWeekAndShortMasks) {
  const QDateTime sundayStart(QDate(2026, 12, 13), QTime(0, 0));
  const QDateTime saturdayEnd(QDate(2026, 12, 19), QTime(23, 59));
  EXPECT_FALSE(IsTimeAllowedByMask(MaskWith(0, 'P'), sundayStart));
  EXPECT_TRUE(IsTimeAllowedByMask(MaskWith(0, 'P'), saturdayEnd));
  EXPECT_FALSE(IsTimeAllowedByMask(MaskWith(167, 'I'), saturdayEnd));
  EXPECT_TRUE(IsTimeAllowedByMask(MaskWith(167, 'P'), sundayStart));
  // Missing characters allow their hours; an empty mask allows everything.
  EXPECT_FALSE(IsTimeAllowedByMask(QString(10, 'P'), sundayStart));
  // Ten characters reach only to Sunday 09:59, so character 167 is missing and its hour is
  // allowed.
  EXPECT_TRUE(IsTimeAllowedByMask(QString(10, 'P'), saturdayEnd));
  EXPECT_TRUE(IsTimeAllowedByMask(QString(), saturdayEnd));
}

// ---- Log-in -----------------------------------------------------------------

TEST_F(DataModuleTest, LogInWritesEvent103OnceAndSwitchesTheUserTables) {
  const int id = AddUser("ann", "secret");
  login.attempts = {{"ann", "secret", true}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  EXPECT_EQ(m.UserId, id);
  EXPECT_EQ(m.UserFirst, "ann first");
  EXPECT_EQ(m.SessionId.size(), 10);
  EXPECT_TRUE(login.saveBoxHidden);  // unexpired sessions are not allowed
  // The per-user tables share this condition, and the schedule table joins it to its own fixed
  // one. Without it a user would see the rows of others.
  const QString f = "USER_ID=" + QString::number(id);
  EXPECT_EQ(m.tblHistory->Filter(), f);
  EXPECT_EQ(m.tblQK->Filter(), f);
  EXPECT_EQ(m.tblPopups->Filter(), f);
  EXPECT_EQ(m.tblEmailsTarget->Filter(), f);
  EXPECT_TRUE(m.tblLinkExclude->Active());
  EXPECT_EQ(m.tblScheduleRecent->Filter(),
            "VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND " + f);
  EXPECT_EQ(Count(Events(), eiLoginOk), 1);
  // The user's row carries the new session and its heartbeat.
  WithTable("users", [&](TAdsTable& t) {
    ASSERT_TRUE(t.Locate("USERID", id));
    EXPECT_EQ(t.FieldByName("SESSION")->AsString(), m.SessionId);
    // Exact equality is possible because the test's clock stands still during the log-in.
    EXPECT_DOUBLE_EQ(t.FieldByName("SESSION_LASTACCESS")->AsFloat(), ToDayNumber(clock));
  });
  // The id is kept in the registry as well as in the user's row; a later start compares the two to
  // take the session up again.
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant", "session_id"), m.SessionId);
}

// Each refused attempt brings the dialog back. The third showing finds the script empty and
// cancels, which gives three showings but two messages.
TEST_F(DataModuleTest, WrongPasswordAsksAgainAndLogsNobodyIn) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "wrong"}, {"ann' or '1'='1", "x"}};
  TdmKestrova& m = Start();
  EXPECT_EQ(login.shown, 3);
  EXPECT_EQ(dialogs.messages, (QStringList{"Incorrect username or password!", "Incorrect username or password!"}));
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_EQ(ApplicationTitle(), "terminate");
  // The module is destroyed before the events are read, so anything written on the way out is
  // counted too.
  dm.reset();
  EXPECT_EQ(Count(Events(), eiLoginOk), 0);
}

TEST_F(DataModuleTest, LogInOutsideThePermittedHoursIsRefused) {
  const int id = AddUser("ann", "secret");
  SetPolicy(id, MaskWith(33, 'B'));  // Monday 09:00-09:14 refused
  clock = QDateTime(QDate(2026, 12, 14), QTime(9, 5));
  login.attempts = {{"  ann", "secret"}, {"ann", "secret"}};
  TdmKestrova& m = MakeModule();
  int attempt = 0;
  m.LoginDialogFactory = [&] { return std::make_unique<ScriptedLoginDialog>(&login); };
  dialogs.onMessage = [&] {
    // The second message is the refusal for the hour. Moving the clock to 09:15, where 'B' no
    // longer refuses, shows that the refused attempt is not accepted afterwards.
    if (++attempt == 2) clock = QDateTime(QDate(2026, 12, 14), QTime(9, 15));
  };
  m.DataModuleCreate();
  // Blanks typed around the name: stored trimmed, looked up as typed (no such user).
  ASSERT_EQ(dialogs.messages.size(), 2);
  EXPECT_EQ(dialogs.messages[0], "Incorrect username or password!");
  EXPECT_EQ(ReadRegistry("\\Software\\Quillmarsh\\Velmorant", "username"), "ann");
  EXPECT_EQ(dialogs.messages[1],
            "You are not authorized to log in during this time period.\n"
            "Contact your system administrator if you have any questions.");
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_EQ(ApplicationTitle(), "terminate");
}

// The same log-out is tried with both answers. After "Yes" the tables are filtered to user 0
// rather than left unfiltered, since an open table without a filter would show everybody's rows.
TEST_F(DataModuleTest, LogOutReturnsTheTablesToNobody) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  dialogs.confirmAnswer = false;
  m.aLogoutExecute(nullptr);
  EXPECT_TRUE(m.LoggedIn);  // "No" keeps everything
  dialogs.confirmAnswer = true;
  m.aLogoutExecute(nullptr);
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_EQ(m.UserId, 0);
  // With nobody logged in the name is a single blank, not an empty string.
  EXPECT_EQ(m.UserName, " ");
  EXPECT_FALSE(m.tblLinkExclude->Active());
  EXPECT_EQ(m.tblHistory->Filter(), "USER_ID=0");
  EXPECT_EQ(m.tblKSTreeKeywords->Filter(), "USER_ID=0");
  // The filter text has no effect unless Filtered is on, so both are checked.
  EXPECT_TRUE(m.tblKSTreeKeywords->Filtered());
  EXPECT_EQ(m.tblScheduleRecent->Filter(),
            "VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND USER_ID=0 ");
  EXPECT_FALSE(m.SessionId.isEmpty());  // kept for the next log-in
}

// Needs no tables, because MakeSessionId works before DataModuleCreate. The alphabet has no
// blanks, backslashes, or single or double quotes; a generator that used them would be caught
// here.
TEST(SessionIds, TenCharactersOfTheAlphabetAndNeverTheSame) {
  TempHome home;
  TdmKestrova dm;
  const QString alphabet =
      "1234567890qwertyuiopasdfghjkl[];zxcvbnm,./QWERTYUIOP{}|ASDFGHJKL:ZXCVBNM<>?`~!@#$%^&*()_+";
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString id = dm.MakeSessionId();
    ASSERT_EQ(id.size(), 10);
    for (QChar c : id) ASSERT_TRUE(alphabet.contains(c)) << id.toStdString();
    seen.insert(id);
  }
  // The set drops duplicates, so one repeated id would make it smaller than 200.
  EXPECT_EQ(seen.size(), 200);
}

TEST(LoginForm, HelpNamesTheDefaultUserButNoPassword) {
  TempHome home;
  const QString text = TfrmLogin::HelpText();
  EXPECT_TRUE(text.startsWith("Default username: \"velmorant\"")) << text.toStdString();
  // Compared with the function's result, not with a literal, so the check still holds when the
  // default changes. The next line pins the value itself.
  EXPECT_FALSE(text.contains(DefaultUserPassword()));
  EXPECT_EQ(DefaultUserPassword(), "tulipwand");
  TfrmLogin form;
  EXPECT_EQ(form.ePassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.chbSave->text(), "Never ask me for user name/password");
}

// The log-in dialog is made at the size its contents need, and asks at it:
// its check box has room for its whole text, and without the box (unexpired
// sessions not allowed) it is shorter. (A window made smaller grows as it
// shows, and a window system that answers late about the window as made
// squashes it back, as the log-in's pending events run.)
TEST(LoginForm, OpensLaidOutWithTheWholeTextOfItsCheckBox) {
  TempHome home;
  {
    TfrmLogin made;
    // expandedTo takes the larger width and the larger height, so equality means that neither side
    // is below the minimum.
    EXPECT_EQ(made.size(), made.size().expandedTo(made.minimumSizeHint()));
  }
  struct Shown {
    QSize size;
    int box = 0, boxWanted = 0;
    bool boxShown = false;
  };
  // The dialog as the log-in shows it, seen on screen from inside its modal loop.
  const auto ask = [](bool hideBox) {
    std::unique_ptr<LoginDialog> dialog = CreateLoginForm();
    if (hideBox) dialog->HideSaveBox();
    Shown shown;
    // Execute does not return while the dialog is open, so the measuring is done by a timer that
    // fires inside its event loop.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* form = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
      // Sizes are read only once the window is exposed, since they can still change while it is
      // being shown.
      if (!form || !form->windowHandle() || !form->windowHandle()->isExposed()) {
        // After 60 seconds the dialog is closed unmeasured so that the test ends. The result keeps
        // its defaults, and the expectations on the full dialog then fail.
        if (waited.elapsed() > 60000 && form) form->reject();
        return;
      }
      poll.stop();
      // Taken before reject, because the check box no longer counts as visible once the dialog is
      // hidden.
      shown = {form->size(), form->chbSave->width(), form->chbSave->sizeHint().width(), form->chbSave->isVisible()};
      form->reject();
    });
    poll.start(20);
    EXPECT_FALSE(dialog->Execute());
    return shown;
  };
  const Shown full = ask(false);
  EXPECT_TRUE(full.boxShown);
  // Without this, two unmeasured widths of 0 would satisfy the comparison below.
  EXPECT_GT(full.boxWanted, 0);
  EXPECT_GE(full.box, full.boxWanted) << "the check box reads \"Never ask me for user name/password\" cut";
  const Shown noBox = ask(true);
  EXPECT_FALSE(noBox.boxShown);
  EXPECT_LT(noBox.size.height(), full.size.height());
  // Hiding the box takes away a row, so only the height may shrink.
  EXPECT_EQ(noBox.size.width(), full.size.width());
}

// ---- Sessions ---------------------------------------------------------------

struct SessionCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  bool allowUnexpired;
  const char* unexpiredFlag;  // registry session_unexpired
  int minutesAgo;             // last heartbeat of the row
  bool sameSession;           // the row still holds this machine's session
  bool reused;
};

// SetUp runs anew for each case, so no case sees another's tables.
class SessionReuse : public DataModuleTest, public ::testing::WithParamInterface<SessionCase> {};

// A session is taken up when the row holds the same id and its heartbeat is recent enough, or of
// any age if both the admin setting and the registry flag allow it. Then no dialog is shown and
// the id stays; otherwise the scripted log-in runs and a new id is made.
TEST_P(SessionReuse, TakesUpOnlyAValidSession) {
  const SessionCase c = GetParam();
  SetAdmin(3, 30.0 / 1440, c.allowUnexpired);
  const QString mine = "Ab3[x;Z|9~";
  const int id = AddUser("ann", "secret", false, c.sameSession ? mine : QString("zzzzzzzzzz"),
                         ToDayNumber(clock.addSecs(-60 * c.minutesAgo)));
  SetRegistry("\\Software\\Quillmarsh\\Velmorant", "session_id", mine);
  SetRegistry("\\Software\\Quillmarsh\\Velmorant", "session_unexpired", c.unexpiredFlag);
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = MakeModule();
  // Where unexpired sessions are not allowed, the id must already be in the module, as it is after
  // a log-out in the same run.
  if (!c.allowUnexpired) m.SessionId = mine;  // a session of this run (after a log-out)
  m.DataModuleCreate();
  ASSERT_TRUE(m.LoggedIn);
  EXPECT_EQ(m.UserId, id);
  EXPECT_EQ(login.shown, c.reused ? 0 : 1);
  EXPECT_EQ(m.SessionId == mine, c.reused);
  dm.reset();
  // Taking up a session is recorded as a log-in too, so the count is 1 in both outcomes.
  EXPECT_EQ(Count(Events(), eiLoginOk), 1);
}

// The limit is 30 minutes: 10 passes, while 31 and 40 do not. "Unexpired" is 60 * 24 * 20 = 28800
// minutes old, 20 days, and passes only through its flag. "SameRunExpired" has the flag as well,
// but the admin setting overrules it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionReuse,
    ::testing::Values(SessionCase{"Valid", true, "0", 10, true, true},
                      SessionCase{"Expired", true, "0", 40, true, false},
                      SessionCase{"Unexpired", true, "1", 60 * 24 * 20, true, true},
                      SessionCase{"TakenOverElsewhere", true, "1", 10, false, false},
                      SessionCase{"SameRunAfterLogout", false, "1", 10, true, true},
                      SessionCase{"SameRunExpired", false, "1", 31, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DataModuleTest, SessionOfAnotherUserIsNotTakenUpWhenItsHoursRefuse) {
  const QString mine = "Ab3[x;Z|9~";
  SetAdmin(3, 30.0 / 1440, true);
  // The heartbeat is 300 seconds old, well within the limit, so only the policy of all 'P' can
  // refuse this session. The log-in then falls back to the dialog, where ann's attempt is waiting.
  const int bob = AddUser("bob", "pw", false, mine, ToDayNumber(clock.addSecs(-300)));
  SetPolicy(bob, QString(168, 'P'));
  const int ann = AddUser("ann", "secret");
  SetRegistry("\\Software\\Quillmarsh\\Velmorant", "session_id", mine);
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  EXPECT_EQ(m.UserId, ann);
  EXPECT_EQ(login.shown, 1);
}

// ---- The minute timer ---------------------------------------------------------

TEST_F(DataModuleTest, HeartbeatWritesEvent1AndKeepsTheSessionAlive) {
  const int id = AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  m.timerOkTimer(nullptr);  // main window hidden: nothing at all
  EXPECT_EQ(Count(Events(), eiOk), 0);
  // The timer does its work only while the main window exists, so the same call now writes the
  // event and the heartbeat.
  window.exists = true;
  clock = clock.addSecs(60);
  m.timerOkTimer(nullptr);
  EXPECT_EQ(Count(Events(), eiOk), 1);
  double last = 0;
  WithTable("users", [&](TAdsTable& t) {
    t.Locate("USERID", id);
    last = t.FieldByName("SESSION_LASTACCESS")->AsFloat();
  });
  EXPECT_DOUBLE_EQ(last, ToDayNumber(clock));
  // Clock set back: the later heartbeat stays.
  clock = clock.addSecs(-3600);
  // The clock now reads an hour earlier, and storing it would lower the value by 1/24 of a day.
  // The row must keep the larger one.
  m.timerOkTimer(nullptr);
  WithTable("users", [&](TAdsTable& t) {
    t.Locate("USERID", id);
    EXPECT_DOUBLE_EQ(t.FieldByName("SESSION_LASTACCESS")->AsFloat(), last);
  });
}

TEST_F(DataModuleTest, NewVersionNoticeIsShownOnce) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  window.exists = true;
  int notices = 0;
  QList<int> shown;
  window.newVersionNotice = [&](int running, int latest) {
    shown = {running, latest};
    // Accepts the first notice only, which makes the module open the download page. The second
    // tick must not ask at all, so the count stays at 1.
    return ++notices == 1;
  };
  m.version_server = "https://versions.example:8443";
  // One above the running version is the smallest difference that counts as newer.
  m.LatestVersionNumber = m.VersionNumber + 1;
  m.timerOkTimer(nullptr);
  m.timerOkTimer(nullptr);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(shown, (QList<int>{m.VersionNumber, m.VersionNumber + 1}));  // the newer one, not the reset value
  EXPECT_EQ(window.navigated, QStringList{"https://versions.example:8443/z.dll?m=download&m2=download2"});
}

// Scheme, host and port are kept, path and query are replaced, and surrounding blanks are dropped.
// Text without an http or https scheme gives an empty page address.
TEST(DownloadPage, OnTheVersionServersHostAndScheme) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://v.example", "https://v.example/z.dll?m=download&m2=download2"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/z.dll?m=download&m2=download2"},
      {" https://v.example/some/path?x=1 ", "https://v.example/z.dll?m=download&m2=download2"},
      {"", ""},
      {"ftp://v.example", ""},
      {"v.example", ""},
  };
  for (const auto& [server, page] : cases) EXPECT_EQ(DownloadPageUrl(server), page) << server;
}

TEST_F(DataModuleTest, EndOfThePermittedHoursLogsOutOnceAndClosesTheProgram) {
  const int id = AddUser("ann", "secret");
  SetPolicy(id, MaskWith(33, 'I'));  // Monday 09:45-09:59 refused
  // 09:44 is the last permitted minute, so the log-in succeeds; one minute later the quarter
  // refused by 'I' begins.
  clock = QDateTime(QDate(2026, 12, 14), QTime(9, 44));
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  window.exists = true;
  clock = QDateTime(QDate(2026, 12, 14), QTime(9, 45));
  // The window that closes next saves its pages for whoever is logged in
  // then: they are saved for her first, while she still is.
  struct Pages : LastPagesPort {
    TdmKestrova* m = nullptr;
    QList<int> savedFor;
    // Notes the user at the moment of saving. If the pages were saved after the log-out, this
    // would record 0 instead of her id.
    void SaveLastTabs() override { savedFor << m->UserId; }
  } pages;
  pages.m = &m;
  // Declared after pages, so it is destroyed before the object it points to.
  PortInstallation<LastPagesPort> pagesInstalled(lastPagesPort, &pages);
  // Ticks keep coming while the refusal is on screen; the user is already
  // logged out and the refusal recorded by then.
  bool loggedOutBeforeTheMessage = false;
  dialogs.onMessage = [&] {
    loggedOutBeforeTheMessage = !m.LoggedIn && Count(Events(), eiTimeDenied) == 1;
    // A tick from inside the message, as a real timer would send it. It must add no second event,
    // message or close request, which the counts below confirm.
    m.timerOkTimer(nullptr);
  };
  m.timerOkTimer(nullptr);
  EXPECT_FALSE(m.LoggedIn);
  EXPECT_TRUE(loggedOutBeforeTheMessage);
  EXPECT_FALSE(m.ForcedLogout);
  EXPECT_EQ(window.closeRequests, 1);
  EXPECT_EQ(pages.savedFor, QList<int>{id});
  // A log-out question would land in the same list and make it longer.
  ASSERT_EQ(dialogs.messages.size(), 1);  // no log-out question
  EXPECT_EQ(dialogs.messages[0],
            "You are not authorized to use program during this time period.\n"
            "Contact your system administrator if you have any questions.");
  // Without this, any further message would start another nested tick.
  dialogs.onMessage = nullptr;
  m.timerOkTimer(nullptr);  // nobody left to send away
  const std::vector<int> events = Events();
  EXPECT_EQ(Count(events, eiTimeDenied), 1);
  EXPECT_EQ(window.closeRequests, 1);
}

TEST_F(DataModuleTest, DatabaseFailureInTheAccessCheckSkipsTheTick) {
  AddUser("ann", "secret");
  login.attempts = {{"ann", "secret"}};
  TdmKestrova& m = Start();
  ASSERT_TRUE(m.LoggedIn);
  window.exists = true;
  // Removing the table under the running module makes reading the policy fail during the next
  // tick.
  ASSERT_TRUE(QFile::remove(home.dataFolder() + "/USER_POLICY.ADT"));
  const int before = int(Events().size());
  m.timerOkTimer(nullptr);
  EXPECT_TRUE(m.LoggedIn);
  EXPECT_EQ(window.closeRequests, 0);
  // The tick ends before its heartbeat event, so the count is unchanged. The failed check is
  // logged and is not taken as a refusal: the user stays logged in and the window stays open.
  EXPECT_EQ(int(Events().size()), before);
  EXPECT_TRUE(Log().contains("dmKest:: Exception:")) << Log().toStdString();
}

}  // namespace
}  // namespace velm::test
