/*
 * Builds the X-Ray dialog and carries out its buttons. Prefixes travel from the table through the
 * store into the main list, from there into the selected list, and on XRAY they are joined with
 * the typed domain into pages that open one by one. Adding, deleting and loading write through the
 * store and then refill the main list from the table. File choice, plain messages and page opening
 * go through replaceable function members that the constructor fills.
 */
#include "pagetools/XRayfrm.h"

#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/Kestdm.h"
#include "store/Xmlu.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace velm::pagetools {

namespace {

constexpr int kHelpTopic = 102;
const QString kFilter = QStringLiteral("aliases (*.xml);;All files (*.*)");

}  // namespace

TfrmXRay::TfrmXRay(TdmKestrova& dm, QWidget* owner) : QDialog(owner), dm_(dm), store_(dm) {
  setWindowTitle(QStringLiteral("X-Ray tool"));
  auto* root = new QGridLayout(this);
  lbSelected = new QListWidget;
  lbSelected->setObjectName(QStringLiteral("lbSelected"));
  // Sorted, so pages open in the order of the prefixes' text rather than the order of choosing.
  lbSelected->setSortingEnabled(true);
  lbSelected->addItem(QStringLiteral("www"));
  grid = new QListWidget;
  grid->setObjectName(QStringLiteral("grid"));
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  bLeft = new QPushButton(QStringLiteral("<<"));
  bRight = new QPushButton(QStringLiteral(">>"));
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(bLeft);
  middle->addWidget(bRight);
  middle->addStretch(1);
  root->addWidget(new QLabel(QStringLiteral("Selected")), 0, 0);
  root->addWidget(new QLabel(QStringLiteral("Main list")), 0, 2);
  root->addWidget(lbSelected, 1, 0);
  root->addLayout(middle, 1, 1);
  root->addWidget(grid, 1, 2);

  auto* edits = new QHBoxLayout;
  eAdd = new QLineEdit;
  bAdd = new QPushButton(QStringLiteral("Add"));
  bAdd->setToolTip(QStringLiteral("Add item"));
  bDel = new QPushButton(QStringLiteral("Del"));
  bDel->setToolTip(QStringLiteral("Delete Item"));
  bLoad = new QPushButton(QStringLiteral("Load"));
  bLoad->setToolTip(QStringLiteral("Load from file"));
  bSave = new QPushButton(QStringLiteral("Save"));
  bSave->setToolTip(QStringLiteral("Save into file"));
  for (QWidget* w : {static_cast<QWidget*>(eAdd), static_cast<QWidget*>(bAdd), static_cast<QWidget*>(bDel),
                     static_cast<QWidget*>(bLoad), static_cast<QWidget*>(bSave)})
    edits->addWidget(w);
  root->addLayout(edits, 2, 2);

  auto* run = new QHBoxLayout;
  eDomain = new QLineEdit;
  eDomain->setObjectName(QStringLiteral("eDomain"));
  bXRay = new QPushButton(QStringLiteral("XRAY"));
  // Return in the domain box then runs XRAY.
  bXRay->setDefault(true);
  Button1 = new QPushButton(QStringLiteral("&Help"));
  Button1->setToolTip(QStringLiteral("Open online help page"));
  bClose = new QPushButton(QStringLiteral("Close"));
  run->addWidget(new QLabel(QStringLiteral("Domain")));
  run->addWidget(eDomain, 1);
  run->addWidget(bXRay);
  run->addWidget(Button1);
  run->addWidget(bClose);
  root->addLayout(run, 3, 0, 1, 3);

  // The lambdas drop the signals' arguments, so a button and a double click can share one handler
  // without parameters.
  connect(bLeft, &QPushButton::clicked, this, [this] { lbAllDblClick(); });
  connect(grid, &QListWidget::itemDoubleClicked, this, [this] { lbAllDblClick(); });
  connect(bRight, &QPushButton::clicked, this, [this] { lbSelectedClick(); });
  connect(lbSelected, &QListWidget::itemDoubleClicked, this, [this] { lbSelectedClick(); });
  connect(bXRay, &QPushButton::clicked, this, [this] { bXRayClick(); });
  connect(bAdd, &QPushButton::clicked, this, [this] { bAddClick(); });
  connect(bDel, &QPushButton::clicked, this, [this] { bDelClick(); });
  connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
  connect(bLoad, &QPushButton::clicked, this, [this] { bLoadClick(); });
  connect(Button1, &QPushButton::clicked, this, [] {
    if (frmMain) frmMain->ApplicationEvents1Help(0, kHelpTopic);
  });
  connect(bClose, &QPushButton::clicked, this, &QDialog::accept);

  AskFileName = [this](bool save) {
    return save ? QFileDialog::getSaveFileName(this, QString(), QString(), kFilter)
                : QFileDialog::getOpenFileName(this, QString(), QString(), kFilter);
  };
  ShowMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
  OpenPage = [](const QString& url) {
    const int page = NavigatePage(url, -1, 0, kPagePeel, -1, false, 0);
    // Page number 0 gets no mark, and neither does a page when there is no tab list.
    if (page && TabList) TabList->SetXRayMark(page, true);
    // Lets waiting events run between two pages, so other handlers may execute before the next
    // address is opened.
    QCoreApplication::processEvents();
    return page;
  };
  // Needs the main list and the store, so it runs after both exist.
  ReadRows();
}

