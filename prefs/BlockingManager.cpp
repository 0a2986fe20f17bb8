/*
 * Runs a modal window over a table of rules, leaving the extra pages, the stored state of the
 * switch and the work at closing to a derived class. The models are made in the constructor, but
 * the widgets wait for EnsureWindow, so code that needs the grid either calls that first or tests
 * for null. A session runs from FormShow, which opens the table, to done, which calls FormHide and
 * then closes it. Additions, deletions and imports go to the table, and the grid follows through
 * the models.
 */
#include "prefs/BlockingManager.h"
#include "components/WindowPlacement.h"

#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetModel.h"
#include "platform/core/ProgramFolder.h"
#include "prefs/BlockRules.h"
#include "store/Constantsu.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace velm::prefs {

namespace {

// The rules column under its own caption.
class RulesProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // Every column gets the same caption, which is enough because LayoutColumns hides all but TEXT.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("URL substring to block");
    return QSortFilterProxyModel::headerData(section, orientation, role);
  }
};

// Delete asks before the grid removes a row; Insert appends an empty one.
class RulesGrid : public QTableView {
 public:
  // Both are optional; while one is unset, its key goes to the base grid.
  std::function<void()> DeleteAsked, InsertAsked;
  using QTableView::QTableView;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // While a cell is being edited, Delete is not taken as a request to remove the rule.
    if (e->key() == Qt::Key_Delete && DeleteAsked && state() != EditingState) return DeleteAsked();
    if (e->key() == Qt::Key_Insert && InsertAsked) return InsertAsked();
    QTableView::keyPressEvent(e);
  }
};

}  // namespace

TBlockingManager::TBlockingManager(TdmKestrova& dm, TAdsTable* table, const QString& kind, const QString& defaultFile,
                                   QWidget* owner)
    : QDialog(owner), dm_(dm), table_(table), kind_(kind), defaultFile_(defaultFile) {
  // The rules as the grid will show them: they follow the table while the
  // window does not exist, so the grid, once built, starts in order.
  source_ = std::make_unique<TDataSource>(table_);
  model_ = new velm::DataSetModel(source_.get(), this);
  sorted_ = new RulesProxy(this);
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(Qt::DisplayRole);
  // A reset can bring different columns, so TEXT has to be found, sorted and shown anew.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { LayoutColumns(); });
  // The model may have its columns already, and the connection above only sees later resets.
  LayoutColumns();
}

TBlockingManager::~TBlockingManager() {
  // The models are older children than the views: the views let go first.
  for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) view->setModel(nullptr);
}

// Returns at once when the window is built. BuildWindow must come first, because BuildPages uses
// the tab widget through AddPage and may change chbEnable.
void TBlockingManager::EnsureWindow() {
  if (WindowBuilt()) return;
  BuildWindow();
  BuildPages();
  // Enter belongs to the address box (its Add) and to no button: the dialog
  // would also press its default button with the Enter the box or the grid
  // leaves over, deleting the current rule unasked or clearing a log.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);
}

