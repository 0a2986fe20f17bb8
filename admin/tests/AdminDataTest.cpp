// The console's data module on a real data folder: the administration row,
// the log-in, the passwords, the stored hours, deleting a user and the
// statistics queries.
#include "admin/AdminStatistics.h"
#include "admin/AuditReport.h"
#include "admin/LoginHoursMask.h"
#include "admin/tests/AdminTestSupport.h"

using namespace velm::admin;
using namespace velm::admin::test;

class AdminData : public AdminFolderTest {};

TEST_F(AdminData, WritesTheDefaultAdministrationRowOnlyWhenThereIsNone) {
  // The checker writes the row on a fresh folder; a folder that lost it:
  WithTable("admin", [](TAdsTable& t) {
    // The loop has no Next: it ends because Delete leaves the cursor on the following row or at
    // the end.
    for (t.First(); !t.Eof();) t.Delete();
  });
  ASSERT_EQ(CountRows("admin"), 0);
  {
    TdmMain dm(&conn);
    EXPECT_TRUE(dm.RootPasswordEmpty());
  }
  ASSERT_EQ(CountRows("admin"), 1);
  WithTable("admin", [](TAdsTable& t) {
    EXPECT_EQ(t.FieldByName("ADMIN_PASSWORD")->AsString(), Md5Of(""));
    EXPECT_EQ(t.FieldByName("HISTORY_DOMAIN_DEPTH")->AsInteger(), velm::kDefaultHistoryDomainDepth);
    // The timeout is a fraction of a day: 30 of 1440 minutes, about 0.0208, hence the comparison
    // with a tolerance.
    EXPECT_NEAR(t.FieldByName("SESSION_TIMEOUT")->AsFloat(), 30.0 / 1440, 1e-9);
  });
  // A digest other than the default shows whether a second data module leaves an existing row
  // alone: the count must stay 1 and the password must not become empty again.
  SetRootDigest(Md5Of("secret"));
  TdmMain again(&conn);
  EXPECT_EQ(CountRows("admin"), 1);
  EXPECT_FALSE(again.RootPasswordEmpty());
}

TEST_F(AdminData, LogInDecisions) {
  SetRootDigest(Md5Of("root-pw"));
  const int ann = AddUser("ann", "ann-pw", true);
  // Two administrators share the name "ann", so only the id can tell them apart; each must be
  // accepted with her own password and not with the other's.
  const int ann2 = AddUser("ann", "other-pw", true);
  AddUser("bob", "bob-pw", false);   // not an administrator: never offered
  TdmMain dm(&conn);
  const auto choices = dm.LoginChoices();
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0].name, "Root Administrator");
  EXPECT_EQ(choices[0].id, 0);
  EXPECT_EQ(choices[1].id, ann);
  EXPECT_EQ(choices[2].id, ann2);

  const struct {
    int id;
    const char* password;
    bool ok;
  } cases[] = {
      {0, "root-pw", true},  {0, "ROOT-PW", false}, {0, "", false},        {ann, "ann-pw", true},
      {ann, "other-pw", false}, {ann2, "other-pw", true}, {999, "", false},
  };
  for (const auto& c : cases) {
    // Cleared before each case, so that a true left by an earlier log-in as root cannot pass for
    // the result of this one.
    dm.IsRootAdministrator = false;
    EXPECT_EQ(dm.CheckLogin(c.id, c.password), c.ok) << c.id << " " << c.password;
    EXPECT_EQ(dm.IsRootAdministrator, c.ok && c.id == 0);
  }
  // A wrong password ends with the one message; Cancel shows none.
  ScriptedAdminLogin prompt;
  QStringList messages;
  prompt.index = 0;
  prompt.password = "wrong";
  EXPECT_FALSE(dm.Login(prompt, [&](const QString& m) { messages << m; }));
  EXPECT_EQ(messages, QStringList{"Incorrect password"});
  prompt.answer = false;
  // The list still holds the message of the first attempt, so a size of 1 afterwards means that
  // cancelling added none.
  EXPECT_FALSE(dm.Login(prompt, [&](const QString& m) { messages << m; }));
  EXPECT_EQ(messages.size(), 1);
  prompt.answer = true;
  prompt.index = -1;   // no choice counts as the root administrator
  prompt.password = "root-pw";
  EXPECT_TRUE(dm.Login(prompt, nullptr));
  EXPECT_TRUE(dm.IsRootAdministrator);
}

