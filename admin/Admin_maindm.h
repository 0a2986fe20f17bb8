#pragma once
// The console's data module: its tables and queries on the connection, the
// administrator's log-in, the passwords, the users' permitted hours, the
// deletion of a user and the statistics queries. No widgets: the forms call
// in here and tests drive it directly.
#include "platform/ads/AdsConnection.h"
#include "checker/CheckRun.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSet.h"

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace velm::admin {

inline constexpr const char* kIncorrectPassword = "Incorrect password";
inline constexpr const char* kShortPassword = "Password should have at least 6 characters length";
inline constexpr const char* kPasswordsDiffer = "Passwords do not match";
inline constexpr const char* kOnlyRoot = "Only root administrator can change root password";
inline constexpr const char* kIncorrectOldPassword = "Incorrect old password";
inline constexpr const char* kNewPasswordsDiffer = "New password and confirmation do not match.";
inline constexpr const char* kPasswordChanged = "Password has been changed.";
inline constexpr const char* kWarnEmptyRoot =
    "The root administrator has no password: anyone who starts the console can log in as root administrator.\n"
    "Set one on the page \"Administrative Settings\" with \"Set Administrative Password\".";
inline constexpr const char* kRootAdministrator = "Root Administrator";

// Values of the administration row that the console writes when there is
// none: the checker's (kDefaultHistoryDomainDepth, kDefaultSessionTimeout).
inline constexpr bool kDefaultAllowUnexpired = kDefaultSessionAllowUnexpired;

// The CMD5 digest text of a typed password (UTF-8 bytes).
QString PasswordDigest(const QString& text);

// The one rule for every new password, a user's and the root administrator's:
// the message refusing it, empty when it is accepted.
inline constexpr int kMinPasswordLength = 6;
QString PasswordRule(const QString& password);

// One entry of the log-in pick list.
struct LoginChoice {
  QString name;
  int id = 0;
};

// The log-in dialog as the log-in sees it: shown modally with the choices,
// false for Cancel; otherwise the chosen index and the typed password.
class AdminLoginPrompt {
 public:
  virtual ~AdminLoginPrompt() = default;
  virtual bool Execute(const std::vector<LoginChoice>& choices, int* index, QString* password) = 0;
};

// Rows of one table that belong to a user about to be deleted.
struct UserRows {
  QString table;
  int count = 0;
  bool reassigned = false;   // kept, handed to user 0 (shared favourites)
};

class TdmMain {
 public:
  // Opens the tables and queries on the connection (writing the default
  // administration row when there is none). Failures pass on.
  explicit TdmMain(TAdsConnection* connection);
  ~TdmMain();
  TdmMain(const TdmMain&) = delete;
  TdmMain& operator=(const TdmMain&) = delete;

  bool IsRootAdministrator = false;

  // ---- Log-in ----------------------------------------------------------------
  // "Root Administrator" (id 0), then every administrator of `users`.
  std::vector<LoginChoice> LoginChoices();
  // The digest comparison for one choice; success sets IsRootAdministrator.
  bool CheckLogin(int id, const QString& password);
  // One attempt: false after Cancel (no message) or a wrong password
  // ("Incorrect password" through `message`).
  bool Login(AdminLoginPrompt& prompt, const std::function<void(const QString&)>& message);
  // True while the root password is the digest of the empty text.
  bool RootPasswordEmpty();

  // ---- Passwords -----------------------------------------------------------------
  // The rule of "Set password": the message to show (empty when accepted) and
  // whether the focus goes to the confirmation (else the password).
  static QString CheckNewPassword(const QString& password, const QString& confirmation, bool* focusConfirmation);
  // Puts the digest into PASSWORD of the current user row, which stays in edit mode.
  void SetUserPassword(const QString& password);
  // "Change password" of the root password window: the message to show.
  // The new password follows the same rule as a user's.
  QString ChangeRootPassword(const QString& oldPassword, const QString& newPassword, const QString& confirmation);

  // ---- Permitted hours of the selected user ----------------------------------------
  bool HasSelectedUser() const;
  QString PolicyMask() const;                    // DAY of the user's row, empty when none
  void StorePolicyMask(const QString& mask);     // 168 characters, posted at once

  // ---- Deleting a user -------------------------------------------------------------
  std::vector<UserRows> RowsOfUser(int userId);
  // Deletes the user and his own rows, hands his shared favourites to user 0,
  // all in one transaction; his event, tracking and audit rows stay.
  void DeleteUser(int userId);

  // ---- Statistics -------------------------------------------------------------------
  // Events and tracking of `userId` (negative = 0); the audit of [from, to]
  // for `auditUserId` (negative = every user).
  void RefreshStatistics(int userId, int auditUserId, const QDate& from, const QDate& to, bool orderByHits);

  TAdsConnection* Connection() const { return connection_; }

  // ---- Components ---------------------------------------------------------------------
  TAdsTable* tblAdmin = nullptr;
  TAdsTable* tblUser = nullptr;
  TAdsTable* tblPolicy = nullptr;
  TAdsTable* tblStatUser = nullptr;
  TAdsTable* tblAdministrator = nullptr;
  TAdsQuery* qStatEvent = nullptr;
  TAdsQuery* qStatTracking = nullptr;
  TAdsQuery* qStatAudit = nullptr;
  TDataSource* dsAdmin = nullptr;
  TDataSource* dsUser = nullptr;
  TDataSource* dsStatUser = nullptr;
  TDataSource* dsStatEvent = nullptr;
  TDataSource* dsStatTracking = nullptr;
  TDataSource* dsStatAudit = nullptr;

  // Called after every scroll and post of the users tables (the hours grid repaints).
  std::function<void()> OnUserChanged;

 private:
  void EnsureAdminRow();
  void OpenQuery(TAdsQuery* query, const QString& table, const QStringList& sql);
  void DescribeStatFields();
  QStringList ExistingTables(const QStringList& names) const;

  TAdsConnection* connection_;
  std::vector<std::unique_ptr<TDataSet>> dataSets_;
  std::vector<std::unique_ptr<TDataSource>> sources_;
};

extern TdmMain* dmMain;

}  // namespace velm::admin
