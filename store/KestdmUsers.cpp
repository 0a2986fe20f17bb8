// Users of the data module: log-in by session or dialog, log-out, the per-user
// tables, the permitted hours and the minute timer.
#include "store/Kestdm.h"

#include <QUrl>
#include "store/DataModulePorts.h"
#include "store/UserSwitchPort.h"

#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DayNumber.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/SettingsWindow.h"
#include "store/Loginfrm.h"
#include "store/md5class.h"

#include <QAction>
#include <QCoreApplication>
#include <QRandomGenerator>

namespace {

constexpr const char* kProgramKey = "\\Software\\Quillmarsh\\Velmorant";
constexpr const char* kDefaultUserKey = "\\Software\\Quillmarsh\\Velmorant\\DefaultUser";
constexpr const char* kSessionAlphabet =
    "1234567890qwertyuiopasdfghjkl[];zxcvbnm,./QWERTYUIOP{}|ASDFGHJKL:ZXCVBNM<>?`~!@#$%^&*()_+";
constexpr int kSessionIdLength = 10;
constexpr int kWeekHours = 168;

QString DigestText(const QString& text) {
  CMD5 md5;
  const QByteArray bytes = text.toUtf8();
  md5.SetText(bytes.constData());
  return QString::fromLatin1(md5.GetDigestText());
}

QString ReadDefaultUserValue(const char* name, const char* fallback) {
  QString value;
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(QLatin1String(kDefaultUserKey)) &&
        reg.GetDataType(QLatin1String(name)) == TRegDataType::rdString)
      value = reg.ReadString(QLatin1String(name));
  } catch (const ERegistryException&) {
  }
  return value.isEmpty() ? QLatin1String(fallback) : value;
}

void Select(TAdsQuery* query, const QString& sql) {
  query->Close();
  query->SQL.Clear();
  query->SQL.Add(sql);
}

