/*
 * Owns the console's tables and queries and carries out the rules behind its forms: log-in,
 * passwords, permitted hours, deletion of a user and statistics. The constructor wires indexes,
 * filters, master links and callbacks first and then opens everything, so the object is ready to
 * use once built. Several methods move the cursor of a shared table, which the data sources built
 * on that table follow. The queries open with neutral values and are closed, bound and reopened
 * when the statistics are refreshed.
 */
#include "admin/Admin_maindm.h"
#include "platform/core/Guard.h"

#include "admin/AdminStatistics.h"
#include "platform/ads/DayNumber.h"
#include "platform/ads/TableFile.h"
#include "store/Constantsu.h"
#include "store/md5class.h"

#include <algorithm>

namespace velm::admin {

TdmMain* dmMain = nullptr;

// Stored passwords are digests made here, and typed ones are compared as digest text. A change of
// the encoding or of the digest would therefore make existing passwords fail to match.
QString PasswordDigest(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  CMD5 md5;
  md5.SetText(bytes.constData());
  return QString::fromLatin1(md5.GetDigestText());
}

namespace {

// The vector takes ownership and the returned pointer is only borrowed; it stays valid until the
// vector is cleared. The order of the calls matters, because the destructor closes the data sets
// from the back.
TAdsTable* MakeTable(std::vector<std::unique_ptr<TDataSet>>& owned, TAdsConnection* conn, const char* name,
                     const char* table) {
  auto t = std::make_unique<TAdsTable>(conn);
  t->Name = QLatin1String(name);
  t->SetTableName(QLatin1String(table));
  TAdsTable* raw = t.get();
  owned.push_back(std::move(t));
  return raw;
}

void Label(TDataSet* ds, const char* field, const char* caption) {
  // A field that the result does not contain is skipped without an error.
  if (TField* f = ds->FindField(QLatin1String(field))) f->DisplayLabel = QLatin1String(caption);
}

void Hide(TDataSet* ds, const char* field) {
  if (TField* f = ds->FindField(QLatin1String(field))) f->Visible = false;
}

// A time shows in the console's one date format.
void ShowAsConsoleTime(TDataSet* ds, const char* field) {
  if (TField* f = ds->FindField(QLatin1String(field)))
    f->OnGetText = [](TField* field, QString& text, bool) {
      text = field->IsNull() ? QString() : DateTimeText(field->AsDateTime());
    };
}

// Tables whose rows belong to one user through USER_ID; deleted with him.
const char* const kOwnTables[] = {"emails_exclude", "etar",   "history", "linkExclude", "popups", "ads",
                                  "qk",             "schedule", "search_folder", "user_policy", "xray",
                                  "login_values"};

}  // namespace

TdmMain::TdmMain(TAdsConnection* connection) : connection_(connection) {
  IsRootAdministrator = false;
  tblAdmin = MakeTable(dataSets_, connection, "tblAdmin", "admin");
  tblUser = MakeTable(dataSets_, connection, "tblUser", "users");
  tblPolicy = MakeTable(dataSets_, connection, "tblPolicy", "USER_POLICY");
  tblStatUser = MakeTable(dataSets_, connection, "tblStatUser", "users");
  tblAdministrator = MakeTable(dataSets_, connection, "tblAdministrator", "users");
  // "qStat" has five characters, so name[5] tells the queries apart: E for events, T for tracking,
  // and otherwise audit.
  for (const char* name : {"qStatEvent", "qStatTracking", "qStatAudit"}) {
    auto q = std::make_unique<TAdsQuery>(connection);
    q->Name = QLatin1String(name);
    (name[5] == 'E' ? qStatEvent : name[5] == 'T' ? qStatTracking : qStatAudit) = q.get();
    dataSets_.push_back(std::move(q));
  }
  auto source = [this](TDataSet* ds) {
    sources_.push_back(std::make_unique<TDataSource>(ds));
    return sources_.back().get();
  };
  dsAdmin = source(tblAdmin);
  dsUser = source(tblUser);
  dsStatUser = source(tblStatUser);
  dsStatEvent = source(qStatEvent);
  dsStatTracking = source(qStatTracking);
  dsStatAudit = source(qStatAudit);

  tblUser->SetIndexName(QStringLiteral("USERID"));
  tblStatUser->SetIndexName(QStringLiteral("USERNAME"));
  // This filter limits both the pick list and the password check to users marked as
  // administrators.
  tblAdministrator->SetFilter(QStringLiteral("ADMIN=true"));
  tblAdministrator->SetFiltered(true);
  tblPolicy->SetIndexName(QStringLiteral("USER_ID"));
  // Links the hours to the selected user: as tblUser moves, tblPolicy shows only rows whose
  // USER_ID equals the current USERID.
  tblPolicy->SetMasterSource(dsUser);
  tblPolicy->SetMasterFields(QStringLiteral("USERID"));

  const auto changed = [this](TDataSet*) {
    // The callback is looked up at the time of the event, so a form may set it after construction,
    // and an unset one is skipped.
    if (OnUserChanged) OnUserChanged();
  };
  for (TAdsTable* t : {tblUser, tblStatUser, tblAdministrator}) {
    t->AfterScroll = changed;
    t->AfterPost = changed;
  }
  // Wide enough for "end of permitted hours".
  qStatEvent->AddCalculatedField(QStringLiteral("NAME"), ftString, 30);
  // NAME is not a column of the event table; it is worked out from EVENT_ID for each row.
  qStatEvent->OnCalcFields = [](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("NAME"))->SetAsString(EventName(ds->FieldByName(QStringLiteral("EVENT_ID"))->AsInteger()));
  };
  // Must come before the queries open, because the captions are applied in their AfterOpen
  // handlers.
  DescribeStatFields();