// The stored digest is compared as exact text. Each of the three values gets a data module created
// after it was written, so no check can rest on what an earlier module read.
TEST_F(AdminData, EmptyRootPasswordMatchesOnlyTheDigestOfTheEmptyText) {
  SetRootDigest("");   // no digest at all: nothing matches
  {
    TdmMain dm(&conn);
    EXPECT_FALSE(dm.CheckLogin(0, ""));
  }
  SetRootDigest(Md5Of("").toUpper());   // stored in upper case: never matches
  {
    TdmMain dm(&conn);
    EXPECT_FALSE(dm.CheckLogin(0, ""));
  }
  SetRootDigest(Md5Of(""));
  TdmMain dm(&conn);
  EXPECT_TRUE(dm.CheckLogin(0, ""));
}

// Walks through the refusals in the order they are checked: who is logged in, the old password,
// the length, then the confirmation. Each call passes the earlier checks and fails the next one,
// so its message shows which check answered.
TEST_F(AdminData, RootPasswordChange) {
  SetRootDigest(Md5Of("old"));
  const int ann = AddUser("ann", "ann-pw", true);
  TdmMain dm(&conn);
  // The log-in just before decides whether the change is allowed: CheckLogin with ann's id leaves
  // the root flag false, and the later one with id 0 sets it.
  ASSERT_TRUE(dm.CheckLogin(ann, "ann-pw"));
  EXPECT_EQ(dm.ChangeRootPassword("old", "new-pw", "new-pw"), "Only root administrator can change root password");
  ASSERT_TRUE(dm.CheckLogin(0, "old"));
  EXPECT_EQ(dm.ChangeRootPassword("wrong", "new-pw", "new-pw"), "Incorrect old password");
  // The users' rule: at least 6 characters, an empty password included, before the confirmation.
  for (const char* refused : {"", "x", "abcde"})
    EXPECT_EQ(dm.ChangeRootPassword("old", refused, "other"), "Password should have at least 6 characters length")
        << refused;
  // The two texts differ only in the case of one letter, so the confirmation has to be compared
  // with case. The log-in after it shows that the refused attempts left the old password in force.
  EXPECT_EQ(dm.ChangeRootPassword("old", "new-pw", "New-pw"), "New password and confirmation do not match.");
  EXPECT_TRUE(dm.CheckLogin(0, "old"));
  // Six characters, the shortest length accepted.
  EXPECT_EQ(dm.ChangeRootPassword("old", "abcdef", "abcdef"), "Password has been changed.");
  // A new data module shows that the change reached the table and not only the state of the first
  // one.
  TdmMain next(&conn);
  EXPECT_TRUE(next.CheckLogin(0, "abcdef"));
  EXPECT_FALSE(next.RootPasswordEmpty());
}

TEST_F(AdminData, UserPasswordIsStoredAsDigestOnlyWhenPosted) {
  AddUser("ann", "ann-pw");
  TdmMain dm(&conn);
  // Puts the user's row into edit state without posting it. Cancel must therefore leave the old
  // digest in the table, and only the second round, ended by Post, may replace it.
  dm.SetUserPassword("brand-new");
  EXPECT_EQ(dm.tblUser->State(), dsEdit);
  dm.tblUser->Cancel();
  WithTable("users", [](TAdsTable& t) { EXPECT_EQ(t.FieldByName("PASSWORD")->AsString(), Md5Of("ann-pw")); });
  dm.SetUserPassword("brand-new");
  dm.tblUser->Post();
  WithTable("users", [](TAdsTable& t) { EXPECT_EQ(t.FieldByName("PASSWORD")->AsString(), Md5Of("brand-new")); });
}