void TBlockingManager::BuildWindow() {
  auto* top = new QVBoxLayout(this);
  chbEnable = new QCheckBox(this);
  chbEnable->setObjectName(QStringLiteral("chbEnable"));
  chbEnable->setChecked(BlockSetting());
  top->addWidget(chbEnable);
  pc = new QTabWidget(this);
  pc->setObjectName(QStringLiteral("pc"));
  top->addWidget(pc, 1);

  tshRules = new QWidget;
  tshRules->setObjectName(QStringLiteral("tshRules"));
  auto* rules = new QVBoxLayout(tshRules);
  auto* row = new QHBoxLayout;
  eURL = new QLineEdit(tshRules);
  eURL->setObjectName(QStringLiteral("eURL"));
  bAdd = new QPushButton(QStringLiteral("Add"), tshRules);
  bAdd->setObjectName(QStringLiteral("bAdd"));
  bDel = new QPushButton(QStringLiteral("Delete"), tshRules);
  bDel->setObjectName(QStringLiteral("bDel"));
  row->addWidget(eURL, 1);
  row->addWidget(bAdd);
  row->addWidget(bDel);
  rules->addLayout(row);

  auto* grid = new RulesGrid(tshRules);
  dxDBGrid1 = grid;
  dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
  dxDBGrid1->setModel(sorted_);
  // The order comes from the proxy, sorted by TEXT, so a click on the header does not change it.
  dxDBGrid1->setSortingEnabled(false);
  dxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  dxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  dxDBGrid1->verticalHeader()->hide();
  // The row height follows the font: a font 16 pixels high gives rows of 22.
  dxDBGrid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  dxDBGrid1->horizontalHeader()->setStretchLastSection(true);
  // With the grid and its model set, this call can hide the other columns; earlier calls could
  // only sort.
  LayoutColumns();
  // The row is tested first, so no question appears when no rule is current. Only the key asks;
  // the Delete button calls bDelClick directly.
  grid->DeleteAsked = [this] {
    if (SourceRowOfCurrent() >= 0 && Dialogs().ConfirmYesNo(this, QStringLiteral("Delete record?"))) bDelClick();
  };
  grid->InsertAsked = [this] {
    if (!table_->Active()) return;
    table_->Append();
    table_->FieldByName(QStringLiteral("TEXT"))->SetAsString(QStringLiteral("new rule"));
    table_->Post();
  };
  rules->addWidget(dxDBGrid1, 1);
  pc->addTab(tshRules, QStringLiteral("Blocking rules"));

  auto* buttons = new QHBoxLayout;
  bLoad = new QPushButton(QStringLiteral("Load"), this);
  bSave = new QPushButton(QStringLiteral("Save"), this);
  bLoadDefault = new QPushButton(QStringLiteral("Load default list"), this);
  bDone = new QPushButton(QStringLiteral("&Done"), this);
  bLoad->setObjectName(QStringLiteral("bLoad"));
  bSave->setObjectName(QStringLiteral("bSave"));
  bLoadDefault->setObjectName(QStringLiteral("bLoadDefault"));
  bDone->setObjectName(QStringLiteral("bDone"));
  buttons->addWidget(bLoad);
  buttons->addWidget(bSave);
  buttons->addWidget(bLoadDefault);
  buttons->addStretch(1);
  buttons->addWidget(bDone);
  top->addLayout(buttons);

  connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
  connect(eURL, &QLineEdit::returnPressed, this, [this] { bAddClick(); });
  connect(bDel, &QPushButton::clicked, this, [this] { bDelClick(); });
  connect(eURL, &QLineEdit::textChanged, this, [this](const QString& t) { eURLChange(t); });
  // Shows what a load throws as a message, since an exception must not escape from a slot into
  // Qt's event loop. The connections copy this helper because they outlive the function.
  const auto reported = [this](auto&& load) {
    try {
      load();
    } catch (const std::exception& e) {
      Dialogs().ShowMessage(this, QString::fromLocal8Bit(e.what()));
    }
  };
  connect(bLoad, &QPushButton::clicked, this, [this, reported] { reported([this] { bLoadClick(true); }); });
  connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
  connect(bLoadDefault, &QPushButton::clicked, this, [this, reported] { reported([this] { bLoadDefaultClick(); }); });
  connect(bDone, &QPushButton::clicked, this, [this] { bDoneClick(); });
  resize(560, 460);
}

// Gives -1 when the model has no TEXT field; callers then skip the sort or the search.
int TBlockingManager::TextColumn() const {
  for (int c = 0; c < model_->columnCount(); ++c) {
    TField* f = model_->FieldAt(c);
    if (f && f->FieldName().compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0) return c;
  }
  return -1;
}

