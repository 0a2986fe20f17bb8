#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>

#include "platform/core/Guard.h"
#include "store/Kestsettings.h"
#include "store/LogThrottle.h"

#include <QList>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QTimer;
class TAdsConnection;
class TAdsQuery;
class TAdsTable;
class TDataSet;
class TDataSource;

namespace velm {
struct QuickKeyItem;
class LoginDialog;
class TipView;
}  // namespace velm

// Codes of the event table (EVENT_ID).
enum TEventId {
  eiOk = 1,
  eiFirstStart = 100,
  eiStart = 101,
  eiEnd = 102,
  eiLoginOk = 103,
  eiLoginError = 104,  // never written by this program
  eiTimeDenied = 105,
};

// The central data module of Velmorant. One global instance (dmKestrova) is
// created first at start-up; the other modules reach it through that pointer.
// It holds the connection to the data folder and the module's tables and
// queries, starts and stops the run, keeps the current user, the session,
// the permitted hours, the events and the audit, and writes the program log.
//
// Everything that depends on the time of day reads the clock `Now`; tests
// give it their own. The modules above it are reached through the ports of
// store/DataModulePorts.h; a port that is not installed is logged once.
class TdmKestrova : public TKestrovaSettings {
  Q_OBJECT

 public:
  // Creates the components; connects nothing. The access timer runs from here on.
  explicit TdmKestrova(QObject* owner = nullptr);
  // Runs DataModuleDestroy when the start completed and it has not run yet.
  ~TdmKestrova() override;

  // Appends one entry to Velmorant.log in the program's folder:
  // "v <VersionText> - <date time>: addr=<8 hex digits>, <message>\n".
  // Safe from any thread; entries never interleave. A log that cannot be
  // written loses the entry silently. The same message again within a
  // minute is counted instead of written (WriteProgramLog).
  void WriteLog(const QString& message) const;

  // The clock of the module (log lines, events, audit, sessions, hours).
  std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

  // ---- Start-up and shutdown -----------------------------------------------
  // Opens and keys the start's table files on a thread of their own, ahead of
  // DataModuleCreate, which takes them (or opens them itself) and closes the rest.
  static void PrepareStartTables();
  // The start of the program. Failure leaves the application title "terminate".
  void DataModuleCreate();
  // The end of the run: event 102, close, save settings and state, on-exit clearing.
  void DataModuleDestroy();
  // Tears the module down when the start stops early: no components remain.
  void ShutdownModule();
  // Registers the table passwords with the module's queries.
  void SetQueryTablePasswords();
  void FindSiblingPrograms();
  void RegisterIEButton();
  // True once ShutdownModule has freed the components.
  bool IsShutDown() const { return shutDown_; }

  // The folder the connection opens; empty = the program's data folder.
  QString ConnectFolder;

  QString ProductTitle;
  // The running version as "major.minor.release b build"; empty until the
  // start-up builds it.
  QString VersionText;
  int VersionNumber = 0;
  int LatestVersionNumber = 0;
  QString DataFolder;
  QString PlovermedeExe;
  QString KeensightExe;
  bool FirstStart = false;
  bool IEVersionNot6 = false;
  int HistoryDomainDepth = 0;
  int CaptureSessionNumber = 0;
  // Page browsers registered by the main window; created at start-up.
  QList<QObject*>* BrowserList = nullptr;
  QStringList* HistoryUrls = nullptr;
  QStringList* RecentHistoryUrls = nullptr;
  // The oldest last visit among the user's history rows as last read (none
  // is older: visits only add newer ones); invalid while unknown. A visit
  // deletes the rows past their time only once one may be.
  QDateTime HistoryOldestVisit;
  // Forms and stores created for the whole run by their subsystems (none
  // while those are not installed).
  QObject* frmPopups = nullptr;
  QObject* frmAds = nullptr;
  QObject* frmSchedule = nullptr;
  QObject* dmIcon = nullptr;