TEST_F(AdminData, HoursOfTheSelectedUserArePostedWhole) {
  const int ann = AddUser("ann", "a");
  const int bob = AddUser("bob", "b");
  AddRow("user_policy", {{"USER_ID", bob}, {"DAY", QString(100, 'P')}});
  TdmMain dm(&conn);
  LoginHoursGrid grid;
  // The grid holds no user of its own: both functions work on whichever user tblUser stands on, so
  // each Locate below switches the mask that the clicks change.
  grid.ReadMask = [&] { return dm.PolicyMask(); };
  grid.StoreMask = [&](const QString& m) { dm.StorePolicyMask(m); };
  ASSERT_TRUE(dm.tblUser->Locate("USERID", ann));
  EXPECT_EQ(dm.PolicyMask(), "");
  grid.SetGridView(1);
  // Column 2 of the half-hour view is the second half of hour 0 and row 2 is Monday: position 24,
  // bits 4 + 8 = 12, and "A" plus 12 is "M".
  grid.MouseDown(2, 2);   // the first change creates ann's row
  ASSERT_TRUE(dm.tblUser->Locate("USERID", bob));
  EXPECT_EQ(dm.PolicyMask(), QString(100, 'P'));
  // Saturday starts at position 144. Bob's 100 characters are first padded with "A" to 168, then
  // the last 24 become "P": 100 + 44 + 24 characters are stored.
  grid.MouseDown(0, 7);   // Saturday, beyond the stored text
  WithTable("user_policy", [&](TAdsTable& t) {
    ASSERT_EQ(t.RecordCount(), 2);
    ASSERT_TRUE(t.Locate("USER_ID", ann));
    EXPECT_EQ(t.FieldByName("DAY")->AsString(), QString(168, 'A').replace(24, 1, "M"));
    ASSERT_TRUE(t.Locate("USER_ID", bob));
    EXPECT_EQ(t.FieldByName("DAY")->AsString(), QString(100, 'P') + QString(44, 'A') + QString(24, 'P'));
  });
}

TEST_F(AdminData, DeletingAUserTakesHisOwnRowsInOneGoAndKeepsTheRecords) {
  const int ann = AddUser("ann", "a");
  const int bob = AddUser("bob", "b");
  // Both users get the same rows, so a deletion that did not limit itself to ann would show in
  // bob's counts.
  for (int user : {ann, bob}) {
    AddRow("user_policy", {{"USER_ID", user}, {"DAY", QString(168, 'A')}});
    AddRow("qk", {{"USER_ID", user}, {"ID", "k"}, {"URL", "http://example.org/"}});
    AddRow("popups", {{"USER_ID", user}, {"TEXT", "ads.example"}});
    AddRow("event", {{"USER_ID", user}, {"EVENT_ID", 103}});
    AddRow("favorites", {{"USERID", user}, {"TITLE", "shared"}, {"PARENTID", 0}});
    AddRow("login_values", {{"USER_ID", user}, {"LINK_ID", 9}, {"NAME", "pass"}, {"VALUE", "secret"}});
  }
  AddRow("ks_tree_keywords", {{"USER_ID", ann}, {"LABEL", "tree"}});
  int tree = 0;
  // The tree's id is given by the table, so it is read back here; the cursor stands on the only
  // row. A keyword carries no user id and belongs to ann only through this tree.
  WithTable("ks_tree_keywords", [&](TAdsTable& t) { tree = t.FieldByName("DBID")->AsInteger(); });
  AddRow("ks_keywords", {{"TREE_ID", tree}, {"TEXT", "word"}});
  // No tree has this id, so the keyword belongs to nobody being deleted and must be the one left
  // at the end.
  AddRow("ks_keywords", {{"TREE_ID", tree + 100}, {"TEXT", "other tree"}});

  TdmMain dm(&conn);
  int own = 0, reassigned = 0;
  // Rows to be deleted and rows to be handed over are summed apart. Ann's event row is in neither
  // sum, because it stays as it is.
  for (const UserRows& r : dm.RowsOfUser(ann)) (r.reassigned ? reassigned : own) += r.count;
  EXPECT_EQ(own, 6);   // policy, quick key, pop-up rule, log-in value, tree, keyword
  EXPECT_EQ(reassigned, 1);
  dm.DeleteUser(ann);
  EXPECT_EQ(CountRows("users"), 1);
  EXPECT_EQ(dm.tblUser->RecordCount(), 1);
  for (const char* t : {"user_policy", "qk", "popups", "login_values"}) {
    EXPECT_EQ(CountRows(t, QString("USER_ID=%1").arg(ann)), 0) << t;
    EXPECT_EQ(CountRows(t, QString("USER_ID=%1").arg(bob)), 1) << t;
  }
  EXPECT_EQ(CountRows("ks_tree_keywords"), 0);
  EXPECT_EQ(CountRows("ks_keywords"), 1);
  // The event keeps ann's id even though her user row is gone.
  EXPECT_EQ(CountRows("event", QString("USER_ID=%1").arg(ann)), 1);
  // Ann's shared favorite passes to user 0 instead of being deleted; with bob's that makes two.
  EXPECT_EQ(CountRows("favorites", "USERID=0"), 1);
  EXPECT_EQ(CountRows("favorites"), 2);
}

