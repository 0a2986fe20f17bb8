/*
 * Connects the ad check to its window, its stored rules and its two logs. Rules travel from the
 * table through LoadAdRules into a compiled set that request threads read; records travel back
 * through the blocker's queue, and AddLogItems sorts them into the models on the GUI thread. The
 * models exist from construction, so logging needs no window, while their views appear only once
 * BuildPages runs. Closing the window puts the switch and the edited rules into force, through
 * FormHide.
 */
#include "prefs/Adsfrm.h"

#include "platform/ads/AdsTable.h"
#include "prefs/BlockLogModel.h"
#include "prefs/BlockRules.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/Utilsu.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

// Null until a form is assigned; the free functions at the end test it before use.
velm::prefs::TfrmAds* frmAds = nullptr;

namespace velm::prefs {

// The first call constructs the blocker, and the language makes that construction thread-safe, so
// a request thread may be the first caller.
velm::AdBlocker& TheAdBlocker() {
  // Never destroyed: request threads may still ask while the program ends.
  static auto* blocker = new velm::AdBlocker;
  return *blocker;
}

namespace {

QTableView* LogView(QWidget* page, const char* name, QAbstractItemModel* model) {
  auto* view = new QTableView(page);
  view->setObjectName(QLatin1String(name));
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  // The width comes after setModel because the header has no section 1 until it has a model.
  view->setColumnWidth(1, 330);
  return view;
}

}  // namespace

TfrmAds::TfrmAds(TdmKestrova& dm, QWidget* owner)
    : TBlockingManager(dm, dm.tblAds, QStringLiteral("ads"), QStringLiteral("default_ads.xml"), owner) {
  setObjectName(QStringLiteral("frmAds"));
  setWindowTitle(QStringLiteral("Ad blocking"));
  // FormCreate: the logs gather from the start, shown or not.
  const QStringList columns{QStringLiteral("Time"), QStringLiteral("URL"), QStringLiteral("Block rule")};
  // Column 2 is "Block rule". Only the WebLog colours blocked rows, since it mixes both kinds;
  // every row of the other log has a rule.
  logModel_ = new velm::BlockLogModel(columns, 2, false, this);
  webModel_ = new velm::BlockLogModel(columns, 2, true, this);
  logModel_->SetMaxRows(dm.block_log_rows);
  webModel_->SetMaxRows(dm.block_log_rows);
}

void TfrmAds::BuildPages() {
  chbEnable->setText(QStringLiteral("Enable ad blocking"));

  // The page has no parent until AddPage hands it to the tab widget, which then owns it.
  tshLog = new QWidget;
  tshLog->setObjectName(QStringLiteral("tshLog"));
  auto* logPage = new QVBoxLayout(tshLog);
  bClear = new QPushButton(QStringLiteral("Clear log"), tshLog);
  bClear->setObjectName(QStringLiteral("bClear"));
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(bClear);
  logRow->addStretch(1);
  logPage->addLayout(logRow);
  log = LogView(tshLog, "log", logModel_);
  logPage->addWidget(log, 1);
  AddPage(tshLog, QStringLiteral("Blocking log"));

  tshWeb = new QWidget;
  tshWeb->setObjectName(QStringLiteral("tshWeb"));
  auto* webPage = new QVBoxLayout(tshWeb);
  auto* webRow = new QHBoxLayout;
  bWebClear = new QPushButton(QStringLiteral("Clear log"), tshWeb);
  bWebClear->setObjectName(QStringLiteral("bWebClear"));
  SpeedButton1 = new QPushButton(QStringLiteral("Block this URL"), tshWeb);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  lLost = new QLabel(tshWeb);
  lLost->setObjectName(QStringLiteral("lLost"));
  lLost->hide();
  webRow->addWidget(bWebClear);
  webRow->addWidget(SpeedButton1);
  webRow->addStretch(1);
  webRow->addWidget(lLost);
  webPage->addLayout(webRow);
  logWeb = LogView(tshWeb, "logWeb", webModel_);
  webPage->addWidget(logWeb, 1);
  AddPage(tshWeb, QStringLiteral("WebLog"));
  ShowLost();  // what the queue lost before the window existed

  connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
  connect(bWebClear, &QPushButton::clicked, this, [this] { bWebClearClick(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

TfrmAds::~TfrmAds() = default;

// Leaves the table as it found it: one that was already open stays open on both paths. Publishing
// comes after the read, so a throw while reading leaves the previous set in the blocker.
bool TfrmAds::LoadAdRules() {
  const bool wasOpen = table_->Active();
  try {
    table_->DisableControls();
    OpenEncryptedTable(table_);
    const QStringList rules = velm::ReadRuleTexts(table_);
    if (!wasOpen) CloseEncryptedTable(table_);
    table_->EnableControls();
    TheAdBlocker().Publish(dm_.UserId, rules);
    return true;
  } catch (const std::exception& e) {
    if (!wasOpen) CloseEncryptedTable(table_);
    table_->EnableControls();
    dm_.WriteLog(QStringLiteral("LoadAdRules: the rules could not be read; the last rules stay. ") +
                 QString::fromLocal8Bit(e.what()));
  }
  return false;
}

void TfrmAds::FreeAdRules() { TheAdBlocker().Clear(); }

// False means a rule that is too long or a table failure. An empty or already stored text returns
// true, without a rebuild.
bool TfrmAds::AddDroppedRule(const QString& text) {
  const bool wasOpen = table_->Active();
  try {
    OpenEncryptedTable(table_);
    const velm::AddRuleResult result = velm::AddRule(table_, text);
    if (!wasOpen) CloseEncryptedTable(table_);
    if (result == velm::AddRuleResult::TooLong) Dialogs().ShowMessage(nullptr, QLatin1String(velm::kRuleTooLong));
    if (result != velm::AddRuleResult::Added) return result != velm::AddRuleResult::TooLong;
  } catch (const std::exception& e) {
    if (!wasOpen) CloseEncryptedTable(table_);
    dm_.WriteLog(QStringLiteral("AddAdRule: ") + QString::fromLocal8Bit(e.what()));
    return false;
  }
  // A published set is never changed, so the new rule needs a whole new set. With none published,
  // it waits in the table for the next build.
  if (TheAdBlocker().Rules()) LoadAdRules();
  return true;
}

void TfrmAds::AddLogItems() {
  velm::AdBlocker& b = TheAdBlocker();
  const int rows = dm_.block_log_rows;
  // The limit is applied on each call, so a changed setting also cuts the rows already logged.
  logModel_->SetMaxRows(rows);
  webModel_->SetMaxRows(rows);
  // Records come oldest first and each is inserted at the top, so the newest ends up as row 0.
  b.Drain([this](velm::AdLogRecord&& r) {
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(r.msecs);
    webModel_->Add(time, {r.url, r.rule});
    if (!r.rule.isEmpty()) logModel_->Add(time, {r.url, r.rule});
  });
  // TakeBlocked zeroes the count as it reads it, so a block is added to the counter once.
  if (const int blocked = b.TakeBlocked()) dm_.SetAdsBlockedCount(dm_.AdsBlockedCount + blocked);
  // Overflow is a running total: after 5 lost records, 2 more make the label say 7.
  if (const quint64 lost = b.Overflow(); lost != lostShown_) {
    lostShown_ = lost;
    ShowLost();
  }
}

void TfrmAds::ShowLost() {
  if (!lLost || lostShown_ == 0) return;  // a window built later shows it then
  lLost->setText(QStringLiteral("%1 requests were not logged (the log could not keep up)").arg(lostShown_));
  lLost->show();
}

bool TfrmAds::BlockSetting() const { return dm_.ads_block; }

// Runs from done while the table is still open, so LoadAdRules finds it open and leaves the
// closing to done.
void TfrmAds::FormHide() {
  EnsureWindow();
  dm_.SetAdsBlock(chbEnable->isChecked());
  TheAdBlocker().SetEnabled(dm_.ads_block);
  RegWriteBool(QStringLiteral("\\Settings"), QStringLiteral("ads_block"), dm_.ads_block);
  if (dm_.ads_block)
    LoadAdRules();
  else
    FreeAdRules();
}

void TfrmAds::SpeedButton1Click() {
  EnsureWindow();
  const QModelIndex current = logWeb->currentIndex();
  if (!current.isValid()) return;
  // Column 1 is the URL. The text is copied out here, so records inserted at row 0 later cannot
  // change what was picked.
  QString text = webModel_->Cell(current.row(), 1);
  if (!Dialogs().InputQuery(this, QStringLiteral("Ad blocking"), QStringLiteral("Full URL or URL part to block:"),
                            &text))
    return;
  OpenEncryptedTable(table_);
  AddRuleText(text);
}

void TfrmAds::bClearClick() { logModel_->Clear(); }
void TfrmAds::bWebClearClick() { webModel_->Clear(); }

}  // namespace velm::prefs

// Other schemes return before the blocker is reached, so they are neither logged nor counted.
bool CheckAdUrl(const QString& url) {
  // The request filter sees every scheme; only web requests are advertisements.
  if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
    return false;
  return velm::prefs::TheAdBlocker().CheckAdUrl(url);
}

// The path is ignored: every request answered here gets the same complete image and an empty
// header.
void WriteEmptyAdImage(const QString&, bool& fullyAvailable, QByteArray& content, QString& header) {
  fullyAvailable = true;
  content = velm::EmptyAdImage();
  header.clear();
}

// Does nothing without a form, because the rules are read through the form's table.
void LoadAdRules() {
  if (frmAds) frmAds->LoadAdRules();
}

void FreeAdRules() {
  if (frmAds) frmAds->FreeAdRules();
}