void TBlockingManager::LayoutColumns() {
  const int text = TextColumn();
  if (text >= 0) sorted_->sort(text, Qt::AscendingOrder);
  if (!dxDBGrid1) return;  // the grid takes the layout when it is built
  // With TEXT at column 2 of 4, columns 0, 1 and 3 are hidden. Without a TEXT column, text is -1
  // and all are hidden.
  for (int c = 0; c < model_->columnCount(); ++c) dxDBGrid1->setColumnHidden(c, c != text);
}

// Needs the tab widget, so it can be called from BuildPages at the earliest.
void TBlockingManager::AddPage(QWidget* page, const QString& caption) { pc->addTab(page, caption); }

SettingsDialogs& TBlockingManager::Dialogs() const { return dm_.UseDialogs(); }

int TBlockingManager::ShowManager(int page, const QString* url) {
  EnsureWindow();
  pc->setCurrentIndex(page);
  FormShow();
  // Setting the text fires eURLChange, which moves the grid to the first rule beginning with the
  // address. A null url leaves the box as it was.
  if (url) eURL->setText(*url);
  velm::CentreOver(this, parentWidget());
  return exec();
}

void TBlockingManager::FormShow() {
  EnsureWindow();
  chbEnable->setChecked(BlockSetting());
  OpenEncryptedTable(table_);
  // Set last, so that a throw while opening the table leaves no session for done to end.
  shown_ = true;
}

// QDialog's accept and reject both come through here, which makes it the one end of a session.
// Edit mode is left before FormHide so that the rules it reads are settled, and the table closes
// only after FormHide has used it. Clearing shown_ first keeps a second call from repeating the
// work.
void TBlockingManager::done(int result) {
  if (shown_) {
    shown_ = false;
    table_->CheckBrowseMode();
    FormHide();
    CloseEncryptedTable(table_);
  }
  QDialog::done(result);
}

// Needs an open table. Only a rule that is too long is reported; an empty or existing one returns
// false without a message.
bool TBlockingManager::AddRuleText(const QString& text) {
  switch (AddRule(table_, text)) {
    case AddRuleResult::Added:
      // AddRule stored the trimmed text, so the search must use the trimmed text too.
      MoveGridTo(text.trimmed());
      return true;
    case AddRuleResult::TooLong:
      Dialogs().ShowMessage(this, QLatin1String(velm::kRuleTooLong));
      return false;
    default:
      return false;
  }
}

void TBlockingManager::bAddClick() {
  EnsureWindow();
  const QString text = eURL->text().trimmed();
  eURL->setText(text);
  if (text.isEmpty()) return;
  OpenEncryptedTable(table_);
  AddRuleText(text);
}

int TBlockingManager::SourceRowOfCurrent() const {
  if (!dxDBGrid1) return -1;  // no grid, no current row
  const QModelIndex current = dxDBGrid1->currentIndex();
  if (!current.isValid()) return -1;
  // The grid shows sorted rows, so its first row may be, say, row 3 of the table's model.
  return sorted_->mapToSource(current).row();
}

void TBlockingManager::bDelClick() {
  const int row = SourceRowOfCurrent();
  if (row < 0 || !table_->Active() || table_->IsEmpty()) return;
  // Record numbers start at 1 and model rows at 0, so source row 3 is record 4.
  table_->SetRecNo(row + 1);
  table_->Delete();
}

// Searches as the user types: each change moves the grid to the first rule with that beginning. A
// blank box leaves the current row alone.
void TBlockingManager::eURLChange(const QString& text) {
  const QString prefix = text.trimmed();
  if (prefix.isEmpty()) return;
  OpenEncryptedTable(table_);
  MoveGridTo(prefix);
}

void TBlockingManager::MoveGridTo(const QString& prefix) {
  EnsureWindow();
  const int textColumn = TextColumn();
  if (textColumn < 0) return;
  // Goes through the rows in displayed order, so of "ads.a" and "ads.b" the prefix "ads" selects
  // "ads.a". Without a match the current row stays.
  for (int r = 0; r < sorted_->rowCount(); ++r) {
    const QModelIndex i = sorted_->index(r, textColumn);
    if (i.data().toString().startsWith(prefix)) {  // letter case counts
      dxDBGrid1->setCurrentIndex(i);
      dxDBGrid1->scrollTo(i);
      return;
    }
  }
}

