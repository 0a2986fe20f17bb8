/*
 * Ties the pop-up check to the program: the constructor connects the PopupBlocker callbacks to the
 * settings, the rules table, the prompt and the log model. That makes checks work before the
 * manager window has been shown, while the widgets of the log page come later in BuildPages.
 * Hiding the window applies the enable box and reloads or drops the compiled rules. The free
 * functions at the end pass calls to the global frmPopups and do nothing harmful to the caller's
 * flow when it is null.
 */
#include "prefs/Popupsfrm.h"

#include "platform/ads/AdsTable.h"
#include "prefs/BlockLogModel.h"
#include "prefs/BlockRules.h"
#include "prefs/Popupblockedmsgfrm.h"
#include "prefs/Popuppromptfrm.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/Utilsu.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

velm::prefs::TfrmPopups* frmPopups = nullptr;

namespace velm::prefs {

TfrmPopups::TfrmPopups(TdmKestrova& dm, QWidget* owner)
    : TBlockingManager(dm, dm.tblPopups, QStringLiteral("popups"), QStringLiteral("default_popups.xml"), owner) {
  setObjectName(QStringLiteral("frmPopups"));
  setWindowTitle(QStringLiteral("Popup manager"));
  // FormCreate: the log gathers from the start, shown or not.
  logModel_ = new velm::BlockLogModel(
      {QStringLiteral("Time"), QStringLiteral("Source URL"), QStringLiteral("Popup URL"), QStringLiteral("Block rule")},
      3, true, this);
  logModel_->SetMaxRows(dm.block_log_rows);

  // The callbacks read dm_ at each call, so a changed setting counts from the next check without
  // connecting anything again.
  blocker_.BlockOn = [this] { return dm_.popups_block; };
  blocker_.Mode = [this] { return dm_.popups_mode; };
  blocker_.ReadRules = [this] {
    // An open table (the manager is shown) stays open under its grid.
    const bool wasOpen = table_->Active();
    // Keeps the bound grid from following the read. Each way out must call EnableControls again,
    // or the grid would stay frozen.
    table_->DisableControls();
    try {
      OpenEncryptedTable(table_);
      QStringList rules = velm::ReadRuleTexts(table_);
      if (!wasOpen) CloseEncryptedTable(table_);
      table_->EnableControls();
      return rules;
    } catch (...) {
      // Puts the table back as it was found, then passes the error on:
      // PopupBlocker::LoadPopupRules needs the exception to log the failure and keep the previous
      // rules.
      if (!wasOpen) CloseEncryptedTable(table_);
      table_->EnableControls();
      throw;
    }
  };
  blocker_.AskAllow = [this](const QString& source, const QString& url) {
    // Inside the lambda this name is the form's own member, not the blocker's callback; when set,
    // it replaces the dialog.
    if (AskAllow) return AskAllow(source, url);
    TfrmPopupPrompt prompt(QApplication::activeWindow());
    prompt.lSourceUrl->setText(source);
    prompt.lURL->setText(url);
    // Hands over the address of the URL, which is valid only during this call.
    prompt.OpenManager = [this](const QString& u) { ShowManager(0, &u); };
    return prompt.exec() != TfrmPopupPrompt::No;
  };
  blocker_.Beep = [] { QApplication::beep(); };
  blocker_.CountBlocked = [this] { dm_.SetPopupsBlockedCount(dm_.PopupsBlockedCount + 1); };
  blocker_.Log = [this](const velm::PopupLogRow& r) {
    // The limit is applied again before each row, so a changed block_log_rows takes effect with
    // the next logged pop-up.
    logModel_->SetMaxRows(dm_.block_log_rows);
    // The three texts follow the order of the headers after "Time": source, pop-up, rule.
    logModel_->Add(r.time, {r.source, r.url, r.rule});
  };
  blocker_.LogError = [this](const QString& e) { dm_.WriteLog(e); };
  blocker_.Now = [this] { return dm_.Now(); };
}

TfrmPopups::~TfrmPopups() = default;

// Adds the log page to the manager. Nothing outside may use its widgets before this has run.
void TfrmPopups::BuildPages() {
  chbEnable->setText(QStringLiteral("Enable popup blocking"));

  tshLog = new QWidget;
  tshLog->setObjectName(QStringLiteral("tshLog"));
  auto* page = new QVBoxLayout(tshLog);
  auto* row = new QHBoxLayout;
  bClear = new QPushButton(QStringLiteral("Clear log"), tshLog);
  bClear->setObjectName(QStringLiteral("bClear"));
  SpeedButton1 = new QPushButton(QStringLiteral("Block this URL"), tshLog);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  row->addWidget(bClear);
  row->addWidget(SpeedButton1);
  row->addStretch(1);
  page->addLayout(row);
  log = new QTableView(tshLog);
  log->setObjectName(QStringLiteral("log"));
  // The model has existed since the constructor, so attempts logged before the window was built
  // appear at once.
  log->setModel(logModel_);
  log->setSelectionBehavior(QAbstractItemView::SelectRows);
  log->setSelectionMode(QAbstractItemView::SingleSelection);
  log->verticalHeader()->hide();
  log->horizontalHeader()->setStretchLastSection(true);
  page->addWidget(log, 1);
  AddPage(tshLog, QStringLiteral("Popup log"));
  connect(bClear, &QPushButton::clicked, this, [this] { bClearClick(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
}

bool TfrmPopups::CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl,
                               const QString& openerTitle) {
  return blocker_.CheckPopupUrl(url, notice, openerUrl, openerTitle);
}

// Shows the notice unless the user has switched it off. A tick clears the flag in memory, which
// stops it for this run, and also writes the setting.
void TfrmPopups::ShowBlockedNotice(QWidget* owner, const QString& url) {
  if (!dm_.popups_block_message) return;
  if (velm::prefs::ShowPopupBlockedNotice(owner, url)) {
    dm_.popups_block_message = false;
    RegWriteBool(QStringLiteral("\\Settings"), QStringLiteral("popups_block_message"), false);
  }
}

// Drops the success flag; a failed load shows only in the program log.
void TfrmPopups::LoadPopupRules() { blocker_.LoadPopupRules(); }

bool TfrmPopups::BlockSetting() const { return dm_.popups_block; }

// Takes over the enable box when the manager is hidden. With blocking on, the rules are compiled
// afresh, so edits made in the table reach the next check; with it off, they are released.
void TfrmPopups::FormHide() {
  // Comes before the first use of chbEnable, which belongs to the window's widgets.
  EnsureWindow();
  dm_.SetPopupsBlock(chbEnable->isChecked());
  RegWriteBool(QStringLiteral("\\Settings"), QStringLiteral("popups_block"), dm_.popups_block);
  if (dm_.popups_block)
    blocker_.LoadPopupRules();
  else
    blocker_.FreePopupRules();
}

// Offers the URL of the selected log row as a new rule. The user can shorten it first, for example
// to the host name alone; without a selected row, or when the query is cancelled, no rule is
// added.
void TfrmPopups::SpeedButton1Click() {
  EnsureWindow();
  const QModelIndex current = log->currentIndex();
  if (!current.isValid()) return;
  // Counting the headers from "Time" as 0, 2 is "Popup URL".
  QString text = logModel_->Cell(current.row(), 2);
  if (!Dialogs().InputQuery(this, QStringLiteral("Popup blocking"), QStringLiteral("Full URL or URL part to block:"),
                            &text))
    return;
  // The table must be open before the rule is added.
  OpenEncryptedTable(table_);
  AddRuleText(text);
}

void TfrmPopups::bClearClick() { logModel_->Clear(); }

}  // namespace velm::prefs

// Sets notice before looking for the manager, so the caller gets a defined value even when there
// is none.
bool CheckPopupUrl(const QString& url, bool& notice, const QString& openerUrl, const QString& openerTitle) {
  notice = true;
  return frmPopups && frmPopups->CheckPopupUrl(url, notice, openerUrl, openerTitle);
}

void LoadPopupRules() {
  if (frmPopups) frmPopups->LoadPopupRules();
}

void FreePopupRules() {
  if (frmPopups) frmPopups->FreePopupRules();
}
