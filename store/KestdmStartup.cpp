// Start-up and shutdown of the central data module: its components, the
// connection to the data folder, the tables opened for user 0, the first run,
// the log-in and the checks that follow, and the end of the run.
#include "store/Kestdm.h"
#include "platform/core/Guard.h"
#include "store/DataModulePorts.h"

#include "platform/core/Versioninfo.h"
#include "platform/ads/AdsConnection.h"
#include "platform/ads/AdsQuery.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/PreparedTables.h"
#include "platform/core/ProgramFolder.h"
#include "platform/core/StartFailure.h"
#include "platform/registry/Registry.h"
#include "store/Constantsu.h"
#include "store/SettingsWindow.h"
#include "store/Utilsu.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>
#include <utility>

namespace {

// A start writes what is already there most of the time: reading it costs
// no write to the settings store.
void WriteStringWhenChanged(TRegistry& reg, const QString& name, const QString& value) {
  try {
    if (!value.isEmpty() && reg.ReadString(name) == value) return;
  } catch (const ERegistryException&) {
    // another type under the name: written over as before
  }
  reg.WriteString(name, value);
}

QString& TitleStore() {
  static QString title;
  return title;
}

// The toolbar button's own class id: the same at every start.
constexpr const char* kButtonId = "{6B3F0E52-9C1D-4A7E-8F25-3D94C0A71E68}";
// The browser's class for toolbar buttons that start a program.
constexpr const char* kExecButtonClass = "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}";

constexpr const char* kSettingsKey = "\\Software\\Quillmarsh\\Velmorant\\Settings";
constexpr const char* kProgramKey = "\\Software\\Quillmarsh\\Velmorant";
constexpr const char* kScheduleRecentFilter0 =
    "VISITED=false and ENABLED=true and MISSED=false and IS_GROUP=false AND USER_ID=0 ";

// A path as a shell line needs it.
QString ShellWord(const QString& word) {
  if (!word.isEmpty() && !word.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_./=:@%+-]")))) return word;
  return QLatin1Char('\'') + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

}  // namespace

namespace velm {

QString MissingTablesStep(const std::exception& e, const QString& folder) {
  const auto* engine = dynamic_cast<const EADSDatabaseError*>(&e);
  const bool noFolder = !QFileInfo(folder).isDir();
  if (!noFolder && !(engine && engine->ACEErrorCode == ads::kErrTableNotFound)) return {};
  // The checker makes the tables in the program's folder: the one this start used.
  QString line = ShellWord(CheckerProgramPath()) + QStringLiteral(" -prepare");
  if (qEnvironmentVariableIsSet("VELMORANT_HOME"))
    line.prepend(QStringLiteral("VELMORANT_HOME=") + ShellWord(qEnvironmentVariable("VELMORANT_HOME")) + u' ');
  return QStringLiteral("The tables are made by the checker. Run\n    ") + line +
         QStringLiteral("\n(./run.sh in the source folder does it before it starts the program), then start Velmorant "
                        "again.");
}

}  // namespace velm

namespace {

QString ExecutablePath() {
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? QDir::currentPath() : QDir::toNativeSeparators(path);
}

}  // namespace

namespace velm {

QString ApplicationTitle() { return TitleStore(); }

void SetApplicationTitle(const QString& title) {
  // Kept apart from the desktop's display name, which Qt appends to every
  // window title: the start's "terminate" reached the questions' titles, and
  // the main window, whose caption names the program, named it twice.
  TitleStore() = title;
}

QString VersionTextOf(const unsigned numbers[4]) {
  const auto pad2 = [](unsigned n) { return QString::number(n & 0xffffu).rightJustified(2, QLatin1Char('0')); };
  return QString::number(numbers[0] & 0xffffu) + QLatin1Char('.') + pad2(numbers[1]) + QLatin1Char('.') +
         pad2(numbers[2]) + QStringLiteral(" b ") + QString::number(numbers[3] & 0xffffu);
}

QString ProgramVersionText() {
  static const QString text = [] {
    try {
      TVersionInfo info;
      unsigned numbers[4];
      for (int i = 0; i < 4; ++i) numbers[i] = unsigned(info.GetVersionNumber(i));
      return VersionTextOf(numbers);
    } catch (...) {
      return QStringLiteral("0");
    }
  }();
  return text;
}

int VersionNumberOf(const unsigned numbers[4]) {
  return int(numbers[0] & 0xffffu) * 100000 + int(numbers[1] & 0xffffu) * 1000 + int(numbers[2] & 0xffffu);
}

}  // namespace velm

template <class T>
T* TdmKestrova::Own(T*& field, T* object) {
  field = object;
  T** slot = &field;
  owned_.push_back([slot] {
    delete *slot;
    *slot = nullptr;
  });
  return object;
}

TdmKestrova::TdmKestrova(QObject* owner)
    : TKestrovaSettings(owner) {
  CreateComponents();
}

TdmKestrova::~TdmKestrova() {
  if (started_ && !destroyed_) {
    try {
      DataModuleDestroy();
    } catch (...) {
      // A destructor lets nothing out.
      velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
    }
  }
  FreeComponents();
  // Repeats still being counted are said before the run ends.
  velm::FlushProgramLog(true);
  if (dmKestrova == this) dmKestrova = nullptr;
}

void TdmKestrova::CreateComponents() {
  Own(AdsConnection1, new TAdsConnection);
  AdsConnection1->Name = QStringLiteral("AdsConnection1");
  AdsConnection1->AdsServerTypes = stADS_LOCAL;
  AdsConnection1->LoginPrompt = false;

  const auto table = [this](TAdsTable*& field, const char* name, const char* tableName) {
    Own(field, new TAdsTable(AdsConnection1));
    field->Name = QString::fromLatin1(name);
    field->SetTableName(QString::fromLatin1(tableName));
  };
  table(tblEvent, "tblEvent", "event");
  table(tblAdmin, "tblAdmin", "admin");
  tblAdmin->SetFiltered(true);
  table(tblAudit, "tblAudit", "audit");
  tblAudit->SetFiltered(true);
  table(tblItems, "tblItems", "favorites");
  table(tblLinks, "tblLinks", "favorites");
  table(tblHistory, "tblHistory", "history");
  tblHistory->SetFilter(QStringLiteral("USER_ID=0"));
  tblHistory->SetFiltered(true);
  // Rows read afresh may hold older visits than the last look found.
  tblHistory->AfterOpen = tblHistory->AfterRefresh = [this](TDataSet*) { HistoryOldestVisit = QDateTime(); };
  table(tblQK, "tblQK", "qk");
  tblQK->SetFilter(QStringLiteral("USER_ID=0"));
  tblQK->SetFiltered(true);
  table(tblSchedule, "tblSchedule", "SCHEDULE.ADT");
  tblSchedule->SetIndexName(QStringLiteral("DBID"));
  tblSchedule->SetFiltered(true);
  table(tblScheduleRecent, "tblScheduleRecent", "SCHEDULE.ADT");
  tblScheduleRecent->SetIndexName(QStringLiteral("DATETIME_NEXT"));
  tblScheduleRecent->SetFilter(QStringLiteral("USER_ID=0"));
  table(tblTracking, "tblTracking", "tracking");
  table(tblLoginLinks, "tblLoginLinks", "favorites_login");
  tblLoginLinks->SetIndexFieldNames(QStringLiteral("LINK_ID"));
  table(tblLinkForm, "tblLinkForm", "link_form");
  table(tblLinkElement, "tblLinkElement", "link_element");
  table(tblLinkDetail, "tblLinkDetail", "link_detail");
  table(tblXRay, "tblXRay", "xray");
  tblXRay->SetIndexName(QStringLiteral("SUBDOMAIN"));
  table(tblTip, "tblTip", "ju_panel_item");
  tblTip->SetFilter(QStringLiteral("PANEL_ID=1 and NOT(DELETED=true)"));
  tblTip->SetIndexName(QStringLiteral("DBID"));
  table(tblEmailsTarget, "tblEmailsTarget", "etar");
  table(tblLinkExclude, "tblLinkExclude", "linkExclude.adt");
  tblLinkExclude->SetIndexFieldNames(QStringLiteral("BASE_DOMAIN"));
  table(tblKSTreeKeywords, "tblKSTreeKeywords", "ks_tree_keywords");
  tblKSTreeKeywords->SetFilter(QStringLiteral("USER_ID=0"));
  tblKSTreeKeywords->SetFiltered(true);
  table(tblKSKeywords, "tblKSKeywords", "ks_keywords");
  tblKSKeywords->SetFiltered(true);
  table(tblKSCriteria, "tblKSCriteria", "ks_criteria");
  tblKSCriteria->SetFiltered(true);
  table(tblPopups, "tblPopups", "popups");
  tblPopups->SetIndexName(QStringLiteral("USER_ID"));
  tblPopups->SetFiltered(true);
  table(tblAds, "tblAds", "ads");
  tblAds->SetIndexName(QStringLiteral("USER_ID"));
  tblAds->SetFiltered(true);
  table(tblTemporary, "tblTemporary", "search_folder");
  table(tblTipUpdate, "tblTipUpdate", "ju_panel_item");
  tblTipUpdate->SetIndexName(QStringLiteral("DBID"));

  Own(dsLinks, new TDataSource(tblLinks));
  Own(dsLinkForm, new TDataSource(tblLinkForm));
  Own(dsLinkElement, new TDataSource(tblLinkElement));

  const auto query = [this](TAdsQuery*& field, const char* name) {
    Own(field, new TAdsQuery(AdsConnection1));
    field->Name = QString::fromLatin1(name);
  };
  query(q, "q");
  query(qq, "qq");
  query(qUsers, "qUsers");
  qUsers->SQL.Add(QStringLiteral("select *"));
  qUsers->SQL.Add(QStringLiteral("from users "));
  query(qHistoryLast, "qHistoryLast");
  query(qSubItems, "qSubItems");
  query(qSubItemsCount, "qSubItemsCount");
  query(qSubItemsAllCount, "qSubItemsAllCount");
  query(qSubItemsCountAll, "qSubItemsCountAll");
  query(qSubItemsNotMyCount, "qSubItemsNotMyCount");
  query(qItemInfo, "qItemInfo");
  query(qGetParent, "qGetParent");
  query(qLinksExclusions, "qLinksExclusions");
  query(qupdate, "qupdate");
  query(qMakePrivate, "qMakePrivate");
  query(qMakeNonPrivate, "qMakeNonPrivate");
  query(qMakeProtected, "qMakeProtected");
  query(qDeleteItem, "qDeleteItem");

  const auto action = [this](QAction*& field, const QString& caption, const QString& hint) {
    Own(field, new QAction(caption, nullptr));
    field->setObjectName(caption);
    field->setToolTip(hint);
    field->setStatusTip(hint);
    field->setProperty("Category", QStringLiteral("Admin"));
  };
  action(aLogin, QStringLiteral("Login"), QStringLiteral("Login to Quillmarsh"));
  aLogin->setObjectName(QStringLiteral("aLogin"));
  action(aLogout, QStringLiteral("Logout"), QStringLiteral("Logout from Quillmarsh "));
  aLogout->setObjectName(QStringLiteral("aLogout"));
  aLogout->setEnabled(false);
  connect(aLogin, &QAction::triggered, this, [this] { aLoginExecute(aLogin); });
  connect(aLogout, &QAction::triggered, this, [this] { aLogoutExecute(aLogout); });
  CreatePerUserComponents();
  Own(aExtPlovercrest, new QAction(QStringLiteral("Plovermede"), nullptr));
  aExtPlovercrest->setObjectName(QStringLiteral("aExtPlovercrest"));
  Own(aExtKeensight, new QAction(QStringLiteral("Keensight"), nullptr));
  aExtKeensight->setObjectName(QStringLiteral("aExtKeensight"));

  Own(timerOk, new QTimer);
  timerOk->setInterval(60000);
  // Nothing may leave a timer event: a failure (writing the event) is logged.
  connect(timerOk, &QTimer::timeout, this, [this] {
    try {
      timerOkTimer(timerOk);
    } catch (const std::exception& e) {
      WriteLog(velm::MethodLogMessage("TdmKestrova::timerOkTimer Exception:\n", e));
    }
  });
  timerOk->start();

  Own(timerSchedule, new QTimer);
  timerSchedule->setObjectName(QStringLiteral("timerSchedule"));
  timerSchedule->setInterval(10000);
}

void TdmKestrova::FreeComponents() {
  // The icon store belongs to the module as well.
  delete dmIcon;
  dmIcon = nullptr;
  // Tables and queries first, then the connection they are bound to.
  for (std::size_t i = 1; i < owned_.size(); ++i) owned_[i]();
  if (!owned_.empty()) owned_[0]();
  owned_.clear();
}

void TdmKestrova::Progress(int n) {
  if (velm::SplashPort* splash = velm::splashPort.Get()) splash->SplashProgress(n);
}

void TdmKestrova::SetAutorefreshPaused(bool paused) {
  if (paused == AutorefreshPaused) return;
  AutorefreshPaused = paused;
  if (velm::AutorefreshPort* pages = velm::autorefreshPort.Get()) pages->SetAutorefreshPaused(paused);
}

void TdmKestrova::DeleteHistoryOf(int userId) {
  try {
    TAdsQuery* q = qHistoryLast;
    if (!q) return;
    q->Close();
    q->SQL.Clear();
    q->SQL.Add(QStringLiteral("delete from history where USER_ID=:user"));
    q->ParamByName(QStringLiteral("user"))->SetAsInteger(userId);
    q->ExecSQL();
    q->SQL.Clear();
    if (tblHistory && tblHistory->Active()) tblHistory->Refresh();
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagTdmKestrova, e));
  }
}