  // ---- Current user ----------------------------------------------------------
  int UserId = 0;
  QString UserName;
  QString UserPassword;  // digest text of the last typed password
  QString UserFirst;
  QString UserLast;
  bool UserAdmin = false;
  bool UserAdvancedAudit = false;
  QString SessionId;
  bool LoggedIn = false;
  bool ForcedLogout = false;

  // ---- Users, log-in and sessions ------------------------------------------
  bool DoLogin();
  // Makes the users row under the data set's cursor the current user.
  void SetCurrentUser(TDataSet* row);
  QString MakeSessionId();
  void aLoginExecute(QObject* sender = nullptr);
  void aLogoutExecute(QObject* sender = nullptr);
  // Points every per-user table at the rows of `userId` (0: nobody).
  void SwitchUserTables(int userId);

  // ---- Permitted hours and heartbeat ----------------------------------------
  bool IsAccessAllowedNow(TAdsQuery* query, int userId);
  void TouchSession(TAdsQuery* query, int userId);
  void timerOkTimer(QObject* sender = nullptr);

  // ---- Events and audit -----------------------------------------------------
  void WriteEvent(TEventId code, const QString& text);
  QString CutAuditPath(const QString& URL) const;
  // Records a completed navigation of a page's browser (its TjuTab::AuditRowId
  // is found through the page model).
  void AuditPageVisit(QObject* browser, const QString& URL);
  // The same with the page's audit row id given directly.
  void AuditPageVisit(int& auditRowId, const QString& URL);

  // ---- Calls into the rest of the program (inactive until installed) --------
  // No page refreshes itself while paused; the check mark of aAutorefreshPause follows.
  void SetAutorefreshPaused(bool paused);
  bool AutorefreshPaused = false;
  // Deletes the visited addresses (table history) of one user.
  void DeleteHistoryOf(int userId);
  void SetUrlExclusions(bool load);
  void CheckDefaultBrowser();
  void BringToFront();
  void SaveEmailExclusions();

  // ---- Per-user tables: tips, blocking counters, history lists -------------
  // Whether the tips table shows a tip (panel 1, not deleted).
  bool HasTips() const;
  void aPanelTipRandomExecute(QObject* sender = nullptr);
  void aPanelTipNextExecute(QObject* sender = nullptr);
  void aPanelTipPreviousExecute(QObject* sender = nullptr);
  void tblPopupsNewRecord(TDataSet* dataSet);
  void tblAdsNewRecord(TDataSet* dataSet);
  // A new URL-exclusion rule belongs to the current user.
  void tblLinkExcludeNewRecord(TDataSet* dataSet);
  // The pop-up and advertisement managers belong to the blocking rules and
  // open only once their port is installed.
  void aPopupManagerExecute(QObject* sender = nullptr);
  void aPagesTreePopupsExecute(QObject* sender = nullptr);
  void aPopupLogExecute(QObject* sender = nullptr);
  void aAdsManagerExecute(QObject* sender = nullptr);
  void aAdsLogExecute(QObject* sender = nullptr);
  void aStatusPopupsBlockedExecute(QObject* sender = nullptr);
  void aStatusAdsBlockedExecute(QObject* sender = nullptr);
  // Counts at once; the caption and the short blink follow on the event
  // loop's own turns, once for any number of calls meanwhile (the engine's
  // handlers that refuse windows must never re-enter the event loop).
  void SetPopupsBlockedCount(int count);
  // The counter's blink is queued or running: its picture is not the resting one yet.
  bool PopupsBlinking() const { return popupsShowPending_ || popupsBlinkStep_ > 0; }
  // GUI thread: sets the counter and its caption. Another thread: the call is
  // queued to the GUI thread.
  void SetAdsBlockedCount(int count);
  // One more blocked advertisement, from any thread (the request filter's).
  void CountAdBlocked();
  // Build the lists for the current user; a list built for another user is
  // rebuilt in place (the list objects stay the same).
  void LoadHistoryUrls();
  // True when the page is locked, after telling the user so; false otherwise
  // (also for an id no page has). Asked before a page is left, reloaded or closed.
  bool CheckPageLocked(int pageId);
  void LoadRecentHistory();
  QAction* aPanelTipRandom = nullptr;
  QAction* aPanelTipNext = nullptr;
  QAction* aPanelTipPrevious = nullptr;
  QAction* aPopupManager = nullptr;
  QAction* aPagesTreePopups = nullptr;
  QAction* aPopupLog = nullptr;
  QAction* aAdsManager = nullptr;
  QAction* aAdsLog = nullptr;