TEST_F(AdminData, AFailureInTheMiddleRollsTheWholeDeletionBack) {
  const int ann = AddUser("ann", "a");
  AddRow("user_policy", {{"USER_ID", ann}, {"DAY", QString(168, 'A')}});
  AddRow("qk", {{"USER_ID", ann}, {"ID", "k"}});
  // More tables than one handle attaches: the statements run on two handles.
  const QStringList tables = {"user_policy", "qk",     "popups",        "etar", "history", "xray",
                              "schedule",    "search_folder", "linkExclude", "emails_exclude", "ks_tree_keywords"};
  QStringList statements;
  TAdsQuery q(&conn);
  for (const QString& t : tables) {
    statements << QString("delete from %1 where USER_ID=:u").arg(t);
    // The query is given the password of each table the batch names, and of users below, before
    // the batch runs.
    q.AdsStmtSetTablePassword(t, TablePassword(t));
  }
  q.AdsStmtSetTablePassword("users", TablePassword("users"));
  // The same batch runs twice. The first time its last statement names an unknown field, after
  // eleven deletions that are valid, and all rows must still be there; the second run then finds
  // them and deletes them.
  for (const QString& last : {QString("delete from users where NO_SUCH_FIELD=:u"), QString("delete from users where USERID=:u")}) {
    const bool fails = last.contains("NO_SUCH");
    if (fails) {
      EXPECT_THROW(q.ExecSQLBatch(statements + QStringList{last}, {{"u", ann}}), EADSDatabaseError);
    } else {
      q.ExecSQLBatch(statements + QStringList{last}, {{"u", ann}});
      // The count covers the whole batch: one row each from user_policy, qk and users, none from
      // the other tables.
      EXPECT_EQ(q.RowsAffected(), 3);
    }
    EXPECT_EQ(CountRows("user_policy"), fails ? 1 : 0);
    EXPECT_EQ(CountRows("qk"), fails ? 1 : 0);
    EXPECT_EQ(CountRows("users"), fails ? 1 : 0);
  }
}

