#pragma once
// The console's main window "Velmorant Administrator": the pages "User
// Administrator" (users, their passwords and the log-in hours grid),
// "Statistics" (events, tracking, audit as grid, charts and reports) and
// "Administrative Settings" (the administration row and the root password).
#include "admin/LoginHoursMask.h"

#include <QDate>
#include <QMainWindow>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QToolButton;
class TqenDateEdit;
class QChartView;
class QHorizontalBarSeries;

namespace velm {
class DataSetModel;
}

namespace velm::admin {

// What a click on the hours grid says when there is no saved user to set them for.
inline constexpr const char* kHoursNeedALogin =
    "Give the new user a login first: the login hours are saved with the user.";
inline constexpr const char* kHoursNeedAUser = "Choose a user first: the login hours are set for the selected user.";

class TdmMain;
class LoginHoursGridView;
class EditedRowModel;
class TfrmQRAudit;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(TdmMain* dm, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // ---- Log-in hours ------------------------------------------------------------
  void SetGridView(int mode);
  LoginHoursGrid& GridRules() { return gridRules_; }
  LoginHoursGridView* grid = nullptr;
  QPushButton* bView1 = nullptr;
  QPushButton* bView2 = nullptr;
  QPushButton* bView3 = nullptr;
  QStatusBar* sb = nullptr;
  QLabel* sbHint = nullptr;

  // ---- Users ---------------------------------------------------------------------
  void bChangePasswordClick();
  // The navigator's buttons. UserPost says why a post failed and returns false.
  void UserInsert();
  void UserDelete();
  bool UserPost();
  void UserCancel();
  QToolButton* bUserPost = nullptr;
  QToolButton* bUserCancel = nullptr;
  QTableView* gridUsers = nullptr;
  QLineEdit* eLogin = nullptr;
  QLineEdit* eFirst = nullptr;
  QLineEdit* eLast = nullptr;
  QLineEdit* eTitle = nullptr;
  QLineEdit* eEmail = nullptr;
  QLineEdit* dbeUserPassword = nullptr;
  QCheckBox* chbAdmin = nullptr;
  QCheckBox* chbAdvancedAudit = nullptr;
  QPushButton* bChangePassword = nullptr;

  // ---- Administrative settings ----------------------------------------------------
  void bAdminPassClick();
  bool AdminSave();
  void AdminCancel();
  void AdminRefresh();
  QSpinBox* seAuditDepth = nullptr;
  QTimeEdit* teSessionTimeout = nullptr;
  QCheckBox* chbAllowUnexpired = nullptr;
  QPushButton* bAdminPass = nullptr;

  // ---- Statistics -------------------------------------------------------------------
  void rgUserClick();
  void bStatTodayClick();
  void bStatWeekClick();
  void bStatMonthClick();
  void bStatAuditReportClick();
  // The header line of the reports: the user the audit is filtered on, or "all users".
  QString ReportUserText() const;
  std::function<QDate()> Today = [] { return QDate::currentDate(); };
  QComboBox* cbUser = nullptr;
  QRadioButton* rbDefaultUser = nullptr;
  QRadioButton* rbSingleUser = nullptr;
  QTableView* gridEvents = nullptr;
  QTableView* gridTracking = nullptr;
  QPlainTextEdit* mReferrer = nullptr;
  TqenDateEdit* deStatFrom = nullptr;
  TqenDateEdit* deStatTo = nullptr;
  QRadioButton* rbOrderTime = nullptr;
  QRadioButton* rbOrderHits = nullptr;
  QPushButton* bStatAuditReport = nullptr;
  QTabWidget* pcStat = nullptr;
  QTableView* gridAudit = nullptr;
  QChartView* DBChart1 = nullptr;
  QChartView* DBChart2 = nullptr;
  QLabel* lStatUrlHits = nullptr;
  QLabel* lStatUrlTimes = nullptr;
  QTabWidget* pages = nullptr;

  // The report of the visible audit tab, over the period and user chosen.
  std::unique_ptr<TfrmQRAudit> MakeReport() const;
  // Report preview; tests replace it.
  std::function<void(TfrmQRAudit& report)> ShowReport;

  // Before the window closes: a row edited and not posted is saved, dropped
  // or keeps the window open, as the administrator answers. False: stay open.
  bool FormCloseQuery();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  QWidget* BuildUsersPage();
  QWidget* BuildHoursPanel();
  QWidget* BuildStatisticsPage();
  QWidget* BuildAuditTab();
  QWidget* BuildSettingsPage();
  void ShowUser();
  // Before a click on the hours grid: a new user's row is saved first.
  bool HoursReady();
  QString EditedUserName() const;   // the login of the row being edited
  void EditUser(const char* field, const QVariant& value);
  void ShowAdmin();
  void EditAdmin(const char* field, const QVariant& value);
  void FillUserList();
  void FillCharts();
  void ShowReferrer();
  QDate DateOf(TqenDateEdit* edit) const;

  TdmMain* dm_;
  LoginHoursGrid gridRules_;
  std::unique_ptr<EditedRowModel> usersModel_;
  std::unique_ptr<DataSetModel> eventsModel_, trackingModel_, auditModel_;
  bool showing_ = false;
  bool statsReady_ = false;
};

extern TfrmMain* frmMain;

}  // namespace velm::admin
