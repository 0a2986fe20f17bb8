/*
 * Shows the targets table as a grid of labels beside editors for the current row's delimiters and
 * name order. Changes in the table arrive through the signals of source_ and lead to ShowRecord,
 * which fills the editors and moves the grid's selection. Typing goes the other way through
 * StoreField, which writes into the row without posting it. Both directions share showing_, which
 * keeps the filling of the editors from coming back as edits. Load and Save work on the same table
 * through the exchange file functions.
 */
#include "research/Emailtargetsfrm.h"
#include "components/WindowPlacement.h"

#include "components/DBNavigator.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetModel.h"
#include "research/EmailTargetsFile.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/Xmlu.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm::research {

namespace {

constexpr int kHelpContext = 205;

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
  // one of them.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TfrmEmailTargets::TfrmEmailTargets(TdmKestrova& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
  setObjectName(QStringLiteral("frmEmailTargets"));
  setWindowTitle(QStringLiteral("ENX - Email + Name Extractor"));
  // Made before the navigator and the model, which are both handed this pointer.
  source_ = std::make_unique<TDataSource>(dm_.tblEmailsTarget);

  auto* top = new QVBoxLayout(this);
  navigator = new velm::TDBNavigator(this);
  navigator->setObjectName(QStringLiteral("navigator"));
  navigator->SetDataSource(source_.get());
  for (auto b : {velm::TDBNavigator::nbPriorPage, velm::TDBNavigator::nbNextPage, velm::TDBNavigator::nbSetBookmark,
                 velm::TDBNavigator::nbGotoBookmark})
    navigator->ButtonOf(b)->hide();
  top->addWidget(navigator);

  auto* body = new QHBoxLayout;
  grid = new QTableView(this);
  grid->setObjectName(QStringLiteral("grid"));
  model_ = new velm::DataSetModel(source_.get(), this);
  grid->setModel(model_);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  // Hides each column whose field is not LABEL, and columns without a field. It runs again after a
  // model reset, because the set of columns may have changed by then.
  const auto labelOnly = [this] {
    for (int c = 0; c < model_->columnCount(); ++c) {
      TField* f = model_->FieldAt(c);
      grid->setColumnHidden(c, !f || f->FieldName().compare(QLatin1String("LABEL"), Qt::CaseInsensitive) != 0);
    }
  };
  connect(model_, &QAbstractItemModel::modelReset, this, labelOnly);
  labelOnly();
  grid->setMinimumWidth(180);
  body->addWidget(grid);

  auto* right = new QVBoxLayout;
  auto* order = new QGroupBox(QStringLiteral("Name Order"), this);
  auto* orderRow = new QHBoxLayout(order);
  rgNameOrder = new QButtonGroup(this);
  auto* firstLast = new QRadioButton(QStringLiteral("First, Last"), order);
  auto* lastFirst = new QRadioButton(QStringLiteral("Last, First"), order);
  firstLast->setObjectName(QStringLiteral("rbFirstLast"));
  lastFirst->setObjectName(QStringLiteral("rbLastFirst"));
  // The ids are the very numbers stored in NAME_ORDER, and ShowRecord compares them with the
  // field; renumbering the buttons would change the meaning of saved rows.
  rgNameOrder->addButton(firstLast, 0);
  rgNameOrder->addButton(lastFirst, 1);
  orderRow->addWidget(firstLast);
  orderRow->addWidget(lastFirst);
  right->addWidget(order);
  right->addWidget(new QLabel(QStringLiteral("Start Delimeter"), this));
  mmStart = new QPlainTextEdit(this);
  mmStart->setObjectName(QStringLiteral("mmStart"));
  right->addWidget(mmStart, 1);
  right->addWidget(new QLabel(QStringLiteral("End Delimeter"), this));
  mmEnd = new QPlainTextEdit(this);
  mmEnd->setObjectName(QStringLiteral("mmEnd"));
  right->addWidget(mmEnd, 1);
  body->addLayout(right, 1);
  top->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  bLoad = Button(QStringLiteral("&Load"), "bLoad", this);
  bSave = Button(QStringLiteral("&Save"), "bSave", this);
  bHelp = Button(QStringLiteral("&Help"), "bHelp", this);
  bHelp->setToolTip(QStringLiteral("Open online help page"));
  bDone = Button(QStringLiteral("Done"), "bDone", this);
  buttons->addWidget(bLoad);
  buttons->addWidget(bSave);
  buttons->addWidget(bHelp);
  buttons->addStretch(1);
  buttons->addWidget(bDone);
  top->addLayout(buttons);