void TfrmXRay::ReadRows() {
  grid->clear();
  grid->addItems(store_.Prefixes());
  // Makes the first row current without selecting it. Adding to the selected list and deleting can
  // then act on that row, while saving still sees no selection and takes the whole table.
  if (grid->count() > 0 && !grid->currentItem()) grid->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

// Works on the current row plus the selected ones. A row that is both comes up twice, and the
// check against the selected list, repeated for each row, drops the second.
void TfrmXRay::lbAllDblClick() {
  QList<QListWidgetItem*> rows;
  if (grid->currentItem()) rows << grid->currentItem();
  rows += grid->selectedItems();
  for (QListWidgetItem* row : rows) {
    const QString prefix = row->text();
    bool held = false;
    for (int i = 0; i < lbSelected->count(); ++i)
      held = held || lbSelected->item(i)->text().compare(prefix, Qt::CaseInsensitive) == 0;
    if (!held) lbSelected->addItem(prefix);
  }
}

// Deleting an item also takes it out of its list widget; with no current row this deletes a null
// pointer, which does nothing.
void TfrmXRay::lbSelectedClick() { delete lbSelected->currentItem(); }

void TfrmXRay::bXRayClick() {
  const QString domain = NormaliseXRayDomain(eDomain->text());
  eDomain->setText(domain);
  if (domain.isEmpty()) return;
  QStringList prefixes;
  // The texts are copied before the first page opens, because OpenPage may run events that change
  // the list.
  for (int i = 0; i < lbSelected->count(); ++i) prefixes << lbSelected->item(i)->text();
  for (const QString& url : XRayPages(domain, prefixes)) OpenPage(url);
  accept();
}

void TfrmXRay::bAddClick() {
  const QString prefix = eAdd->text().trimmed().toLower();
  if (prefix.isEmpty()) return;
  // Checked here because the store's Add tests only for empty and already stored prefixes.
  if (!IsXRayPrefix(prefix)) {
    ShowMessage(QStringLiteral("A prefix holds only letters, digits and \"-\"."));
    return;
  }
  // Add returns false for a prefix already stored; the list then stays as it is and no message
  // appears.
  if (store_.Add(prefix)) ReadRows();
}

void TfrmXRay::bDelClick() {
  QStringList prefixes;
  // A selection takes precedence; the current row counts only when nothing is selected.
  if (grid->selectedItems().isEmpty()) {
    if (grid->currentItem()) prefixes << grid->currentItem()->text();
  } else {
    for (QListWidgetItem* row : grid->selectedItems()) prefixes << row->text();
  }
  if (prefixes.isEmpty()) return;
  if (QMessageBox::question(this, windowTitle(), QStringLiteral("Delete record?")) != QMessageBox::Yes) return;
  const int refused = store_.Delete(prefixes);
  // Refilled even after a refusal, since other rows of the same request may be gone. One message
  // covers all refused rows.
  ReadRows();
  if (refused > 0) ShowMessage(QStringLiteral("Only the owner or administrator can delete this item!"));
}

void TfrmXRay::bSaveClick() {
  const QString path = AskFileName(true);
  if (path.isEmpty()) return;
  QStringList prefixes;
  for (QListWidgetItem* row : grid->selectedItems()) prefixes << row->text();
  // With no row selected the whole table is written, read afresh rather than taken from the list.
  // The current row alone does not count as a selection.
  if (prefixes.isEmpty()) prefixes = store_.Prefixes();
  QString error;
  if (!SaveXmlExchangeFile(path, XRayFileLines(prefixes), &error)) ShowMessage(QLatin1String(kXmlFileCreationFailed));
}

void TfrmXRay::bLoadClick() {
  const QString path = AskFileName(false);
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    ShowMessage(QLatin1String(kXmlInvalidFile));
    return;
  }
  const XRayFile read = ReadXRayText(DecodeExchangeBytes(file.readAll()));
  // A file that cannot be opened or read as an X-Ray file ends here or above, before the table is
  // touched.
  if (!read.error.isEmpty()) {
    ShowMessage(read.error);
    return;
  }
  // Prefixes already stored appear in neither number: of five items with one "a.b" and one stored
  // before, the message reports 3 imported and 1 skipped.
  const int added = store_.Import(read.prefixes);
  ReadRows();
  QString text = QString::number(added) + QStringLiteral(" items imported");
  if (read.skipped > 0) text += QStringLiteral(", ") + QString::number(read.skipped) + QStringLiteral(" skipped (not a host name part)");
  ShowMessage(text);
}

}  // namespace velm::pagetools