  // ---- Per-user tables: quick keys -------------------------------------------
  void tblQKNewRecord(TDataSet* dataSet);
  void tblQKCalcFields(TDataSet* dataSet);
  void tblQKAfterScroll(TDataSet* dataSet);
  void tblQKBeforeDelete(TDataSet* dataSet);
  void tblQKAfterDelete(TDataSet* dataSet);
  QString QuickKeyOfGuid(const QString& guid);
  bool LinkQuickKey(const QString& guid, const QString& key, const QString& URL);
  // The address to navigate to for a typed text: a quick key's URL, or the
  // favourite launch link of a bound key; anything else unchanged.
  QString ExpandQuickKey(const QString& text);
  // Imports a quick-keys exchange file into the current user's keys, all or
  // nothing; the outcome goes to the program log only.
  void LoadQK(const QString& fileName);
  // Imports the items of a quick-keys file at the root of the current user's
  // keys in one transaction; items bound to a favourite the user cannot see,
  // or to a command address, are left out and counted in `skipped`. Returns
  // the number of keys added.
  int ImportQuickKeyItems(std::vector<velm::QuickKeyItem> items, int* skipped = nullptr);
  void aAliasesExecute(QObject* sender = nullptr);
  int QuickKeyParentId = 0;
  int DeletedQuickKeyId = 0;
  QAction* aAliases = nullptr;

  // ---- Browsing events -------------------------------------------------------
  // Ctrl+E: the Browsing Event Manager, which the schedule feature shows
  // (through scheduleFormPort); disabled until that feature is installed.
  void aScheduleExecute(QObject* sender = nullptr);
  // Before a schedule row is posted: empty MISSED, VISITED or ENABLED become false.
  void tblScheduleBeforePost(TDataSet* dataSet);
  void tblScheduleRecentBeforePost(TDataSet* dataSet) { tblScheduleBeforePost(dataSet); }
  QAction* aSchedule = nullptr;
  // The schedule timer: created stopped with 10000 ms; the main window's
  // first idle starts it and the schedule feature runs its ticks.
  QTimer* timerSchedule = nullptr;
  // The moment from which the schedule timer looks for due events.
  QDateTime ScheduleCheckTime;

  // ---- Per-user tables: keyword trees ---------------------------------------
  void tblKSTreeKeywordsAfterScroll(TDataSet* dataSet);
  void tblKSTreeKeywordsBeforeDelete(TDataSet* dataSet);
  void tblKSTreeKeywordsNewRecord(TDataSet* dataSet);
  void tblKSKeywordsAfterScroll(TDataSet* dataSet);
  void tblKSKeywordsBeforeDelete(TDataSet* dataSet);
  void tblKSKeywordsAfterDelete(TDataSet* dataSet);
  void tblKSKeywordsCalcFields(TDataSet* dataSet);
  void tblKSKeywordsNewRecord(TDataSet* dataSet);
  void tblKSCriteriaNewRecord(TDataSet* dataSet);
  // Deletes the keywords below `id` within its tree `treeId`.
  void DeleteKeywordSubtree(int id, int treeId);
  int KeywordParentId = 0;
  int DeletedKeywordParentId = 0;

  // Log-in dialog maker; the default shows TfrmLogin. Tests script their own.
  std::function<std::unique_ptr<velm::LoginDialog>()> LoginDialogFactory;