  connect(bLoad, &QPushButton::clicked, this, [this] { bLoadClick(); });
  connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
  connect(bHelp, &QPushButton::clicked, this, [] { velm::ApplicationHelp(velm::kHelpCommandContext, kHelpContext); });
  connect(bDone, &QPushButton::clicked, this, [this] { accept(); });

  // The controls follow the current row; what the user types goes into it.
  for (auto signal : {&TDataSource::DataSetChanged, &TDataSource::StateChanged})
    connect(source_.get(), signal, this, [this] { ShowRecord(); });
  connect(source_.get(), &TDataSource::Scrolled, this, [this] { ShowRecord(); });
  connect(source_.get(), &TDataSource::RecordChanged, this, [this] { ShowRecord(); });
  // Moves the table to the row picked in the grid. Grid rows count from 0 and RecNo from 1, so
  // picking grid row 4 goes to record 5. While ShowRecord is running the change comes from the
  // table itself, and showing_ stops it from being sent back.
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (showing_ || !i.isValid()) return;
    TAdsTable* t = dm_.tblEmailsTarget;
    if (!t->Active() || i.row() >= t->RecordCount()) return;
    // An edit under way has to be settled on its own row before the cursor leaves it.
    t->CheckBrowseMode();
    if (t->RecNo() != i.row() + 1) t->SetRecNo(i.row() + 1);
  });
  // textChanged also fires when ShowRecord sets the text, so these two connections depend on the
  // showing_ test in StoreField. idClicked comes from clicks and not from setChecked.
  connect(mmStart, &QPlainTextEdit::textChanged, this, [this] { StoreField("DELIM_START", mmStart->toPlainText()); });
  connect(mmEnd, &QPlainTextEdit::textChanged, this, [this] { StoreField("DELIM_END", mmEnd->toPlainText()); });
  connect(rgNameOrder, &QButtonGroup::idClicked, this, [this](int id) { StoreField("NAME_ORDER", id); });

  setFixedSize(560, 380);
  velm::CentreOver(this, owner);
  // The first fill is done by hand, since the signals connected above report only later changes.
  ShowRecord();
}

// The member source_ is destroyed before the QWidget base deletes the child widgets and model_.
// Taking the model off the grid first keeps the view from asking for rows whose source is gone.
TfrmEmailTargets::~TfrmEmailTargets() { grid->setModel(nullptr); }

// accept, reject, Escape and the window's close button all end up here in a QDialog, so this one
// override settles the pending edit for each of them. Returning without calling the base keeps the
// dialog open.
void TfrmEmailTargets::done(int result) {
  TAdsTable* t = dm_.tblEmailsTarget;
  try {
    if (t->Active()) t->CheckBrowseMode();
  } catch (const std::exception& e) {
    dm_.UseDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
    return;  // the edit stays open for the user to mend or cancel
  }
  QDialog::done(result);
}