  OpenEncryptedTable(tblAdmin);
  // Needs tblAdmin open, and comes before anything that reads the administration row.
  EnsureAdminRow();
  tblAdmin->First();
  // tblUser opens ahead of tblPolicy, which takes its master value from it.
  for (TAdsTable* t : {tblUser, tblAdministrator, tblStatUser, tblPolicy}) OpenEncryptedTable(t);

  OpenQuery(qStatEvent, QStringLiteral("event"), EventSql());
  OpenQuery(qStatTracking, QStringLiteral("tracking"), TrackingSql());
  OpenQuery(qStatAudit, QStringLiteral("audit"), InitialAuditSql());
}

TdmMain::~TdmMain() {
  // Details before masters, sources after their data sets are closed.
  for (auto it = dataSets_.rbegin(); it != dataSets_.rend(); ++it) {
    // In reverse order of creation the queries close first, and tblPolicy closes before its master
    // tblUser.
    velm::Guard(__LINE__, ": TdmMain:: Exception:\n", [&] { (*it)->Close(); });
  }
  // The master link points into sources_, so it is cut before the sources are destroyed.
  tblPolicy->SetMasterSource(nullptr);
  sources_.clear();
  dataSets_.clear();
}

void TdmMain::EnsureAdminRow() {
  tblAdmin->First();
  if (!tblAdmin->IsEmpty()) return;
  tblAdmin->Append();
  // The digest of the empty text is what RootPasswordEmpty looks for, so a fresh row leads to the
  // warning at start-up.
  tblAdmin->FieldByName(QStringLiteral("ADMIN_PASSWORD"))->SetAsString(PasswordDigest(QString()));
  tblAdmin->FieldByName(QStringLiteral("HISTORY_DOMAIN_DEPTH"))->SetAsInteger(kDefaultHistoryDomainDepth);
  tblAdmin->FieldByName(QStringLiteral("SESSION_TIMEOUT"))->SetAsFloat(kDefaultSessionTimeout);
  tblAdmin->FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->SetAsBoolean(kDefaultAllowUnexpired);
  tblAdmin->Post();
}

void TdmMain::OpenQuery(TAdsQuery* query, const QString& table, const QStringList& sql) {
  query->AdsStmtSetTablePassword(table, TablePassword(table));
  query->SQL.SetText(sql.join(QLatin1Char('\n')));
  // No user is chosen yet, so the event and tracking queries open for user 0. The initial audit
  // statement has no parameters and skips this loop.
  for (int i = 0; i < query->ParamCount(); ++i) query->Params(i)->SetAsInteger(0);
  query->Open();
}