  // ---- Components --------------------------------------------------------------
  TAdsConnection* AdsConnection1 = nullptr;
  TAdsTable* tblEvent = nullptr;
  TAdsTable* tblAdmin = nullptr;
  TAdsTable* tblAudit = nullptr;
  TAdsTable* tblItems = nullptr;
  TAdsTable* tblLinks = nullptr;
  TAdsTable* tblHistory = nullptr;
  TAdsTable* tblQK = nullptr;
  TAdsTable* tblSchedule = nullptr;
  TAdsTable* tblScheduleRecent = nullptr;
  TAdsTable* tblTracking = nullptr;
  TAdsTable* tblLoginLinks = nullptr;
  TAdsTable* tblLinkForm = nullptr;
  TAdsTable* tblLinkElement = nullptr;
  TAdsTable* tblLinkDetail = nullptr;
  TAdsTable* tblXRay = nullptr;
  TAdsTable* tblTip = nullptr;
  TAdsTable* tblEmailsTarget = nullptr;
  TAdsTable* tblLinkExclude = nullptr;
  TAdsTable* tblKSTreeKeywords = nullptr;
  TAdsTable* tblKSKeywords = nullptr;
  TAdsTable* tblKSCriteria = nullptr;
  TAdsTable* tblPopups = nullptr;
  TAdsTable* tblAds = nullptr;
  TAdsTable* tblTemporary = nullptr;
  TAdsTable* tblTipUpdate = nullptr;
  TDataSource* dsLinks = nullptr;
  TDataSource* dsLinkForm = nullptr;
  TDataSource* dsLinkElement = nullptr;
  TAdsQuery* q = nullptr;
  TAdsQuery* qq = nullptr;
  TAdsQuery* qUsers = nullptr;
  TAdsQuery* qHistoryLast = nullptr;
  TAdsQuery* qSubItems = nullptr;
  TAdsQuery* qSubItemsCount = nullptr;
  TAdsQuery* qSubItemsAllCount = nullptr;
  TAdsQuery* qSubItemsCountAll = nullptr;
  TAdsQuery* qSubItemsNotMyCount = nullptr;
  TAdsQuery* qItemInfo = nullptr;
  TAdsQuery* qGetParent = nullptr;
  TAdsQuery* qLinksExclusions = nullptr;
  // The URL exclusions' switch: off until the start switches it on; never stored.
  bool ExclusionsOn = false;
  TAdsQuery* qupdate = nullptr;
  TAdsQuery* qMakePrivate = nullptr;
  TAdsQuery* qMakeNonPrivate = nullptr;
  TAdsQuery* qMakeProtected = nullptr;
  TAdsQuery* qDeleteItem = nullptr;
  QAction* aLogin = nullptr;
  QAction* aLogout = nullptr;
  QAction* aExtPlovercrest = nullptr;
  QAction* aExtKeensight = nullptr;
  QTimer* timerOk = nullptr;

 private:
  void CreateComponents();
  void FreeComponents();
  void StartUpSteps();  // steps from the connection on, under the start-up's handler
  void BuildVersion();
  void DetermineDataFolder();
  void ReadFirstStart();
  void WriteFirstStarted();
  void RunInstallWizard();
  QString NoUserQuestion() const;
  bool CheckWebEngine();
  void Progress(int n);
  void SetNobodyLoggedIn();
  enum class Access { Allowed, Refused, Failed };
  Access CheckAccessNow(TAdsQuery* query, int userId);
  void ForceLogoutForHours();
  template <class T> T* Own(T*& field, T* object);

  // Per-user tables.
  void CreatePerUserComponents();
  void ShowTip(velm::TipView* form);
  void FillHistoryList(QStringList* list, const QString& sql, int limit);
  void ShowPopupsBlocked();
  void BlinkPopupsStep();
  bool popupsShowPending_ = false;
  QTimer* popupsBlink_ = nullptr;
  int popupsBlinkStep_ = 0;      // 0: no blink running
  int popupsButtonImage_ = -1;   // the button's image before the blink (-1: not changed)
  int historyUrlsUser_ = -1;
  int recentHistoryUser_ = -1;
  std::vector<std::function<void()>> owned_;  // frees one component and clears its field
  bool started_ = false;
  std::exception_ptr loginFailure_;  // what ended the last log-in that failed
  void OfferCheckerForDamagedTable(const QString& file, const QString& cause, const QString& folder);
  bool destroyed_ = false;
  bool shutDown_ = false;
  bool timerBusy_ = false;
};