void TdmKestrova::SetUrlExclusions(bool load) {
  if (velm::UrlExclusionsPort* links = velm::urlExclusionsPort.Get()) links->SetUrlExclusions(load);
}

void TdmKestrova::CheckDefaultBrowser() {
  if (velm::DefaultBrowserPort* settings = velm::defaultBrowserPort.Get()) settings->CheckDefaultBrowser();
}

void TdmKestrova::BringToFront() {
  if (velm::MainWindowPort* window = velm::mainWindowPort.Get()) window->BringToFront();
}

void TdmKestrova::SaveEmailExclusions() {
  if (velm::EmailExclusionsPort* capture = velm::emailExclusionsPort.Get()) capture->SaveEmailExclusions();
}

void TdmKestrova::SetNobodyLoggedIn() {
  LoggedIn = false;
  UserId = 0;
  UserName = QStringLiteral(" ");
  UserFirst.clear();
  UserLast.clear();
  UserAdmin = false;
  UserAdvancedAudit = false;
  if (aLogout) aLogout->setEnabled(false);
  if (aLogin) aLogin->setEnabled(true);
}

void TdmKestrova::BuildVersion() {
  VersionText = QStringLiteral("0");
  VersionNumber = 0;
  LatestVersionNumber = 0;
  try {
    TVersionInfo info;
    unsigned numbers[4];
    for (int i = 0; i < 4; ++i) numbers[i] = unsigned(info.GetVersionNumber(i));
    VersionText = velm::VersionTextOf(numbers);
    VersionNumber = velm::VersionNumberOf(numbers);
  } catch (...) {
    // The version stays "0" and 0.
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
}

void TdmKestrova::DetermineDataFolder() {
  QString base;
  try {
    TRegistry reg;
    if (reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")))
      base = reg.ReadString(QStringLiteral("Local AppData"));
  } catch (...) {
    // Read as nothing, as when the value is missing.
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
  // The desktop's own place for application data when the registry names none.
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) return;
  QString folder = velm::JoinPath(base, QStringLiteral("Quillmarsh"));
  QDir().mkdir(folder);
  folder = velm::JoinPath(folder, QStringLiteral("Velmorant"));
  QDir().mkdir(folder);
  DataFolder = folder;
}

void TdmKestrova::FindSiblingPrograms() {
  try {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
    if (reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Quillmarsh\\Plovermede")))
      PlovermedeExe = reg.ReadString(QStringLiteral("exe"));
    reg.CloseKey();
    if (reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Quillmarsh\\Keensight")))
      KeensightExe = reg.ReadString(QStringLiteral("exe"));
    reg.CloseKey();
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
  if (aExtPlovercrest) aExtPlovercrest->setVisible(!PlovermedeExe.isEmpty());
  if (aExtKeensight) aExtKeensight->setVisible(!KeensightExe.isEmpty());
}

void TdmKestrova::RegisterIEButton() {
  try {
    TRegistry reg;
    reg.RootKey = TRegRoot::HKEY_LOCAL_MACHINE;
    const QString exe = ExecutablePath();
    if (reg.OpenKey(QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\Extensions\\") + QLatin1String(kButtonId),
                    true)) {
      reg.WriteString(QStringLiteral("Default Visible"), QStringLiteral("Yes"));
      reg.WriteString(QStringLiteral("ButtonText"), QStringLiteral("Velmorant"));
      reg.WriteString(QStringLiteral("Exec"), exe);
      reg.WriteString(QStringLiteral("HotIcon"), exe + QStringLiteral(",2"));
      reg.WriteString(QStringLiteral("Icon"), exe + QStringLiteral(",2"));
      reg.WriteString(QStringLiteral("CLSID"), QLatin1String(kExecButtonClass));
      reg.CloseKey();
      if (reg.OpenKey(QStringLiteral("\\Software\\IE5Tools\\ToolBar Buttons\\"), true))
        reg.WriteString(QStringLiteral("Velmorant"), QLatin1String(kButtonId));
    }
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
}

void TdmKestrova::SetQueryTablePasswords() {
  // Each table's password is read from the settings once for all the queries.
  QHash<QString, QString> read;
  const auto reg = [&read](TAdsQuery* query, std::initializer_list<const char*> tables) {
    for (const char* t : tables) {
      const QString table = QLatin1String(t);
      if (!read.contains(table)) read.insert(table, TablePassword(table));
      query->AdsStmtSetTablePassword(table, read.value(table));
    }
  };
  reg(qHistoryLast, {"history"});
  for (TAdsQuery* query : {qSubItems, qSubItemsCount, qSubItemsAllCount, qSubItemsCountAll, qSubItemsNotMyCount,
                           qItemInfo, qGetParent})
    reg(query, {"favorites"});
  reg(qLinksExclusions, {"linkexclude"});
  reg(qupdate, {"ju_panel_item"});
  for (TAdsQuery* query : {qMakePrivate, qMakeNonPrivate, qMakeProtected, qDeleteItem}) reg(query, {"favorites"});
  reg(q, {"history", "user_policy", "users", "favorites", "favorites_login", "qk", "ks_criteria", "ks_keywords",
          "ks_tree_keywords", "schedule", "search_folder"});
  reg(qq, {"schedule", "favorites", "user_policy"});
  reg(qUsers, {"users"});
}

void TdmKestrova::DataModuleCreate() {
  // The table keys are derived while the settings load.
  PrepareTableKeys();
  // 1.
  delete HistoryUrls;
  HistoryUrls = nullptr;
  delete RecentHistoryUrls;
  RecentHistoryUrls = nullptr;
  frmSchedule = frmPopups = frmAds = nullptr;
  ProductTitle = QStringLiteral("Velmorant");
  // 2. The internal host's callbacks are installed by the composition root.
  // 3. Session ids come from the system's cryptographic source: nothing to seed.
  // 4.-6.
  FindSiblingPrograms();
  SetPopupsBlockedCount(0);
  SetAdsBlockedCount(0);
  RegisterIEButton();
  // 7.
  try {
    DetermineDataFolder();
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
  Progress(10);
  // 9.
  ForcedLogout = false;
  SetAutorefreshPaused(false);
  CaptureSessionNumber = 1;
  // 10. Both catch and log their own failures.
  SettingsLoad();
  StateLoad();
  // 11.-14.
  SetNobodyLoggedIn();
  delete BrowserList;
  BrowserList = new QList<QObject*>;
  SetUrlExclusions(true);
  Progress(2);
  // 15.
  BuildVersion();
  Progress(2);

  try {
    StartUpSteps();
    velm::ads::DropPreparedHandles();
  } catch (const std::exception& e) {
    velm::ads::DropPreparedHandles();   // before the checker may want the files
    // The message names the table and the cause the engine gave, as the log does.
    const QString cause = QString::fromUtf8(e.what());
    const QString folder = ConnectFolder.isEmpty() ? velm::DataFolder() : ConnectFolder;
    QString damaged = DamagedTableOf(e, folder);
    if (damaged.isEmpty()) damaged = UnfinishedRepairOf(e, folder);
    // Tables that are not there yet (a new install): the message says how they are made.
    const QString step = damaged.isEmpty() ? velm::MissingTablesStep(e, folder) : QString();
    velm::RecordStartFailure(QLatin1String(velm::kErrorConnection) + u' ' + cause +
                                 (step.isEmpty() ? QString() : QLatin1Char('\n') + step),
                             damaged.isEmpty() ? folder : damaged, true);
    if (damaged.isEmpty()) {
      QString text = QLatin1String(velm::kErrorConnection) + QStringLiteral("\n\n") + cause +
                     QStringLiteral("\nData folder: ") + folder;
      if (!step.isEmpty()) text += QStringLiteral("\n\n") + step;
      UseDialogs().ShowMessage(nullptr, text);
    }
    WriteLog(velm::MethodLogMessage(velm::kLogDataModuleCreate, e));
    velm::SetApplicationTitle(QLatin1String(velm::kTerminateTitle));
    ShutdownModule();
    // Asked once the tables are closed: the checker moves the damaged file aside.
    if (!damaged.isEmpty()) OfferCheckerForDamagedTable(damaged, cause, folder);
  }
}

void TdmKestrova::OfferCheckerForDamagedTable(const QString& file, const QString& cause, const QString& folder) {
  const QFileInfo info(file);
  const QString what = info.isFile()   ? QStringLiteral(" is damaged (")
                       : info.exists() ? QStringLiteral(" is not a table file: a folder or other entry has its name (")
                                       : QStringLiteral(
                                             " is missing: CheckVelm was ended while it repaired it, and "
                                             "keeps the damaged file until it finishes (");
  const QString text = QLatin1String(velm::kErrorConnection) + QStringLiteral("\n\nThe table ") + info.fileName() +
                       what + cause + QStringLiteral(").\nData folder: ") + folder + QStringLiteral("\n\n") +
                       QLatin1String(velm::kDamagedTableQuestion);
  if (!UseDialogs().ConfirmYesNo(nullptr, text)) return;
  const velm::ProcessEnd end =
      velm::CurrentProcessRunner().RunAndWait(velm::CheckerProgramPath(), {QStringLiteral("-auto")});
  if (velm::OutcomeOf(end) != velm::CheckerOutcome::Finished) {
    UseDialogs().ShowMessage(nullptr, velm::CheckerOutcomeText(end));
    return;
  }
  // This start ended in the repair, not in a fault: the next one does not ask about it.
  try {
    MarkStarted();
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
  }
  UseDialogs().ShowMessage(nullptr, QStringLiteral("CheckVelm finished the repair. Start Velmorant again to use the "
                                                   "repaired tables."));
}

void TdmKestrova::PrepareStartTables() {
  // The files StartUpSteps opens, in its order (a file two tables open,
  // twice): its own tables, the icon store's, then those of the log-in (the
  // ad rules last: the user switch reads them when blocking is on).
  static const char* const kTables[] = {
      "event", "admin", "audit", "favorites", "favorites", "history", "qk", "SCHEDULE.ADT", "SCHEDULE.ADT",
      "tracking", "favorites_login", "link_form", "link_element", "link_detail", "xray", "ju_panel_item", "etar",
      "fav_ico", "domain",
      "linkExclude.adt", "ks_tree_keywords", "ks_keywords", "ks_criteria", "ads"};
  QStringList names;
  for (const char* t : kTables) names << QLatin1String(t);
  velm::ads::PrepareTableHandles(velm::DataFolder(), names, &PasswordOfTableName);
}

void TdmKestrova::StartUpSteps() {
  // 17.-19.
  AdsConnection1->Disconnect();
  AdsConnection1->SetAliasName(QString());
  AdsConnection1->SetConnectPath(ConnectFolder.isEmpty() ? velm::DataFolder() : ConnectFolder);
  AdsConnection1->Connect();
  SetQueryTablePasswords();
  OpenEncryptedTable(tblEvent);
  WriteEvent(eiStart, QString());
  // 20.
  aLogin->setVisible(false);
  aLogout->setVisible(false);
  Progress(2);
  // 22.
  qUsers->Open();
  for (TAdsTable* t : {tblAdmin, tblAudit, tblItems, tblLinks, tblHistory, tblQK}) OpenEncryptedTable(t);
  // 23.
  tblSchedule->SetFilter(QStringLiteral("USER_ID=0"));
  tblSchedule->SetFiltered(true);
  OpenEncryptedTable(tblSchedule);
  Progress(2);
  // 24.
  CloseEncryptedTable(tblScheduleRecent);
  tblScheduleRecent->SetFilter(QLatin1String(kScheduleRecentFilter0));
  tblScheduleRecent->SetFiltered(true);
  OpenEncryptedTable(tblScheduleRecent);
  Progress(2);
  // 25.
  OpenEncryptedTable(tblTracking);
  OpenEncryptedTable(tblLoginLinks);
  tblLoginLinks->SetMasterSource(dsLinks);
  tblLoginLinks->SetMasterFields(QStringLiteral("DBID"));
  OpenEncryptedTable(tblLinkForm);
  OpenEncryptedTable(tblLinkElement);
  tblLinkElement->SetIndexName(QStringLiteral("FORM_ID"));
  tblLinkElement->SetMasterSource(dsLinkForm);
  tblLinkElement->SetMasterFields(QStringLiteral("DBID"));
  OpenEncryptedTable(tblLinkDetail);
  tblLinkDetail->SetIndexName(QStringLiteral("ELEMENT_ID"));
  tblLinkDetail->SetMasterSource(dsLinkElement);
  tblLinkDetail->SetMasterFields(QStringLiteral("DBID"));
  OpenEncryptedTable(tblXRay);
  OpenEncryptedTable(tblTip);
  Progress(2);
  // 26.
  tblAdmin->First();
  HistoryDomainDepth = tblAdmin->FieldByName(QStringLiteral("HISTORY_DOMAIN_DEPTH"))->AsInteger();
  // 27.
  tblEmailsTarget->SetFiltered(false);
  tblEmailsTarget->SetFilter(QStringLiteral("USER_ID=0"));
  OpenEncryptedTable(tblEmailsTarget);
  tblEmailsTarget->SetFiltered(true);
  Progress(2);
  // 28.
  if (velm::IconStorePort* icons = velm::iconStorePort.Get()) {
    dmIcon = icons->CreateIconStore(this);
    if (dmIcon && !dmIcon->parent()) dmIcon->setParent(this);
  }
  Progress(2);

  // 29.-31.: failures are logged (or ignored) and the start goes on.
  bool noUser = false;
  try {
    try {
      DetermineDataFolder();
    } catch (...) {
      velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
    }
    ReadFirstStart();
    try {
      TRegistry reg;
      if (reg.OpenKey(QLatin1String(kProgramKey), true)) WriteStringWhenChanged(reg, QStringLiteral("path"), ExecutablePath());
    } catch (const std::exception& e) {
      WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
    }
    Progress(2);
    // 30.
    if (velm::BlockingFormsPort* blocking = velm::blockingFormsPort.Get()) {
      frmPopups = blocking->CreatePopupsForm();
      frmAds = blocking->CreateAdsForm();
    }
    Progress(2);
    // 31.
    if (FirstStart) {
      try {
        WriteEvent(eiFirstStart, QString());
        RunInstallWizard();
      } catch (const std::exception& e) {
        WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
      }
    } else if (qUsers->Active() && qUsers->IsEmpty()) {
      // A users table made afresh (nothing in the damaged one read) would
      // turn every log-in away without a word: the start says so and offers
      // what a new installation offers.
      noUser = true;
      try {
        velm::SplashPort* splash = velm::splashPort.Get();
        if (splash) splash->ShowSplash(false);
        const bool yes = UseDialogs().ConfirmYesNo(nullptr, NoUserQuestion());
        if (splash) splash->ShowSplash(true);
        if (yes) RunInstallWizard();
      } catch (const std::exception& e) {
        WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
      }
    }
  } catch (...) {
    velm::GuardCaught(__LINE__, velm::kLogTagDmKest);
  }
  // 32. (Without a user nobody can log in: the start ends as a cancelled log-in does.)
  if ((FirstStart || noUser) && !LoggedIn) {
    velm::SetApplicationTitle(QLatin1String(velm::kTerminateTitle));
    ShutdownModule();
    return;
  }
  // 33.
  WriteFirstStarted();
  // 34.
  const bool loggedIn = DoLogin();
  if (velm::ApplicationTitle() == QLatin1String(velm::kTerminateTitle)) return;
  // A log-in that failed (its cause is logged) must not leave the program
  // running for nobody: the start ends as on any other failure.
  if (!loggedIn) {
    // Its cause (a damaged table, say) is what the start's message names.
    if (loginFailure_) std::rethrow_exception(std::exchange(loginFailure_, nullptr));
    throw std::runtime_error("the log-in failed");
  }
  // 35.
  if (!CheckWebEngine()) {
    velm::SetApplicationTitle(QLatin1String(velm::kTerminateTitle));
    ShutdownModule();
    return;
  }
  // 36.-38.
  Progress(2);
  Progress(2);
  CheckDefaultBrowser();
  if (sSettings) {
    sSettings->setToolTip(ProductTitle + QStringLiteral(" settings"));
    sSettings->setStatusTip(sSettings->toolTip());
  }
  Progress(2);
  started_ = true;
}

void TdmKestrova::RunInstallWizard() {
  tblAdmin->First();
  const bool showUserSave = tblAdmin->FieldByName(QStringLiteral("SESSION_ALLOW_UNEXPIRED"))->AsBoolean();
  if (velm::InstallWizardPort* wizard = velm::installWizardPort.Get()) {
    // The splash would stand in front of the wizard.
    velm::SplashPort* splash = velm::splashPort.Get();
    if (splash) splash->ShowSplash(false);
    wizard->RunInstallWizard(ProductTitle + QStringLiteral(" Installation Wizard"), showUserSave);
    if (splash) splash->ShowSplash(true);
  }
}

QString TdmKestrova::NoUserQuestion() const {
  // The checker keeps a users table it could not read beside the new one.
  const QDir data(ConnectFolder.isEmpty() ? velm::DataFolder() : ConnectFolder);
  const QStringList kept = data.entryList({QStringLiteral("users.ADT.damaged-*")}, QDir::Files, QDir::Time);
  return QStringLiteral("Nobody can log in: the users table holds no user.") +
         (kept.isEmpty() ? QString()
                         : QStringLiteral(" CheckVelm made it afresh in place of a damaged one, which is kept as ") +
                               data.filePath(kept.first()) + u'.') +
         QStringLiteral(
             "\n\nDo you want to make a user now, as a new installation does? An administrator can also "
             "add the users again with AdminVelm.");
}

void TdmKestrova::ReadFirstStart() {
  try {
    TRegistry reg;
    if (reg.OpenKey(QLatin1String(kSettingsKey), true))
      FirstStart = reg.ReadString(QStringLiteral("first_started")) != QLatin1String("1");
    else
      FirstStart = true;
  } catch (const std::exception& e) {
    FirstStart = true;
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
  }
}

void TdmKestrova::WriteFirstStarted() {
  try {
    TRegistry reg;
    if (reg.OpenKey(QLatin1String(kSettingsKey), true))
      WriteStringWhenChanged(reg, QStringLiteral("first_started"), QStringLiteral("1"));
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
  }
}

// The program needs the web engine it was built for. Its version comes from
// the web layer; while none is known (no port) the check passes.
bool TdmKestrova::CheckWebEngine() {
  IEVersionNot6 = true;
  velm::BrowserDataPort* web = velm::browserDataPort.Get();
  const QString version = web ? web->WebEngineVersion() : QString();
  if (version.isNull()) return true;
  const int dot = version.indexOf(QLatin1Char('.'));
  bool ok = false;
  int major = dot < 0 ? 0 : version.left(dot).toInt(&ok);
  if (!ok) major = 0;
  if (major < 6) UseDialogs().ShowMessage(nullptr, QLatin1String(velm::kWebEngineTooOld));
  IEVersionNot6 = major != 6;
  // A first start that ends here wrote its first-start event in the wizard step.
  return major >= 6;
}

void TdmKestrova::DataModuleDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (shutDown_) return;  // the components are gone; nothing of the run is left to close
  // 1.
  try {
    if (tblEvent) WriteEvent(eiEnd, QString());
  } catch (const std::exception& e) {
    WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
  }
  // 2.
  FreeHelpTopicMap();
  delete BrowserList;
  BrowserList = nullptr;
  // 3.
  for (QObject** form : {&frmPopups, &frmAds}) {
    try {
      delete *form;
    } catch (const std::exception& e) {
      WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
    }
    *form = nullptr;
  }
  // 4.
  if (AdsConnection1) AdsConnection1->Disconnect();
  // 5. Saved before any clearing below.
  SettingsSave();
  StateSave();
  // 6.
  if (onexit_clearcookies == 1 || onexit_clearhistory == 1 || onexit_clearcache == 1) {
    // Every user who browsed in this run, not only the last one.
    if (velm::BrowserDataPort* web = velm::browserDataPort.Get())
      web->ClearAtExit(onexit_clearcookies == 1, onexit_clearhistory == 1, onexit_clearcache == 1);
  }
  // 7.
  delete HistoryUrls;
  HistoryUrls = nullptr;
  delete RecentHistoryUrls;
  RecentHistoryUrls = nullptr;
}

void TdmKestrova::ShutdownModule() {
  if (AdsConnection1 && AdsConnection1->Connected()) AdsConnection1->Disconnect();
  for (QObject** form : {&frmPopups, &frmAds}) {
    try {
      delete *form;
    } catch (const std::exception& e) {
      WriteLog(velm::HandlerLogMessage(__LINE__, velm::kLogTagDmKest, e));
    }
    *form = nullptr;
  }
  FreeComponents();
  shutDown_ = true;
}