TEST_F(AdminData, StatisticsOfOneUserAndTheAuditOfAPeriod) {
  const int ann = AddUser("ann", "a");
  const int bob = AddUser("bob", "b");
  const QDateTime day(QDate(2026, 12, 10), QTime(10, 0));
  // The id also serves as the offset in seconds, so 105 is the latest event; it comes first below
  // because the list runs from newest to oldest.
  for (int id : {1, 101, 105}) AddRow("event", {{"USER_ID", ann}, {"EVENT_ID", id}, {"EVENT_TIME", day.addSecs(id)}});
  AddRow("event", {{"USER_ID", 0}, {"EVENT_ID", 100}, {"EVENT_TIME", day}});
  AddRow("tracking", {{"USER_ID", ann}, {"URL", "http://a/"}, {"REFERRER", "http://r/"}, {"ACCESS_TIME", day}});
  AddAudit(ann, "a.example/x", day, 2, 0.5);
  AddAudit(bob, "a.example/x", day, 1, 1.0);
  AddAudit(bob, "b.example", day, 5, 0.25);
  AddAudit(ann, "late.example", QDateTime(QDate(2026, 12, 11), QTime(0, 0)), 9, 9);   // midnight after "To"
  AddAudit(ann, "early.example", QDateTime(QDate(2026, 12, 9), QTime(23, 59)), 9, 9);

  TdmMain dm(&conn);
  // At start: the events of user 0 and the audit of every date.
  EXPECT_EQ(dm.qStatEvent->RecordCount(), 1);
  // Five audit rows make four lines, because the two for "a.example/x" are added up under one
  // path.
  EXPECT_EQ(dm.qStatAudit->RecordCount(), 4);

  // The first id selects the events and tracking, the second the audit, where -1 means all users.
  // The last argument orders the audit by hits when true and by time spent when false.
  dm.RefreshStatistics(ann, -1, day.date(), day.date(), false);
  ASSERT_EQ(dm.qStatEvent->RecordCount(), 2);   // the heartbeat never shows
  EXPECT_EQ(dm.qStatEvent->RowText(0, dm.qStatEvent->FieldByName("NAME")->Index()), "end of permitted hours");
  EXPECT_EQ(dm.qStatEvent->RowText(1, dm.qStatEvent->FieldByName("NAME")->Index()), "start");
  EXPECT_EQ(dm.qStatTracking->RecordCount(), 1);
  EXPECT_EQ(dm.qStatTracking->FieldByName("REFERRER")->AsString(), "http://r/");

  // Reads the query anew at each call, so it shows the result of the latest refresh.
  auto audit = [&] {
    QStringList rows;
    for (const auto& r : ReadAuditRows(dm.qStatAudit))
      rows << QString("%1 %2 %3").arg(r.path).arg(r.hits).arg(DurationText(r.timeSpend));
    return rows;
  };
  // Ann's 2 hits and 0.5 days plus bob's 1 hit and 1.0 day give 3 hits and 1.5 days. The rows at
  // midnight after the day and at 23:59 before it stay out.
  EXPECT_EQ(audit(), QStringList({"a.example/x 3 1 days 12:00:00", "b.example 5 06:00:00"}));
  EXPECT_EQ(dm.qStatAudit->RowText(0, dm.qStatAudit->FieldByName("SUM_T")->Index()), "1 days 12:00:00");
  dm.RefreshStatistics(ann, -1, day.date(), day.date(), true);
  EXPECT_EQ(audit(), QStringList({"b.example 5 06:00:00", "a.example/x 3 1 days 12:00:00"}));
  // With bob as the audit's user only his own hit and day remain for "a.example/x", while the
  // events are still ann's.
  dm.RefreshStatistics(ann, bob, day.date(), day.date(), true);
  EXPECT_EQ(audit(), QStringList({"b.example 5 06:00:00", "a.example/x 1 1 days 00:00:00"}));
  dm.RefreshStatistics(ann, -1, day.date().addDays(1), day.date(), true);   // "From" after "To"
  EXPECT_EQ(audit(), QStringList());
  dm.RefreshStatistics(-5, -1, day.date(), day.date(), true);
  EXPECT_EQ(dm.qStatEvent->RecordCount(), 1);   // a negative id counts as 0
}