extern TdmKestrova* dmKestrova;

namespace velm {

// The application title: the start-up's stop signal is the title "terminate".
// It is the start's own mark, shown in no window.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);
inline constexpr const char* kTerminateTitle = "terminate";

// The tip form as the tip actions see it (TfrmTip in the program): it writes
// a tip's page into its browser, whose Tag holds the DBID of the tip shown.
class TipView {
 public:
  virtual ~TipView() = default;
  virtual void WriteTipHtml(const QStringList& html) = 0;
  virtual int Tag() const = 0;
  virtual void SetTag(int dbid) = 0;
};

// The log-in dialog as the log-in sees it (TfrmLogin in the program).
class LoginDialog {
 public:
  virtual ~LoginDialog() = default;
  // Hides "Never ask me for user name/password" and shortens the form.
  virtual void HideSaveBox() = 0;
  virtual void SetUserName(const QString& name) = 0;
  virtual QString UserName() const = 0;  // as typed
  virtual QString Password() const = 0;
  virtual bool SaveChecked() const = 0;
  // Shown modally; true for OK.
  virtual bool Execute() = 0;
};

// Whether the permitted-hours mask (168 characters from Sunday 0:00, 'A' +
// quarter bits, a set bit refuses) allows the moment `when`. A shorter mask
// allows the hours it does not reach.
bool IsTimeAllowedByMask(const QString& mask, const QDateTime& when);

// The first user's name and password (settings with built-in defaults:
// values "username" and "password" of ...\Velmorant\DefaultUser).
QString DefaultUserName();
QString DefaultUserPassword();

// "major.minor.release b build" with minor and release at least two digits,
// and major*100000 + minor*1000 + release, from the four 16-bit numbers.
QString VersionTextOf(const unsigned numbers[4]);
// The next step when the start met no data folder or a missing table (a new
// install): the checker's line that makes the tables; empty for other causes.
QString MissingTablesStep(const std::exception& e, const QString& folder);
int VersionNumberOf(const unsigned numbers[4]);

// The downloads page the new-version notice leads to: on the version
// server's host, over its scheme; empty without a usable server.
QString DownloadPageUrl(const QString& versionServer);

inline constexpr const char* kErrorConnection = "Error in connection with server!";
inline constexpr const char* kDamagedTableQuestion =
    "Do you want to run the diagnostic tool? It keeps the damaged file aside, makes the table afresh and copies "
    "into it every row that can still be read.";
inline constexpr const char* kIncorrectLogin = "Incorrect username or password!";
inline constexpr const char* kLoginHoursRefused =
    "You are not authorized to log in during this time period.\nContact your system administrator if you have any questions.";
inline constexpr const char* kUseHoursRefused =
    "You are not authorized to use program during this time period.\nContact your system administrator if you have any questions.";
inline constexpr const char* kPageLockedMessage =
    "This page is locked! You can unlock it via context menu on the page.";
inline constexpr const char* kConfirmLogout = "Are you sure you want to log out?";
inline constexpr const char* kWebEngineTooOld =
    "It looks like Qt WebEngine is not installed\n on your machine or has version number less then 6.\n Please install correct version and try to run the program again.";
inline constexpr int kAuditPathSize = 250;

// Appends bytes to the program log as one write under the log's lock; false
// when the file cannot be opened or written. The last-resort line of the
// program's entry routine goes through here too. A log that would grow past
// its size moves to "Velmorant.log.1" first (the one before is replaced).
bool AppendToProgramLog(const QByteArray& entry);

// Writes one entry (FormatLogEntry) through the log's throttle (LogThrottle):
// an entry repeated within a minute is counted, not written again, and the
// count follows when the minute ends.
void WriteProgramLog(const QString& versionText, const QDateTime& when, const QString& message);
// Writes the counts whose minute has ended; with `all`, every count held
// (the run ends). A timer of the application's thread calls it meanwhile.
void FlushProgramLog(bool all);

// The log's size and throttle. Tests set their own; returns the ones before.
struct ProgramLogLimits {
  qint64 maxBytes = 4 * 1024 * 1024;
  LogThrottleLimits throttle;
};
ProgramLogLimits SetProgramLogLimits(const ProgramLogLimits& limits);
// The clock of the timer's writes (the counts); null: the real one.
void SetProgramLogClock(std::function<QDateTime()> clock);

// Formats one log entry (without writing it); an empty version text (an entry
// written before the data module knows it) is the running program's version.
QByteArray FormatLogEntry(const QString& versionText, const QDateTime& when, const QString& message);
// An entry's text as the log holds it, on one line: line breaks, other line
// and paragraph separators and C0/C1 controls become escapes ("\n", "\x1b",
// "\u2028"); only the break after the heading of the program's own exception
// entries stays.
QString EscapeLogText(const QString& text);
// The running program's version as the log shows it: "2.01.05 b 30".
QString ProgramVersionText();
// Closes an existing program log to everyone the program does not share its
// folder with, as a new log is made (a log from an older version may be
// readable by all). Returns false when its mode could not be changed.
bool TightenProgramLog();
// TdmKestrova::LinkQuickKey's rule on any table component over qk filtered to
// the user `userId`: a key bound to another favourite is refused (false); a
// key bound to this one stays; a new key is added. A malformed GUID binds nothing.
bool LinkQuickKeyRow(TDataSet& qk, int userId, const QString& guid, const QString& key, const QString& url);

// The entry routine's last-resort entry for an exception that reached it:
// "<date time>: JU Exception:\n<class>: <message>\n", no version, no address.
QByteArray FormatLastResortLogEntry(const QDateTime& when, const std::exception& e);

// Message shapes of the exception handlers:
//   HandlerLogMessage(464, kLogTagDmKest, e) -> "464: dmKest:: Exception:\n<class>: <what>"
//   MethodLogMessage(kLogSettingsSave, e)   -> "TdmKestrova::SettingsSave Exception:\n<class>: <what>"
QString HandlerLogMessage(int line, const char* tag, const std::exception& e);
QString MethodLogMessage(const char* literal, const std::exception& e);

inline constexpr const char* kLogTagFrmMain = ": frmMain:: Exception:\n";
inline constexpr const char* kLogTagTFrmMain = ": TfrmMain:: Exception:\n";
inline constexpr const char* kLogTagDmKest = ": dmKest:: Exception:\n";
inline constexpr const char* kLogTagTdmKestrova = ": TdmKestrova:: Exception:\n";
inline constexpr const char* kLogTagUTab = ": uTab:: Exception:\n";
inline constexpr const char* kLogTagDmSpider = ": dmSpider:: Exception:\n";
inline constexpr const char* kLogTagDmSettings = ": dmSettings:: Exception:\n";
inline constexpr const char* kLogTagFrmFavImport = ": frmFavImport:: Exception:\n";
inline constexpr const char* kLogTagFrmFavSL = ": frmFavSL:: Exception:\n";

inline constexpr const char* kLogDataModuleCreate = "TdmKestrova::DataModuleCreate Exception:\n";
inline constexpr const char* kLogSettingsSave = "TdmKestrova::SettingsSave Exception:\n";
inline constexpr const char* kLogPanelTipRandom = "TdmKestrova::aPanelTipRandomExecute Exception:\n";
inline constexpr const char* kLogAutolaunch = "TdmKestrova::aAutolaunchExecute( Exception:\n";
inline constexpr const char* kLogGetAllLinksFull = "TdmKestrova::GetAllLinksFull( Exception:\n";
inline constexpr const char* kLogVersionThread = "TJUVersionThread::Execute Exception:\n";
inline constexpr const char* kLogIconsLoader = "TJUIconsLoader::Execute Exception:\n";
inline constexpr const char* kLogIconsLoaderSetDomain = "TJUIconsLoader::SetDomain Exception:\n";

}  // namespace velm