void TdmMain::DescribeStatFields() {
  // Done on every open, because RefreshStatistics closes and reopens the queries.
  qStatEvent->AfterOpen = [](TDataSet* ds) {
    Label(ds, "EVENT_ID", "ID");
    Label(ds, "NAME", "Event");
    Label(ds, "EVENT_TIME", "Time");
    Label(ds, "EVENT_TEXT", "Note");
    ShowAsConsoleTime(ds, "EVENT_TIME");
    Hide(ds, "DBID");
    Hide(ds, "USER_ID");
  };
  qStatTracking->AfterOpen = [](TDataSet* ds) {
    Label(ds, "ACCESS_TIME", "Time");
    Label(ds, "URL", "URL");
    ShowAsConsoleTime(ds, "ACCESS_TIME");
    Hide(ds, "REFERRER");
    Hide(ds, "DBID");
    Hide(ds, "USER_ID");
  };
  qStatAudit->AfterOpen = [](TDataSet* ds) {
    Label(ds, "SUM_A", "Hits");
    Label(ds, "SUM_T", "Time spend");
    Label(ds, "PATH", "Path");
    if (TField* f = ds->FindField(QStringLiteral("SUM_T")))
      f->OnGetText = [](TField* field, QString& text, bool) {
        // The sum is a number of days; only the displayed text is changed, not the value of the
        // field.
        text = field->IsNull() ? QString() : DurationText(field->AsFloat());
      };
  };
}

// ---- Log-in ----------------------------------------------------------------------

std::vector<LoginChoice> TdmMain::LoginChoices() {
  // Id 0 stands for the root administrator, whose password is kept in the admin table and not in
  // users.
  std::vector<LoginChoice> out{{QLatin1String(kRootAdministrator), 0}};
  tblAdministrator->Refresh();
  for (tblAdministrator->First(); !tblAdministrator->Eof(); tblAdministrator->Next())
    out.push_back({tblAdministrator->FieldByName(QStringLiteral("USERNAME"))->AsString(),
                   tblAdministrator->FieldByName(QStringLiteral("USERID"))->AsInteger()});
  return out;
}

// Id 0 is checked against the administration row, other ids against the filtered administrators
// table, so a user without the ADMIN mark is not found there. An empty admin table refuses the
// root log-in.
bool TdmMain::CheckLogin(int id, const QString& password) {
  const QString digest = PasswordDigest(password);
  bool ok = false;
  if (id == 0) {
    tblAdmin->First();
    ok = !tblAdmin->IsEmpty() && tblAdmin->FieldByName(QStringLiteral("ADMIN_PASSWORD"))->AsString() == digest;
  } else {
    ok = tblAdministrator->Locate(QStringLiteral("USERID"), id) &&
         tblAdministrator->FieldByName(QStringLiteral("PASSWORD"))->AsString() == digest;
  }
  // A failed check leaves the earlier value of the flag as it was.
  if (ok) IsRootAdministrator = id == 0;
  return ok;
}

bool TdmMain::Login(AdminLoginPrompt& prompt, const std::function<void(const QString&)>& message) {
  const std::vector<LoginChoice> choices = LoginChoices();
  int index = 0;
  QString password;
  // A Cancel returns before the message callback is reached, which StartConsole uses to tell it
  // from a wrong password.
  if (!prompt.Execute(choices, &index, &password)) return false;
  // A combo box without a selection reports -1. Such an index falls back to the root entry, whose
  // password must still match.
  if (index < 0 || index >= int(choices.size())) index = 0;
  if (CheckLogin(choices[index].id, password)) return true;
  if (message) message(QLatin1String(kIncorrectPassword));
  return false;
}

bool TdmMain::RootPasswordEmpty() {
  tblAdmin->First();
  return !tblAdmin->IsEmpty() &&
         tblAdmin->FieldByName(QStringLiteral("ADMIN_PASSWORD"))->AsString() == PasswordDigest(QString());
}

// ---- Passwords -------------------------------------------------------------------

QString PasswordRule(const QString& password) {
  // The length is counted in QString's UTF-16 units: five are refused, six are accepted.
  return password.size() < kMinPasswordLength ? QLatin1String(kShortPassword) : QString();
}

QString TdmMain::CheckNewPassword(const QString& password, const QString& confirmation, bool* focusConfirmation) {
  if (focusConfirmation) *focusConfirmation = false;
  // The length is checked before the match, so a short password that also differs from its
  // confirmation reports its length and keeps the focus on the password.
  if (QString refused = PasswordRule(password); !refused.isEmpty()) return refused;
  if (password != confirmation) {
    if (focusConfirmation) *focusConfirmation = true;
    return QLatin1String(kPasswordsDiffer);
  }
  return {};
}

void TdmMain::SetUserPassword(const QString& password) {
  // An empty table is accepted only while a new row is being entered, since otherwise there is no
  // row to take the digest.
  if (!tblUser->Active() || (tblUser->IsEmpty() && tblUser->State() == dsBrowse)) return;
  // An edit or insert already under way is continued. Nothing is posted here, so the digest is
  // stored only when the row is posted.
  if (tblUser->State() == dsBrowse) tblUser->Edit();
  tblUser->FieldByName(QStringLiteral("PASSWORD"))->SetAsString(PasswordDigest(password));
}