// Returns the texts as displayed, in the proxy's order and without hidden columns.
QStringList TBlockingManager::GridTexts() const {
  QStringList texts;
  if (!dxDBGrid1) return texts;  // no grid shows nothing
  for (int c = 0; c < sorted_->columnCount(); ++c) {
    if (dxDBGrid1->isColumnHidden(c)) continue;
    for (int r = 0; r < sorted_->rowCount(); ++r) texts << sorted_->index(r, c).data().toString();
  }
  return texts;
}

QString TBlockingManager::CurrentGridText() const {
  if (!dxDBGrid1) return {};
  const QModelIndex current = dxDBGrid1->currentIndex();
  const int textColumn = TextColumn();
  if (!current.isValid() || textColumn < 0) return {};
  // The grid's row is already a row of sorted_, so it needs no mapping to the source, unlike in
  // SourceRowOfCurrent.
  return sorted_->index(current.row(), textColumn).data().toString();
}

// With sender true it asks for a file and reports the counts. With false it takes
// OpenDialogFileName as it stands and imports without a count, though a file with bad content
// still brings a message.
void TBlockingManager::bLoadClick(bool sender) {
  QString file = OpenDialogFileName;
  if (sender) {
    file = Dialogs().OpenFileName(this);
    // Cancelling leaves the remembered file name unchanged.
    if (file.isEmpty()) return;
    OpenDialogFileName = file;
  }
  OpenEncryptedTable(table_);
  const RulesFileContent content = ReadRulesFile(file, kind_);
  // A file that cannot be read is the caller's error (the buttons report it,
  // the first-run wizard goes on without it); a bad file is reported here.
  if (content.unreadable) throw std::runtime_error(content.error.toStdString());
  if (!content.ok()) {
    Dialogs().ShowMessage(this, content.error);
    return;
  }
  // Keeps the grid from following each inserted row. Every path from here must reach
  // EnableControls.
  table_->DisableControls();
  ImportResult result;
  try {
    result = ImportRules(table_, content.rows, dm_.UserId);
  } catch (...) {
    // Without this, a failed import would leave the grid cut off from the table.
    table_->EnableControls();
    throw;
  }
  table_->EnableControls();
  if (sender) {
    Dialogs().ShowMessage(this, QString::number(result.added) + QStringLiteral(" unique items imported."));
    if (result.tooLong > 0)
      Dialogs().ShowMessage(this, QString::number(result.tooLong) +
                                      QStringLiteral(" items longer than 100 characters were not imported."));
  }
}

void TBlockingManager::bSaveClick() {
  const QString file = Dialogs().SaveFileName(this);
  if (file.isEmpty()) return;
  const bool wasOpen = table_->Active();
  OpenEncryptedTable(table_);
  // Ends an edit still open in the grid before the rows are read.
  table_->CheckBrowseMode();
  const QList<RuleRow> rows = ReadRuleRows(table_);
  // The rows are copies, so the table can be closed before the file is written.
  if (!wasOpen) CloseEncryptedTable(table_);
  // The whole list or nothing: the old file is replaced only by a complete one.
  QString error;
  if (!SaveRulesFile(file, kind_, rows, &error)) {
    Dialogs().ShowMessage(this, error);
    return;
  }
  Dialogs().ShowMessage(this, QString::number(rows.size()) + QStringLiteral(" items saved."));
}

void TBlockingManager::bLoadDefaultClick() {
  // The default list is expected beside the program. Its path replaces the remembered file name,
  // which is how bLoadClick receives it.
  OpenDialogFileName = velm::ExecutableFolder() + QLatin1Char('/') + defaultFile_;
  bLoadClick(false);
}

}  // namespace velm::prefs
