/*
 * Builds a two-column grid of labels and values and masks the values of secret rows on screen,
 * while the cells keep the plain text. A label written through SetCells can mark its row as
 * secret, and the caller can mark one with SetSecretRow. The delegate asks the form back, through
 * IsSecretRow and ShownValue, when a cell is painted or opened for editing. Cells returns the
 * plain text, so anything that displays a value has to go through ShownValue.
 */
#include "shell/Smartbookmarkfrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velm {

// "pass", "pwd" and "secret" match anywhere in the label, in any case, but "pin" must stand as a
// word: "PIN code" matches, "Shipping" does not.
bool IsPasswordLabel(const QString& label) {
  static const QRegularExpression pattern(QStringLiteral("pass|pwd|\\bpin\\b|secret"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern.match(label).hasMatch();
}

QString MaskedText(const QString& text) { return QString(text.size(), QChar(0x25CF)); }

namespace {

// Paints secret values masked and edits them in a password field.
class SecretValueDelegate : public QStyledItemDelegate {
 public:
  // The form is also the QObject parent: a view does not own its delegate, so the parent is what
  // deletes it.
  SecretValueDelegate(TfrmSmartBookmark* form) : QStyledItemDelegate(form), form_(form) {}
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base call has just copied the cell's text into the option. Replacing that copy masks the
    // painting only; the stored value stays readable for Cells.
    if (index.column() == 1) option->text = form_->ShownValue(index.row());
  }
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The cast gives null for an editor that is not a line edit, which then stays as it is.
    if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == 1 && form_->IsSecretRow(index.row()))
      line->setEchoMode(QLineEdit::Password);
    return editor;
  }

 private:
  TfrmSmartBookmark* form_;
};

}  // namespace
}  // namespace velm

TfrmSmartBookmark::TfrmSmartBookmark(QWidget* owner) : velm::ShellDialog(owner) {
  setWindowTitle(QStringLiteral("Smart Bookmark"));
  resize(338, 196);
  ico = new QLabel(this);
  ico->setFixedSize(16, 16);
  Label1 = new QLabel(QStringLiteral("This is the first time you are trying to login to this site.  You must provide "
                                     "the following information so I can automatically log in for you"),
                      this);
  Label1->setWordWrap(true);
  grid = new QTableWidget(5, 2, this);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setColumnWidth(0, 100);
  grid->setColumnWidth(1, 214);
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setItemDelegate(new velm::SecretValueDelegate(this));
  SetCells(0, 0, QStringLiteral("Label"));
  SetCells(1, 0, QStringLiteral("Value"));
  bOk = ResultButton(QStringLiteral("Ok"), velm::mrOk);
  bOk->setDefault(true);
  bCancel = ResultButton(QStringLiteral("Cancel"), velm::mrCancel);

  auto* top = new QHBoxLayout;
  top->addWidget(ico, 0, Qt::AlignTop);
  top->addWidget(Label1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(bOk);
  buttons->addWidget(bCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grid, 1);
  layout->addLayout(buttons);
}

QString TfrmSmartBookmark::Cells(int col, int row) const {
  const QTableWidgetItem* item = grid->item(row, col);
  return item ? item->text() : QString();
}

void TfrmSmartBookmark::SetCells(int col, int row, const QString& text) {
  if (row < 0 || col < 0 || col > 1) return;
  // The grid grows on demand: writing row 7 of a five-row grid makes it eight rows.
  if (row >= grid->rowCount()) grid->setRowCount(row + 1);
  auto* item = grid->item(row, col);
  // A cell has no item until something is written to it, which is also why Cells checks for null.
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, col, item);
  }
  item->setText(text);
  // The head row and the label column are fixed: only values are edited.
  if (row == 0 || col == 0) {
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setBackground(palette().button());
  }
  // A label only sets the mark and never clears it, so a row marked by the caller stays secret
  // whatever its label says.
  if (col == 0 && row > 0 && velm::IsPasswordLabel(text)) SetSecretRow(row, true);
}

int TfrmSmartBookmark::RowCount() const { return grid->rowCount(); }
// At least one row remains, so the head row is never cut off.
void TfrmSmartBookmark::SetRowCount(int rows) { grid->setRowCount(std::max(rows, 1)); }

void TfrmSmartBookmark::SetSecretRow(int row, bool secret) {
  if (secret)
    secretRows_.insert(row);
  else
    secretRows_.remove(row);
  // No cell has changed, so the view has to be told to paint the row again, masked or plain.
  grid->viewport()->update();
}

bool TfrmSmartBookmark::IsSecretRow(int row) const { return row > 0 && secretRows_.contains(row); }

QString TfrmSmartBookmark::ShownValue(int row) const {
  const QString value = Cells(1, row);
  return IsSecretRow(row) ? velm::MaskedText(value) : value;
}