QString TdmMain::ChangeRootPassword(const QString& oldPassword, const QString& newPassword,
                                    const QString& confirmation) {
  // The checks run in a fixed order: root rights, old password, length, confirmation. The first
  // that fails returns its message, and the row is not put into edit mode until all have passed.
  if (!IsRootAdministrator) return QLatin1String(kOnlyRoot);
  tblAdmin->First();
  if (PasswordDigest(oldPassword) != tblAdmin->FieldByName(QStringLiteral("ADMIN_PASSWORD"))->AsString())
    return QLatin1String(kIncorrectOldPassword);
  if (QString refused = PasswordRule(newPassword); !refused.isEmpty()) return refused;
  if (newPassword != confirmation) return QLatin1String(kNewPasswordsDiffer);
  tblAdmin->Edit();
  tblAdmin->FieldByName(QStringLiteral("ADMIN_PASSWORD"))->SetAsString(PasswordDigest(newPassword));
  tblAdmin->Post();
  return QLatin1String(kPasswordChanged);
}

// ---- Permitted hours ---------------------------------------------------------------

bool TdmMain::HasSelectedUser() const {
  // A row still being inserted does not count, nor does one without a USERID, because the hours
  // are stored under that id.
  return tblUser->Active() && tblUser->State() != dsInsert && !tblUser->IsEmpty() && tblPolicy->Active() &&
         !tblUser->FieldByName(QStringLiteral("USERID"))->IsNull();
}

QString TdmMain::PolicyMask() const {
  // Empty covers both no selected user and a user without a row of hours.
  if (!HasSelectedUser() || tblPolicy->IsEmpty()) return {};
  return tblPolicy->FieldByName(QStringLiteral("DAY"))->AsString();
}

void TdmMain::StorePolicyMask(const QString& mask) {
  if (!HasSelectedUser()) return;
  // An edit or insert of the hours already under way goes straight to the new mask. From browse
  // mode, a user without a row gets one carrying his USERID, and an existing row is changed in
  // place.
  if (tblPolicy->State() == dsBrowse) {
    if (tblPolicy->IsEmpty()) {
      tblPolicy->Append();
      tblPolicy->FieldByName(QStringLiteral("USER_ID"))
          ->SetAsInteger(tblUser->FieldByName(QStringLiteral("USERID"))->AsInteger());
    } else {
      tblPolicy->Edit();
    }
  }
  tblPolicy->FieldByName(QStringLiteral("DAY"))->SetAsString(mask);
  tblPolicy->Post();
}

// ---- Deleting a user ----------------------------------------------------------------

QStringList TdmMain::ExistingTables(const QStringList& names) const {
  QStringList out;
  // The result keeps the order of the names, which DeleteUser relies on for its statements.
  for (const QString& n : names)
    if (!velm::ads::ResolveTableFile(connection_->Folder(), n).isEmpty()) out << n;
  return out;
}

namespace {
// Rows of these tables are tied to a user only through the tree they belong to, hence the
// subselect in the condition below.
const char* const kTreeChildren[] = {"ks_keywords", "ks_criteria"};
QString TreeCondition() {
  return QStringLiteral(" where TREE_ID in (select DBID from ks_tree_keywords where USER_ID=:u)");
}
}  // namespace

std::vector<UserRows> TdmMain::RowsOfUser(int userId) {
  std::vector<UserRows> out;
  TAdsQuery q(connection_);
  auto count = [&](const QString& table, const QString& sql, bool reassigned) {
    // One query object serves all counts, so the passwords of the previous table are dropped
    // first. The tree table is included each time because the condition for keywords and criteria
    // reads it.
    q.AdsStmtClearTablePasswords();
    for (const QString& t : {table, QStringLiteral("ks_tree_keywords")}) q.AdsStmtSetTablePassword(t, TablePassword(t));
    q.SQL.SetText(sql);
    q.ParamByName(QStringLiteral("u"))->SetAsInteger(userId);
    q.Open();
    const int n = q.Fields(0)->AsInteger();
    q.Close();
    // Tables without rows of this user are left out of the result.
    if (n > 0) out.push_back({table, n, reassigned});
  };
  QStringList own;
  for (const char* t : kOwnTables) own << QLatin1String(t);
  // Kept apart from kOwnTables because the tree table is also needed to find the keywords and
  // criteria.
  own << QStringLiteral("ks_tree_keywords");
  for (const QString& t : ExistingTables(own))
    count(t, QStringLiteral("select count(*) from %1 where USER_ID=:u").arg(t), false);
  if (!ExistingTables({QStringLiteral("ks_tree_keywords")}).isEmpty())
    for (const char* t : kTreeChildren)
      if (!ExistingTables({QLatin1String(t)}).isEmpty())
        count(QLatin1String(t), QStringLiteral("select count(*) from %1").arg(QLatin1String(t)) + TreeCondition(), false);
  if (!ExistingTables({QStringLiteral("favorites")}).isEmpty())
    count(QStringLiteral("favorites"), QStringLiteral("select count(*) from favorites where USERID=:u"), true);
  return out;
}