// Copies the current row into the editors. A call that arrives while another is filling them
// returns at once.
void TfrmEmailTargets::ShowRecord() {
  if (showing_) return;
  showing_ = true;
  TAdsTable* t = dm_.tblEmailsTarget;
  // A first row being inserted counts as a row even while the table still reports itself empty.
  const bool row = t->Active() && (!t->IsEmpty() || t->State() == dsInsert);
  for (QWidget* w : {static_cast<QWidget*>(mmStart), static_cast<QWidget*>(mmEnd)}) w->setEnabled(row);
  for (QAbstractButton* b : rgNameOrder->buttons()) b->setEnabled(row);
  const QString start = row ? t->FieldByName(QStringLiteral("DELIM_START"))->AsString() : QString();
  const QString end = row ? t->FieldByName(QStringLiteral("DELIM_END"))->AsString() : QString();
  // Text is replaced only when it differs. setPlainText resets the caret and the undo history,
  // which would disturb the user when a keystroke just stored comes back as a change signal.
  if (mmStart->toPlainText() != start) mmStart->setPlainText(start);
  if (mmEnd->toPlainText() != end) mmEnd->setPlainText(end);
  // Without a row the order is -1, which matches neither button id, so both buttons end up
  // unchecked.
  const int order = row ? t->FieldByName(QStringLiteral("NAME_ORDER"))->AsInteger() : -1;
  // An exclusive group refuses to uncheck its checked button, so exclusiveness is lifted while the
  // states are set.
  rgNameOrder->setExclusive(false);
  for (QAbstractButton* b : rgNameOrder->buttons()) b->setChecked(rgNameOrder->id(b) == order);
  rgNameOrder->setExclusive(true);
  // Called while showing_ is still set, so the grid's selection handler ignores the move.
  SelectGridRow();
  showing_ = false;
}

void TfrmEmailTargets::SelectGridRow() {
  TAdsTable* t = dm_.tblEmailsTarget;
  if (!t->Active() || t->IsEmpty()) return;
  // The current cell has to lie in a visible column; the loop settles on the last one that is not
  // hidden, which is LABEL once the others are hidden.
  int column = 0;
  for (int c = 0; c < model_->columnCount(); ++c)
    if (!grid->isColumnHidden(c)) column = c;
  const QModelIndex i = model_->index(t->RecNo() - 1, column);
  if (i.isValid() && grid->currentIndex().row() != i.row()) grid->setCurrentIndex(i);
}

// Puts one edited value into the current row. The first keystroke takes the table from browse to
// edit state; later ones find it editing or inserting and just overwrite the field. Nothing is
// posted here: that is left to the CheckBrowseMode calls made on changing rows, loading, saving or
// closing.
void TfrmEmailTargets::StoreField(const char* name, const QVariant& value) {
  if (showing_) return;
  TAdsTable* t = dm_.tblEmailsTarget;
  if (!t->Active() || (t->IsEmpty() && t->State() != dsInsert)) return;
  try {
    if (t->State() == dsBrowse) t->Edit();
    t->FieldByName(QLatin1String(name))->SetValue(value);
  } catch (const std::exception& e) {
    dm_.UseDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
  }
}

void TfrmEmailTargets::bSaveClick() {
  const QString file = dm_.UseDialogs().SaveFileName(this);
  if (file.isEmpty()) return;
  QString error;
  try {
    // ReadEmailTargets calls CheckBrowseMode first, so an edit still open is dealt with before the
    // rows are collected. Its failure is shown by the catch below, and that of writing the file
    // through error.
    const QList<EmailTarget> targets = ReadEmailTargets(dm_.tblEmailsTarget);
    if (!velm::SaveXmlExchangeFile(file, EmailTargetsFileLines(targets), &error))
      dm_.UseDialogs().ShowMessage(this, error);
  } catch (const std::exception& e) {
    dm_.UseDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
  }
}

void TfrmEmailTargets::bLoadClick() {
  const QString file = dm_.UseDialogs().OpenFileName(this);
  if (file.isEmpty()) return;
  // The file is read and checked in full before the table is touched, so a bad file changes no
  // rows.
  const EmailTargetsFileContent content = ReadEmailTargetsFile(file);
  if (!content.ok()) {
    dm_.UseDialogs().ShowMessage(this, content.error);
    return;
  }
  int added = 0;
  try {
    // Only new rows are counted: a file of five targets, two of them already in the table, reports
    // 3. If the import throws, no count is shown, though rows posted before the failure remain.
    added = ImportEmailTargets(dm_.tblEmailsTarget, content.targets);
  } catch (const std::exception& e) {
    dm_.UseDialogs().ShowMessage(this, QString::fromUtf8(e.what()));
    return;
  }
  dm_.UseDialogs().ShowMessage(this, QString::number(added) + QStringLiteral(" items imported"));
}

}  // namespace velm::research
