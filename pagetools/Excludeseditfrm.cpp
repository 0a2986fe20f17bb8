/*
 * Builds the window in which URL-exclusion rules are listed, added and edited. The grid reads and
 * writes through ExclusionsModel, which turns a base domain's stored key into its host on the way
 * out and a typed host into a key on the way in. The navigator and the model share one data source
 * over the data module's own table, so moving through the grid moves that table's record too.
 * Closing goes through done(), which settles a half-edited row before the window may go.
 */
#include "pagetools/Excludeseditfrm.h"

#include "components/DBNavigator.h"
#include "pagetools/LinkTexts.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetModel.h"
#include "shell/Mainfrm.h"
#include "store/Kestdm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm::shell {

namespace {

// The rules' grid: a host longer than its field is stored as its key (so it
// matches whole) and shown as the host it was made from.
class ExclusionsModel : public velm::DataSetModel {
 public:
  using DataSetModel::DataSetModel;
  QVariant data(const QModelIndex& index, int role) const override {
    const QVariant value = DataSetModel::data(index, role);
    // The edit role is translated as well, so a cell's editor opens with the host and not with the
    // stored key; setData() then makes the key from it again.
    if (IsBaseDomain(index) && (role == Qt::DisplayRole || role == Qt::EditRole))
      return velm::RuleHostOfKey(value.toString());
    return value;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (IsBaseDomain(index) && role == Qt::EditRole) {
      const QString host = value.toString().trimmed();
      // The host is handed to KeepRuleHost before its key is stored; data() has only the key to
      // start from when it shows the cell.
      velm::KeepRuleHost(host);
      return DataSetModel::setData(index, velm::RuleDomainKey(host), role);
    }
    return DataSetModel::setData(index, value, role);
  }

 private:
  bool IsBaseDomain(const QModelIndex& index) const {
    const TField* f = FieldAt(index.column());
    return f && f->FieldName().compare(QLatin1String("BASE_DOMAIN"), Qt::CaseInsensitive) == 0;
  }
};

}  // namespace

TfrmExcludesEdit::TfrmExcludesEdit(TdmKestrova* dm, QWidget* owner) : ShellDialog(owner), dm_(dm) {
  setObjectName(QStringLiteral("frmExcludesEdit"));
  setWindowTitle(QStringLiteral("Edit Exclude list"));
  TAdsTable* table = dm->tblLinkExclude;
  if (table && table->Active()) {
    if (TField* f = table->FindField(QStringLiteral("USER_ID"))) f->Visible = false;
    if (TField* f = table->FindField(QStringLiteral("BASE_DOMAIN"))) f->DisplayLabel = QStringLiteral("Base domain");
    if (TField* f = table->FindField(QStringLiteral("EXCLUDE_DOMAIN"))) f->DisplayLabel = QStringLiteral("Exclude part");
  }
  dsLinkExclude_ = std::make_unique<TDataSource>(table);
  DBNavigator1 = new velm::TDBNavigator(this);
  DBNavigator1->SetDataSource(dsLinkExclude_.get());
  DBGrid1 = new QTableView(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  model_ = new ExclusionsModel(dsLinkExclude_.get(), this);
  DBGrid1->setModel(model_);
  DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid's current row is the table's.
  connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
    TDataSet* ds = dsLinkExclude_->DataSet();
    // Rows count from 0 and records from 1, so row 4 is record 5. Comparing first stops this
    // handler and the one below from answering each other, and outside dsBrowse a change of
    // selection does not move the record away from a row being edited.
    if (index.isValid() && ds && ds->Active() && ds->State() == dsBrowse && ds->RecNo() != index.row() + 1)
      ds->SetRecNo(index.row() + 1);
  });
  connect(model_, &velm::DataSetModel::CurrentRowChanged, this, [this](int row) {
    if (DBGrid1->currentIndex().row() != row) DBGrid1->setCurrentIndex(model_->index(row, 0));
  });

  // A new rule is typed into its row at once.
  connect(DBNavigator1->ButtonOf(velm::TDBNavigator::nbInsert), &QToolButton::clicked, this, [this] {
    const int last = model_->rowCount() - 1;
    if (last < 0) return;
    DBGrid1->setCurrentIndex(model_->index(last, 0));
    DBGrid1->edit(model_->index(last, 0));
  });

  BitBtn3 = new QPushButton(QStringLiteral("&Help"), this);
  BitBtn3->setToolTip(QStringLiteral("Open online help page"));
  // Enter is meant for Done, so Help may not become the automatic default button.
  BitBtn3->setAutoDefault(false);
  bDone = ResultButton(QStringLiteral("Done"), QDialog::Accepted);
  bDone->setDefault(true);
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn3);
  buttons->addWidget(bDone);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(DBNavigator1);
  layout->addWidget(DBGrid1, 1);
  layout->addLayout(buttons);
  resize(560, 380);
}

// Defined here, where TDataSource is complete: the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
TfrmExcludesEdit::~TfrmExcludesEdit() = default;

void TfrmExcludesEdit::BitBtn3Click() {
  if (frmMain) frmMain->ApplicationEvents1Help(0, 211);
}

void TfrmExcludesEdit::done(int result) {
  // A row left half-edited is kept, as the grid would post it on leaving; one
  // that cannot be stored keeps the window open with the reason.
  TDataSet* ds = dsLinkExclude_->DataSet();
  try {
    // The state is read again before Post(): after Cancel() the table is no longer inserting, so
    // the discarded row is not posted. Blanks count as empty; a new row with either field filled
    // in is posted.
    const bool inserting = ds && ds->Active() && ds->State() == dsInsert;
    // A new row left empty is no rule: an empty exclude part would leave out every link.
    if (inserting && ds->FieldByName(QStringLiteral("BASE_DOMAIN"))->AsString().trimmed().isEmpty() &&
        ds->FieldByName(QStringLiteral("EXCLUDE_DOMAIN"))->AsString().trimmed().isEmpty())
      ds->Cancel();
    if (ds && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post();
  } catch (const std::exception& e) {
    QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    return;
  }
  ShellDialog::done(result);
}

}  // namespace velm::shell