void TdmMain::DeleteUser(int userId) {
  tblUser->CheckBrowseMode();
  QStringList statements;
  QStringList tables;
  // Keywords and criteria go before the trees that name them.
  if (!ExistingTables({QStringLiteral("ks_tree_keywords")}).isEmpty()) {
    for (const QString& t : ExistingTables({QLatin1String(kTreeChildren[0]), QLatin1String(kTreeChildren[1])})) {
      statements << QStringLiteral("delete from %1").arg(t) + TreeCondition();
      tables << t;
    }
  }
  QStringList own;
  for (const char* t : kOwnTables) own << QLatin1String(t);
  own << QStringLiteral("ks_tree_keywords");
  for (const QString& t : ExistingTables(own)) {
    statements << QStringLiteral("delete from %1 where USER_ID=:u").arg(t);
    tables << t;
  }
  if (!ExistingTables({QStringLiteral("favorites")}).isEmpty()) {
    // A favourite names users in two columns that can differ, so each is reset by its own
    // statement.
    statements << QStringLiteral("update favorites set USERID=0 where USERID=:u")
               << QStringLiteral("update favorites set LAST_USERID=0 where LAST_USERID=:u");
    tables << QStringLiteral("favorites");
  }
  // The user's own row goes last, after the rows that refer to it.
  statements << QStringLiteral("delete from users where USERID=:u");
  tables << QStringLiteral("users") << QStringLiteral("ks_tree_keywords");
  TAdsQuery q(connection_);
  for (const QString& t : tables) q.AdsStmtSetTablePassword(t, TablePassword(t));
  // The one value for u is shared by all statements of the batch.
  q.ExecSQLBatch(statements, {{QStringLiteral("u"), userId}});
  // The position is noted before the refresh and then limited to the new row count. After deleting
  // row 5 of 5, min(5, 4) selects row 4; with no users left, nothing is selected.
  const int row = tblUser->RecNo();
  for (TAdsTable* t : {tblUser, tblStatUser, tblAdministrator}) t->Refresh();
  if (!tblUser->IsEmpty()) tblUser->SetRecNo(std::min(row, tblUser->RecordCount()));
}

// ---- Statistics ------------------------------------------------------------------------

void TdmMain::RefreshStatistics(int userId, int auditUserId, const QDate& from, const QDate& to, bool orderByHits) {
  // Negative ids become 0 here for events and tracking, while a negative auditUserId means all
  // users.
  userId = std::max(userId, 0);
  for (TAdsQuery* q : {qStatEvent, qStatTracking}) {
    q->Close();
    q->ParamByName(QStringLiteral("user"))->SetAsInteger(userId);
    q->Open();
  }
  qStatAudit->Close();
  const bool oneUser = auditUserId >= 0;
  // The audit statement is rebuilt each time, because the order and the user condition are part of
  // its text.
  qStatAudit->SQL.SetText(AuditSql(orderByHits, oneUser).join(QLatin1Char('\n')));
  qStatAudit->ParamByName(QStringLiteral("d1"))->SetAsDayNumber(velm::ToDayNumber(from));
  // The upper bound is exclusive, so the day after "to" includes the whole last day: 1 to 31 March
  // binds 1 March and 1 April.
  qStatAudit->ParamByName(QStringLiteral("d2"))->SetAsDayNumber(velm::ToDayNumber(to.addDays(1)));
  // Bound only when AuditSql has put :user into the statement.
  if (oneUser) qStatAudit->ParamByName(QStringLiteral("user"))->SetAsInteger(auditUserId);
  qStatAudit->Open();
}

}  // namespace velm::admin