// Restores a flag when the scope ends, also through an exception.
class FlagScope {
 public:
  FlagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
  ~FlagScope() { flag_ = old_; }

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

namespace velm {

bool IsTimeAllowedByMask(const QString& mask, const QDateTime& when) {
  const int day = when.date().dayOfWeek() % 7;  // Sunday 0 … Saturday 6
  const int position = 24 * day + when.time().hour();
  const int code = position < mask.size() ? mask.at(position).unicode() : 'A';
  const int bits = (code - 65) & 15;
  const int quarter = when.time().minute() / 15;
  return ((bits >> quarter) & 1) == 0;
}

QString DefaultUserName() { return ReadDefaultUserValue("username", "velmorant"); }
QString DefaultUserPassword() { return ReadDefaultUserValue("password", "tulipwand"); }

QString DownloadPageUrl(const QString& versionServer) {
  // The server that answered the version check, over its own scheme.
  const QUrl server(versionServer.trimmed(), QUrl::StrictMode);
  if (!server.isValid() || server.host().isEmpty() ||
      (server.scheme() != QLatin1String("https") && server.scheme() != QLatin1String("http")))
    return {};
  QUrl page;
  page.setScheme(server.scheme());
  page.setHost(server.host());
  page.setPort(server.port());
  page.setPath(QStringLiteral("/z.dll"));
  page.setQuery(QStringLiteral("m=download&m2=download2"));
  return page.toString();
}

}  // namespace velm

bool TdmKestrova::DoLogin() {
  loginFailure_ = nullptr;
  try {
    tblAdmin->First();
    const bool allow = tblAdmin->FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->AsBoolean();
    const double timeout = tblAdmin->FieldByName(QStringLiteral("SESSION_TIMEOUT"))->AsFloat();
    LoggedIn = false;
    UserName = QStringLiteral(" ");
    UserFirst.clear();
    UserAdmin = false;
    UserAdvancedAudit = false;
    bool unexpired = false;

    if (allow && SessionId.size() != kSessionIdLength) {
      try {
        TRegistry reg;
        if (reg.OpenKey(QLatin1String(kProgramKey), true)) {
          unexpired = reg.ReadString(QStringLiteral("session_unexpired")).trimmed().toInt() != 0;
          SessionId = reg.ReadString(QStringLiteral("session_id"));
        }
      } catch (const ERegistryException&) {
      }
    }

    // Taking up the last session without the dialog.
    if (SessionId.size() == kSessionIdLength) {
      if (allow && unexpired) {
        Select(q, QStringLiteral("select * from users where session=:session"));
      } else {
        Select(q, QStringLiteral("select * from users where session=:session and session_lastaccess<:now and "
                                 "session_lastaccess>:next"));
        const double now = velm::ToDayNumber(Now());
        q->ParamByName(QStringLiteral("now"))->SetAsDayNumber(now);
        q->ParamByName(QStringLiteral("next"))->SetAsDayNumber(now - timeout);
      }
      q->ParamByName(QStringLiteral("session"))->SetAsString(SessionId);
      q->Open();
      if (!q->IsEmpty() && IsAccessAllowedNow(qq, q->FieldByName(QStringLiteral("USERID"))->AsInteger())) {
        SetCurrentUser(q);
        q->Close();
        TouchSession(q, UserId);
        return true;
      }
      q->Close();
    }

    std::unique_ptr<velm::LoginDialog> dialog = LoginDialogFactory ? LoginDialogFactory() : velm::CreateLoginForm();
    if (!allow) dialog->HideSaveBox();
    SessionId = MakeSessionId();
    try {
      TRegistry reg;
      if (reg.OpenKey(QLatin1String(kProgramKey), true)) {
        dialog->SetUserName(reg.ReadString(QStringLiteral("username")));
        reg.WriteString(QStringLiteral("session_id"), SessionId);
      }
    } catch (const ERegistryException&) {
    }

    while (dialog->Execute()) {
      try {
        TRegistry reg;
        if (reg.OpenKey(QLatin1String(kProgramKey), true)) {
          reg.WriteString(QStringLiteral("username"), dialog->UserName().trimmed());
          reg.WriteString(QStringLiteral("session_unexpired"),
                          dialog->SaveChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        }
      } catch (const ERegistryException&) {
      }
      UserName = dialog->UserName();
      UserPassword = DigestText(dialog->Password());
      // Typed text only ever travels as parameter values.
      Select(q, QStringLiteral("select * from users where username = :username  and password = :password"));
      q->ParamByName(QStringLiteral("username"))->SetAsString(UserName);
      q->ParamByName(QStringLiteral("password"))->SetAsString(UserPassword);
      q->Open();
      if (q->IsEmpty()) {
        q->Close();
        UseDialogs().ShowMessage(nullptr, QLatin1String(velm::kIncorrectLogin));
        continue;
      }
      if (!IsAccessAllowedNow(qq, q->FieldByName(QStringLiteral("USERID"))->AsInteger())) {
        q->Close();
        UseDialogs().ShowMessage(nullptr, QLatin1String(velm::kLoginHoursRefused));
        continue;
      }
      SetCurrentUser(q);
      q->Close();
      Select(q, QStringLiteral("update users set session=:s where userid=:u"));
      q->ParamByName(QStringLiteral("s"))->SetAsString(SessionId);
      q->ParamByName(QStringLiteral("u"))->SetAsInteger(UserId);
      q->ExecSQL();
      TouchSession(q, UserId);
      break;
    }
    dialog.reset();

    if (!LoggedIn) {
      velm::SetApplicationTitle(QLatin1String(velm::kTerminateTitle));
      ShutdownModule();
      velm::MainWindowPort* window = velm::mainWindowPort.Get();
      if (window && window->MainWindowExists() && window->MainWindowVisible()) window->TerminateApplication();
    }
    return LoggedIn;
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
    loginFailure_ = std::current_exception();
    return false;
  }
}

void TdmKestrova::SetCurrentUser(TDataSet* row) {
  UserId = row->FieldByName(QStringLiteral("USERID"))->AsInteger();
  UserFirst = row->FieldByName(QStringLiteral("FIRST"))->AsString();
  UserLast = row->FieldByName(QStringLiteral("LAST"))->AsString();
  UserAdmin = row->FieldByName(QStringLiteral("ADMIN"))->AsBoolean();
  UserAdvancedAudit = row->FieldByName(QStringLiteral("ADVANCED_AUDIT"))->AsBoolean();
  aLogout->setEnabled(true);
  aLogin->setEnabled(false);
  LoggedIn = true;
  SwitchUserTables(UserId);
  WriteEvent(eiLoginOk, QString());
}

QString TdmKestrova::MakeSessionId() {
  // Drawn from the system's cryptographic source; bounded() is free of modulo bias.
  static const QByteArray alphabet(kSessionAlphabet);
  QString id;
  id.reserve(kSessionIdLength);
  for (int i = 0; i < kSessionIdLength; ++i)
    id += QLatin1Char(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
  return id;
}

void TdmKestrova::aLoginExecute(QObject*) { DoLogin(); }

void TdmKestrova::aLogoutExecute(QObject*) {
  if (!ForcedLogout && !UseDialogs().ConfirmYesNo(nullptr, QLatin1String(velm::kConfirmLogout))) return;
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  if (window && window->MainWindowExists()) {
    if (velm::SpiderPort* spider = velm::spiderPort.Get()) spider->SaveResultTabs();
    SaveEmailExclusions();
  }
  SetNobodyLoggedIn();
  SwitchUserTables(0);
}

void TdmKestrova::SwitchUserTables(int userId) {
  const bool user = userId != 0;
  const QString filter = QStringLiteral("USER_ID=") + QString::number(userId);
  // A table that is open and readable is filtered again where it stands: the
  // same rows, position and scroll events as closing and opening it, without
  // opening its file again (the log-in at start switches every table here).
  const auto refilter = [](TAdsTable* t, const QString& f) {
    if (t->Active() && t->AdsIsEncryptionEnabled()) {
      if (t->Filtered() && t->Filter() == f) {
        t->Refresh();  // nothing to change: read the rows again all the same
        t->First();
      } else {
        t->SetFilter(f);  // each reads the rows again and goes to the first
        t->SetFiltered(true);
      }
      return;
    }
    CloseEncryptedTable(t);
    t->SetFiltered(true);
    t->SetFilter(f);
    OpenEncryptedTable(t);
  };
  const auto reopen = [&](TAdsTable* t) { refilter(t, filter); };

  if (user) {
    reopen(tblLinkExclude);
  } else {
    CloseEncryptedTable(tblLinkExclude);  // stays closed until the next log-in
  }

  CloseEncryptedTable(tblKSTreeKeywords);
  if (user) {
    tblKSTreeKeywords->SetFiltered(true);
    tblKSTreeKeywords->SetFilter(filter);
  } else {
    tblKSTreeKeywords->SetFiltered(false);
  }
  for (TAdsTable* t : {tblKSTreeKeywords, tblKSKeywords, tblKSCriteria}) OpenEncryptedTable(t);
  if (!user) {
    tblKSTreeKeywords->SetFilter(filter);
    tblKSTreeKeywords->SetFiltered(true);
  }

  reopen(tblHistory);
  HistoryOldestVisit = QDateTime();  // another user's rows
  tblPopups->SetFilter(filter);
  tblAds->SetFilter(filter);
  reopen(tblQK);

  reopen(tblSchedule);
  refilter(tblScheduleRecent,
           QStringLiteral("VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND ") + filter +
               (user ? QString() : QStringLiteral(" ")));
  reopen(tblEmailsTarget);
  // No user's e-mail exclusions stay in the memo for the next one.
  if (velm::EmailExclusionsPort* capture = velm::emailExclusionsPort.Get()) capture->LoadEmailExclusions();

  if (velm::UserSwitchPort* rules = velm::userSwitchPort.Get()) rules->UserSwitched(userId);
  // Cookies, storage and cache of the user's own for every page from now on,
  // the open ones too: no page keeps the last user's.
  if (velm::BrowserDataPort* web = velm::browserDataPort.Get()) web->UseUserProfile(userId);
  // Last: the favourites shown are read for the new user once everything
  // of the last one is gone.
  if (velm::UserSwitchPort* favorites = velm::favoritesUserSwitchPort.Get()) favorites->UserSwitched(userId);
}

TdmKestrova::Access TdmKestrova::CheckAccessNow(TAdsQuery* query, int userId) {
  try {
    Select(query, QStringLiteral("select DAY from user_policy where user_id=:u"));
    query->ParamByName(QStringLiteral("u"))->SetAsInteger(userId);
    query->Open();
    const QString mask = query->IsEmpty() ? QString() : query->FieldByName(QStringLiteral("DAY"))->AsString();
    query->Close();
    return velm::IsTimeAllowedByMask(mask, Now()) ? Access::Allowed : Access::Refused;
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
    return Access::Failed;
  }
}

bool TdmKestrova::IsAccessAllowedNow(TAdsQuery* query, int userId) {
  return CheckAccessNow(query, userId) == Access::Allowed;
}

void TdmKestrova::TouchSession(TAdsQuery* query, int userId) {
  if (!LoggedIn) return;
  try {
    // One statement reads and writes the row: a last access in the future
    // (clock set back) is left as it is; none, or one stored as text by
    // another tool, is written.
    Select(query, QStringLiteral("update users set SESSION_LASTACCESS=:now where userid=:u and "
                                 "(typeof(SESSION_LASTACCESS) not in ('integer', 'real') or SESSION_LASTACCESS<:now)"));
    query->ParamByName(QStringLiteral("now"))->SetAsDayNumber(velm::ToDayNumber(Now()));
    query->ParamByName(QStringLiteral("u"))->SetAsInteger(userId);
    query->ExecSQL();
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
  }
}

void TdmKestrova::timerOkTimer(QObject*) {
  // A tick that arrives while an earlier one still shows its message waits
  // for nothing: it is dropped, so a refusal runs once.
  if (timerBusy_ || shutDown_ || !q) return;
  velm::MainWindowPort* window = velm::mainWindowPort.Get();
  if (!window || !window->MainWindowExists() || !window->MainWindowVisible()) return;
  FlagScope busy(timerBusy_, true);

  const Access access = CheckAccessNow(q, UserId);
  if (access == Access::Failed) return;  // logged; not taken as refused time
  if (access == Access::Allowed) {
    TouchSession(q, UserId);
    if (LatestVersionNumber > VersionNumber) {
      const int latest = LatestVersionNumber;
      LatestVersionNumber = VersionNumber;  // shown once
      velm::VersionNoticePort* notice = velm::versionNoticePort.Get();
      const QString download = velm::DownloadPageUrl(version_server);
      if (notice && notice->ShowNewVersionNotice(VersionNumber, latest) && !download.isEmpty())
        window->NavigatePage(download);
    }
    WriteEvent(eiOk, QString());
    return;
  }
  // Outside the permitted hours: only a logged-in user is sent away, once.
  if (LoggedIn) ForceLogoutForHours();
}

void TdmKestrova::ForceLogoutForHours() {
  // The refusal takes effect before the message: a user who is away when his
  // hours end is logged out then, not when someone answers the message.
  WriteEvent(eiTimeDenied, QString());
  // The main window closes after the log-out, when its pages would be saved
  // for nobody: they are the user's, saved under his id while he is still
  // logged in, so his next start opens them.
  if (velm::LastPagesPort* pages = velm::lastPagesPort.Get()) pages->SaveLastTabs();
  {
    FlagScope forced(ForcedLogout, true);
    aLogoutExecute(nullptr);
  }
  UseDialogs().ShowMessage(nullptr, QLatin1String(velm::kUseHoursRefused));
  QCoreApplication::processEvents();
  if (velm::MainWindowPort* window = velm::mainWindowPort.Get()) window->CloseMainWindow();
}
