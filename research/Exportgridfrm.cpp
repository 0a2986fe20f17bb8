/*
 * Runs a window of three stacked pages over one ExportGridModel: a grid for collecting and editing
 * rows, an export to a text file and an export into a database table. The database page reads its
 * tree from the registry whenever it is shown; choosing a table node opens the table through
 * targets_, shows it through dataSource_ and lists its fields for mapping, and only then can
 * bGoClick post the grid's rows. The deleting and filling of columns work on focusedColumn_, which
 * is -1 when there is none. Hiding the window closes the target and goes back to the grid page,
 * while the rows stay in the model.
 */
#include "research/Exportgridfrm.h"

#include "components/Qentypestringgrid.h"
#include "platform/ads/DataSetModel.h"
#include "platform/registry/Registry.h"
#include "research/ExportGridModel.h"
#include "research/Exportgridfillfrm.h"
#include "research/OdbcTable.h"
#include "shell/Mainfrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QStyle>
#include <cmath>

namespace velm::research {

// The destructor clears this when it points at the window being destroyed; the end of another
// window leaves it alone.
TfrmExportGrid* frmExportGrid = nullptr;

namespace {

// A role that was never set reads as 0, which the node handlers take as no kind or no image.
constexpr int kKindRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kHelpContext = 214;

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  return b;
}

// Rough Qt file-dialog filter from the "text|pattern|text|pattern" form.
QString QtFilter(const QString& filter) {
  // "table (*.adt)|*.adt|All files|*.*" becomes "table (*.adt) (*.adt);;All files (*.*)". A last
  // part without a partner is dropped.
  const QStringList parts = filter.split(u'|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) out << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
  return out.join(QStringLiteral(";;"));
}

}  // namespace

TfrmExportGrid::TfrmExportGrid(QWidget* owner)
    : QDialog(owner), model_(new ExportGridModel(this)), targets_(std::make_unique<ExportTargets>()),
      dataSource_(new TDataSource(nullptr, this)) {
  setObjectName(QStringLiteral("frmExportGrid"));
  setWindowTitle(QStringLiteral("Data Builder"));
  setModal(false);
  resize(820, 560);

  // The handlers reach file dialogs, the error box, the beep and the fill dialog through these
  // members, so each can be replaced without changing a handler. An empty path from the two Ask
  // members means that the user cancelled.
  AskSaveFile = [this](const QString& filter) {
    return QFileDialog::getSaveFileName(this, QString(), QString(), QtFilter(filter));
  };
  AskOpenFile = [this](const QString& filter) {
    return QFileDialog::getOpenFileName(this, QString(), QString(), QtFilter(filter));
  };
  ShowError = [this](const QString& text) { QMessageBox::warning(this, QStringLiteral("Data Builder"), text); };
  Beep = [] { QApplication::beep(); };
  RunFillDialog = [](TfrmExportGridFill& dialog) { dialog.exec(); };

  // The order fixes the page numbers used by the click handlers and nbPageChanged: 0 grid, 1 text,
  // 2 database.
  nb = new QStackedWidget(this);
  nb->addWidget(MakeGridPage());
  nb->addWidget(MakeTextPage());
  nb->addWidget(MakeDatabasePage());

  auto* help = Button(QStringLiteral("&Help"), "Button9", this);
  help->setToolTip(QStringLiteral("Open online help page"));
  bBack = Button(QStringLiteral("Back"), "bBack", this);
  auto* close = Button(QStringLiteral("Close"), "Button4", this);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(help);
  bottom->addStretch();
  bottom->addWidget(bBack);
  bottom->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(nb, 1);
  layout->addLayout(bottom);

  connect(help, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(bBack, &QPushButton::clicked, this, [this] { bBackClick(); });
  connect(close, &QPushButton::clicked, this, [this] { Button4Click(); });
  // Connected only now because adding the first page already emits currentChanged, and
  // nbPageChanged needs bBack.
  connect(nb, &QStackedWidget::currentChanged, this, [this](int page) { nbPageChanged(page); });
  connect(model_, &ExportGridModel::RowCountChanged, this, [this] { UpdateRecordCount(); });
  connect(model_, &ExportGridModel::HeaderChanged, this, [this](bool on) {
    bHeader->setText(on ? QStringLiteral("Header use ON") : QStringLiteral("Header use OFF"));
  });
  nb->setCurrentIndex(0);
  // Page 0 is current already, so the line before emits no signal and the button has to be hidden
  // here.
  bBack->setVisible(false);
  UpdateRecordCount();
}

TfrmExportGrid::~TfrmExportGrid() {
  // targets_ owns the open table and is destroyed with the members, so the data source lets go of
  // it first.
  dataSource_->SetDataSet(nullptr);
  if (frmExportGrid == this) frmExportGrid = nullptr;
}

// ---------------------------------------------------------------- grid page

QWidget* TfrmExportGrid::MakeGridPage() {
  auto* page = new QWidget(nb);
  bHeader = Button(QStringLiteral("Header use OFF"), "bHeader", page);
  auto* deleteColumn = Button(QStringLiteral("Delete column"), "BitBtn1", page);
  auto* deleteRows = Button(QStringLiteral("Delete row(s)"), "BitBtn2", page);
  auto* clear = Button(QStringLiteral("Clear data"), "bClear", page);
  lRecordCount = new QLabel(QStringLiteral("0"), page);
  lRecordCount->setObjectName(QStringLiteral("lRecordCount"));
  auto* top = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(bHeader), static_cast<QWidget*>(deleteColumn),
                     static_cast<QWidget*>(deleteRows), static_cast<QWidget*>(clear)})
    top->addWidget(w);
  top->addStretch();
  top->addWidget(new QLabel(QStringLiteral("Record count:"), page));
  top->addWidget(lRecordCount);

  grid = new QTableView(page);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setModel(model_);
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // Dragging a header changes the visual order in the view; sectionClicked goes on reporting the
  // logical index, which is the model's column.
  grid->horizontalHeader()->setSectionsMovable(true);
  grid->horizontalHeader()->setSectionsClickable(true);
  // The view's own marking of selected headers is off, so that the model's highlight of the
  // focused column is the one that shows.
  grid->horizontalHeader()->setHighlightSections(false);
  grid->verticalHeader()->setVisible(true);  // the row indicator
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  // A click on a header or on a cell moves the focused column. Neither signal comes from the arrow
  // keys, so moving the current cell with them leaves the focus where it was.
  connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SetFocusedColumn(c); });
  connect(grid, &QTableView::clicked, this, [this](const QModelIndex& at) { SetFocusedColumn(at.column()); });

  // The operations and the export choices.
  auto* operations = new QGroupBox(QStringLiteral("Operations"), page);
  auto* opLayout = new QVBoxLayout(operations);
  auto* bTable = Button(QStringLiteral("Append table"), "bTableAppend", operations);
  auto* bSelect = Button(QStringLiteral("Append listbox"), "bSelectAppend", operations);
  auto* bLinks = Button(QStringLiteral("Append links"), "bSelectedLinks", operations);
  auto* bFill = Button(QStringLiteral("Fill column"), "bFill", operations);
  for (QPushButton* b : {bTable, bSelect, bLinks, bFill}) opLayout->addWidget(b);
  auto* exportTo = new QGroupBox(QStringLiteral("Export to ..."), page);
  auto* exLayout = new QVBoxLayout(exportTo);
  auto* bText = Button(QStringLiteral("Text file"), "BitBtn4", exportTo);
  auto* bDatabase = Button(QStringLiteral("Database"), "BitBtn5", exportTo);
  exLayout->addWidget(bText);
  exLayout->addWidget(bDatabase);
  auto* right = new QVBoxLayout;
  right->addWidget(operations);
  right->addWidget(exportTo);
  right->addStretch();

  auto* middle = new QHBoxLayout;
  middle->addWidget(grid, 1);
  middle->addLayout(right);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top);
  layout->addLayout(middle, 1);

  pmGrid = new QMenu(this);
  pmGrid->setObjectName(QStringLiteral("pmGrid"));
  QAction* miRows = pmGrid->addAction(QStringLiteral("Delete row(s)"));
  miRows->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  // In this context the key works only while a widget that holds the action, or a child of it, has
  // the keyboard focus. That is why the action is added to the grid as well as to the menu.
  miRows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  grid->addAction(miRows);
  QAction* miColumn = pmGrid->addAction(QStringLiteral("Delete column"));
  QAction* miClear = pmGrid->addAction(QStringLiteral("Clear data"));
  miClear->setObjectName(QStringLiteral("miClear"));
  pmGrid->addSeparator();
  miGridFill = pmGrid->addAction(QStringLiteral("Fill grid column"));
  miGridFill->setObjectName(QStringLiteral("miGridFill"));
  // An item view reports the point in its viewport's coordinates, so the viewport does the
  // mapping; the grid's own would be off by the headers.
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmGrid->popup(grid->viewport()->mapToGlobal(at)); });

  connect(bHeader, &QPushButton::clicked, this, [this] { bHeaderClick(); });
  connect(deleteColumn, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(miColumn, &QAction::triggered, this, [this] { BitBtn1Click(); });
  connect(deleteRows, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(miRows, &QAction::triggered, this, [this] { BitBtn2Click(); });
  connect(bFill, &QPushButton::clicked, this, [this] { miGridFillClick(); });
  connect(miGridFill, &QAction::triggered, this, [this] { miGridFillClick(); });
  connect(bText, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(bDatabase, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  // The capture and clearing buttons are bound to the data module's
  // commands by whoever made the window (they may not exist in tests).
  return page;
}

// Changes focusedColumn_ and the model's highlight together, so the focus has to be changed
// through here to keep them equal; -1 takes it away. The index is not checked against the columns.
void TfrmExportGrid::SetFocusedColumn(int column) {
  if (column == focusedColumn_) return;
  focusedColumn_ = column;
  model_->SetHighlightColumn(column);  // gridCustomDrawColumnHeader
  grid->viewport()->update();          // gridChangeColumn
}

// The distinct rows of the selected cells in ascending order: cells in rows 4, 1 and 4 give 1, 4.
// The view promises no order of its own, and a row with one selected cell counts in full.
QList<int> TfrmExportGrid::SelectedRows() const {
  QList<int> rows;
  for (const QModelIndex& at : grid->selectionModel()->selectedIndexes())
    if (!rows.contains(at.row())) rows << at.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TfrmExportGrid::ClearGrid() {
  model_->Clear();
  // The columns are gone, so an index kept here would name a column that no longer exists.
  SetFocusedColumn(-1);
  bHeader->setText(QStringLiteral("Header use OFF"));
  UpdateRecordCount();
}

void TfrmExportGrid::UpdateRecordCount() {
  lRecordCount->setText(QString::number(model_->RowCount()));
  // repaint draws at once, so the count also moves during long work that does not return to the
  // event loop.
  lRecordCount->repaint();
}

void TfrmExportGrid::bHeaderClick() {
  model_->SwitchHeader();
  UpdateRecordCount();
}

void TfrmExportGrid::BitBtn1Click() {
  if (focusedColumn_ < 0 || focusedColumn_ >= model_->ColumnCount()) return;
  model_->DeleteColumn(focusedColumn_);
  // The old index would now name the column that was to the right, and a second click would delete
  // that one. Without a focus it does nothing.
  SetFocusedColumn(-1);
  UpdateRecordCount();
}

void TfrmExportGrid::BitBtn2Click() {
  QList<int> rows = SelectedRows();
  // With no cell selected, the row of the current cell is taken instead; with neither, the list
  // stays empty.
  if (rows.isEmpty() && grid->currentIndex().isValid()) rows << grid->currentIndex().row();
  model_->DeleteRows(rows);
  UpdateRecordCount();
}

void TfrmExportGrid::miGridFillClick() {
  // Each use gets a new dialog, so the last entries are kept in the window's Fill members and put
  // back here. Fewer than two selected rows start with the whole column, since a plain click on a
  // cell already selects one row.
  TfrmExportGridFill dialog(this);
  dialog.eValue->setText(FillValue);
  dialog.seStart->setValue(FillStart);
  dialog.seStep->setValue(FillStep);
  (SelectedRows().size() < 2 ? dialog.rbWhole : dialog.rbSelected)->setChecked(true);
  dialog.SetWith(FillWith);
  // The lambda may hold the dialog by reference because it is stored in that dialog and goes away
  // with it.
  dialog.OnFill = [this, &dialog](bool whole, int with, const QString& value, int& start, int step) {
    if (focusedColumn_ < 0) return;  // no focused column: nothing is written
    model_->FillColumn(focusedColumn_, whole, SelectedRows(),
                       with == 1 ? ExportGridModel::FillWith::Order : ExportGridModel::FillWith::OneValue, value,
                       start, step, [&](int) {
                         // start is the variable that FillColumn advances, so the box counts along
                         // while the rows are filled. The two repaints show each step at once, as
                         // the event loop does not run in between.
                         if (with == 1) dialog.seStart->setValue(start);
                         dialog.repaint();
                         grid->viewport()->repaint();
                       });
  };
  RunFillDialog(dialog);
  // Taken over however the dialog was closed, even if nothing was filled. The numbers are cut
  // toward zero as the dialog does for a fill, so 2.75 is kept as 2.
  FillValue = dialog.eValue->text();
  FillStart = static_cast<int>(std::trunc(dialog.seStart->value()));
  FillStep = static_cast<int>(std::trunc(dialog.seStep->value()));
  FillWith = dialog.With();
}

void TfrmExportGrid::BitBtn4Click() { nb->setCurrentIndex(1); }
void TfrmExportGrid::BitBtn5Click() { nb->setCurrentIndex(2); }
// Closes nothing: a target table opened on the database page stays open, for instance until
// another is chosen or the window is hidden.
void TfrmExportGrid::bBackClick() { nb->setCurrentIndex(0); }
// Only hides the window; the rows stay, and hideEvent lets go of the target table.
void TfrmExportGrid::Button4Click() { hide(); }
void TfrmExportGrid::Button9Click() { velm::ApplicationHelp(velm::kHelpCommandContext, kHelpContext); }

void TfrmExportGrid::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  UpdateRecordCount();
  emit VisibilityChanged(true);
}

void TfrmExportGrid::hideEvent(QHideEvent* e) {
  QDialog::hideEvent(e);
  CloseTargets();
  // The next visit to the database page is then a page change again, which makes nbPageChanged
  // read the registry anew.
  nb->setCurrentIndex(0);
  emit VisibilityChanged(false);
}

// ---------------------------------------------------------------- text page

QWidget* TfrmExportGrid::MakeTextPage() {
  auto* page = new QWidget(nb);
  auto* delimiter = new QGroupBox(QStringLiteral("Delimeter:"), page);
  rbTab = new QRadioButton(QStringLiteral("Tabulation"), delimiter);
  rbSpace = new QRadioButton(QStringLiteral("Space"), delimiter);
  rbOther = new QRadioButton(QStringLiteral("Other:"), delimiter);
  eDelim = new QLineEdit(QStringLiteral(", "), delimiter);
  eDelim->setObjectName(QStringLiteral("eDelim"));
  rbTab->setChecked(true);
  auto* other = new QHBoxLayout;
  other->addWidget(rbOther);
  other->addWidget(eDelim);
  auto* dl = new QVBoxLayout(delimiter);
  dl->addWidget(rbTab);
  dl->addWidget(rbSpace);
  dl->addLayout(other);
  cbFixed = new QCheckBox(QStringLiteral("Fixed width"), page);
  cbFixed->setChecked(true);
  auto* go = Button(QStringLiteral("Export"), "Button6", page);
  lTextResult = new QLabel(page);
  lTextResult->setObjectName(QStringLiteral("lTextResult"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(delimiter);
  layout->addWidget(cbFixed);
  layout->addWidget(go, 0, Qt::AlignLeft);
  layout->addWidget(lTextResult);
  layout->addStretch();
  connect(go, &QPushButton::clicked, this, [this] { Button6Click(); });
  return page;
}

void TfrmExportGrid::Button6Click() {
  QString file = AskSaveFile(QStringLiteral("Text files (*.txt)|*.txt|All files (*.*)|*.*"));
  if (file.isEmpty()) return;
  // "list" becomes "list.txt", while "list.csv" keeps its own ending.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
  TextExportOptions options;
  // The text of "Other" is taken as typed, spaces included. If it is empty, the values stand next
  // to each other, apart only through the padding of a fixed width.
  options.delimiter = rbTab->isChecked() ? QStringLiteral("\t") : rbSpace->isChecked() ? QStringLiteral(" ") : eDelim->text();
  options.fixedWidth = cbFixed->isChecked();
  // A file that cannot be created or written comes back as text in counts.error, so the label and
  // the error box show the same message.
  const ExportCounts counts = SaveGridText(*model_, options, file);
  lTextResult->setText(ExportCountsText(counts));
  if (counts.ok())
    Beep();
  else
    ShowError(counts.error);
}

// ---------------------------------------------------------------- database page

QWidget* TfrmExportGrid::MakeDatabasePage() {
  auto* page = new QWidget(nb);
  auto* step1 = new QGroupBox(QStringLiteral("Step 1: select DB table"), page);
  tree = new QTreeWidget(step1);
  tree->setObjectName(QStringLiteral("tree"));
  tree->setHeaderHidden(true);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  (new QVBoxLayout(step1))->addWidget(tree);
  pmTree = new QMenu(this);
  miTreeLocalAdd = pmTree->addAction(QStringLiteral("New"));
  miTreeLocalAdd->setToolTip(QStringLiteral("Add new local table"));
  miTreeLocalDel = pmTree->addAction(QStringLiteral("Delete"));
  miTreeLocalDel->setToolTip(QStringLiteral("Del local table"));

  auto* step2 = new QGroupBox(QStringLiteral("Step 2: Select field, modification and click Go"), page);
  grid_db = new TqenTypeStringGrid(step2);
  grid_db->setObjectName(QStringLiteral("grid_db"));
  grid_db->SetColCount(2);
  // Row 0 holds the headings and the fields start at row 1. Two rows are the least that
  // FillMappingGrid leaves, even for a table without fields.
  grid_db->SetRowCount(2);
  grid_db->SetFixedRows(1);
  grid_db->SetFixedCols(0);
  grid_db->SetColWidths(0, 140);
  grid_db->SetColWidths(1, 160);
  bGo = Button(QStringLiteral("Export"), "bGo", step2);
  bGo->setEnabled(false);
  lDbResult = new QLabel(step2);
  lDbResult->setObjectName(QStringLiteral("lDbResult"));
  auto* s2 = new QVBoxLayout(step2);
  s2->addWidget(grid_db, 1);
  s2->addWidget(bGo, 0, Qt::AlignLeft);
  s2->addWidget(lDbResult);

  auto* browsing = new QGroupBox(QStringLiteral("Table browsing"), page);
  dbGrid = new QTableView(browsing);
  dbGrid->setObjectName(QStringLiteral("dbGrid"));
  // Bound to dataSource_ and not to a table, so treeChange changes what is browsed by setting the
  // data source alone.
  dataSetModel_ = new velm::DataSetModel(dataSource_, this);
  dbGrid->setModel(dataSetModel_);
  auto* navigator = new QToolBar(browsing);
  navigator->setObjectName(QStringLiteral("navigator"));
  // Adds one navigator button. The data set is looked up at each click, so the buttons follow a
  // change of target and do nothing without an open table. Errors are caught here because an
  // exception must not leave a slot; f is captured by copy since it is called long after this call
  // has returned.
  auto step = [this, navigator](const QString& caption, std::function<void(TDataSet&)> f) {
    QAction* a = navigator->addAction(caption);
    connect(a, &QAction::triggered, this, [this, f] {
      TDataSet* ds = dataSource_->DataSet();
      if (!ds || !ds->Active()) return;
      try {
        f(*ds);
      } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
      }
    });
  };
  step(QStringLiteral("|<"), [](TDataSet& d) { d.First(); });
  step(QStringLiteral("<<"), [](TDataSet& d) { d.MoveBy(-10); });
  step(QStringLiteral("<"), [](TDataSet& d) { d.Prior(); });
  step(QStringLiteral(">"), [](TDataSet& d) { d.Next(); });
  step(QStringLiteral(">>"), [](TDataSet& d) { d.MoveBy(10); });
  step(QStringLiteral(">|"), [](TDataSet& d) { d.Last(); });
  step(QStringLiteral("+"), [](TDataSet& d) { d.Insert(); });
  step(QStringLiteral("-"), [](TDataSet& d) { d.Delete(); });
  step(QStringLiteral("Edit"), [](TDataSet& d) { d.Edit(); });
  step(QStringLiteral("Post"), [](TDataSet& d) { d.Post(); });
  step(QStringLiteral("Cancel"), [](TDataSet& d) { d.Cancel(); });
  step(QStringLiteral("Refresh"), [](TDataSet& d) { d.Refresh(); });
  auto* bl = new QVBoxLayout(browsing);
  bl->addWidget(navigator);
  bl->addWidget(dbGrid, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(step1, 1);
  top->addWidget(step2, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top, 1);
  layout->addWidget(browsing, 1);

  connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // treeChange shows or hides the two actions for the current node; with both hidden the menu
    // would be empty.
    if (miTreeLocalAdd->isVisible() || miTreeLocalDel->isVisible()) pmTree->popup(tree->viewport()->mapToGlobal(at));
  });
  connect(tree, &QTreeWidget::currentItemChanged, this, [this] { treeChange(); });
  connect(tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { treeExpanding(item); });
  connect(miTreeLocalAdd, &QAction::triggered, this, [this] { miTreeLocalAddClick(); });
  connect(miTreeLocalDel, &QAction::triggered, this, [this] { miTreeLocalDelClick(); });
  connect(bGo, &QPushButton::clicked, this, [this] { bGoClick(); });
  return page;
}

int TfrmExportGrid::NodeKind(const QTreeWidgetItem* item) { return item ? item->data(0, kKindRole).toInt() : 0; }
int TfrmExportGrid::NodeImage(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : 0; }

QTreeWidgetItem* TfrmExportGrid::AddNode(QTreeWidgetItem* parent, const QString& text, int kind, int image) {
  auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree, {text});
  if (kind) item->setData(0, kKindRole, kind);
  if (image) item->setData(0, kImageRole, image);
  // The image number is the index, so entry 0 only fills the place: 1 is a data source, 2 a table
  // and 3 a root.
  const QStyle::StandardPixmap icons[] = {QStyle::SP_FileIcon, QStyle::SP_DriveNetIcon, QStyle::SP_FileIcon,
                                          QStyle::SP_DirIcon};
  if (image >= 1 && image <= 3) item->setIcon(0, style()->standardIcon(icons[image]));
  return item;
}

void TfrmExportGrid::nbPageChanged(int page) {
  bBack->setVisible(page == 1 || page == 2);
  if (page != 2) return;
  grid_db->SetCells(0, 0, QStringLiteral("Field Name"));
  grid_db->SetCells(1, 0, QStringLiteral("Grid column"));
  tree->clear();
  // Must hold the registered tables of all three file kinds, because adding or deleting one
  // rewrites its kind's key from this list. An entry missing here would vanish from the registry
  // at that write.
  LocalTables.clear();
  TRegistry registry;
  const std::pair<int, const char*> roots[] = {{etkAdvantage, "Advantage"}, {etkDBase, "DBase"}, {etkParadox, "Paradox"}};
  for (const auto& [kind, caption] : roots) {
    QTreeWidgetItem* root = AddNode(nullptr, QLatin1String(caption), kind, 3);
    for (const QString& path : ReadRegisteredTables(registry, kind)) {
      LocalTables.append({path, kind});
      AddNode(root, path, kind, 2);
    }
  }
  QTreeWidgetItem* odbc = AddNode(nullptr, QStringLiteral("ODBC/BDE"), etkAlias, 3);
  AddNode(odbc, QString(), 0, 0);  // so that the root can be opened
  bGo->setEnabled(false);
}

// Fills the ODBC branch only when it is opened: the root gets the data source names, a data source
// its table names. The file kinds are filled in nbPageChanged and leave at the first check.
void TfrmExportGrid::treeExpanding(QTreeWidgetItem* item) {
  if (NodeKind(item) != etkAlias) return;
  const bool root = !item->parent();
  if (!root && NodeImage(item) != 1) return;
  // Removes the empty placeholder or the list of an earlier opening, so opening a node again asks
  // for the names anew.
  qDeleteAll(item->takeChildren());
  try {
    if (root) {
      // The inner call makes the data source node and the outer one hangs an empty child under it,
      // without which the node could not be opened.
      for (const QString& name : targets_->Session().DataSourceNames())
        if (!name.isEmpty()) AddNode(AddNode(item, name, etkAlias, 1), QString(), etkAlias, 2);
    } else {
      targets_->Session().Connect(item->text(0));
      for (const QString& table : targets_->Session().TableNames()) AddNode(item, table, etkAlias, 2);
    }
  } catch (const std::exception&) {
    // The list ends where it failed.
  }
}

void TfrmExportGrid::treeChange() {
  QTreeWidgetItem* node = tree->currentItem();
  const bool hasKind = NodeKind(node) != 0;
  // Roots offer "New" and nodes below them "Delete". A missing node has kind 0, which hides both.
  miTreeLocalAdd->setVisible(hasKind && node && !node->parent());
  miTreeLocalDel->setVisible(hasKind && node && node->parent());
  bGo->setEnabled(false);
  lDbResult->clear();
  // Only nodes with image 2 stand for tables, and the empty text rules out the placeholder under a
  // data source. From here on Export stays disabled unless the table opens.
  if (!node || NodeImage(node) != 2 || node->text(0).isEmpty()) return;
  try {
    TDataSet* table = nullptr;
    if (NodeKind(node) == etkAlias)
      table = targets_->OpenDataSourceTable(node->parent()->text(0), node->text(0));
    else
      table = targets_->OpenFile(NodeKind(node), node->text(0));
    dataSource_->SetDataSet(table);
  } catch (const std::exception& e) {
    // The attempt closed the former table before it failed, so the browsing grid must not go on
    // showing it.
    dataSource_->SetDataSet(nullptr);
    ShowError(QString::fromUtf8(e.what()));
    return;
  }
  FillMappingGrid();
  bGo->setEnabled(true);
}

void TfrmExportGrid::FillMappingGrid() {
  // Shrinking to one blank row first removes the fields of the former table, also when none is
  // open now.
  grid_db->SetRowCount(2);
  grid_db->SetCells(0, 1, QString());
  grid_db->SetCells(1, 1, QString());
  TDataSet* table = targets_->Current();
  if (!table) return;
  // The cells are given the address of this list, so it has to outlive the call. Its texts are a
  // snapshot: a caption changed later appears only after the next fill.
  static QStringList items;
  items = MappingItems(*model_);
  const QStringList names = table->FieldNames();
  // Five fields make six rows with the headings; no fields still leave two.
  grid_db->SetRowCount(std::max(2, int(names.size()) + 1));
  for (int k = 0; k < names.size(); ++k) {
    grid_db->SetCells(0, k + 1, names[k]);
    // Every field starts without a column, and an empty cell is left out of the export.
    grid_db->SetCells(1, k + 1, QString());
    grid_db->SetCellType(1, k + 1, TqenCellData(esPickList, &items));
  }
}

void TfrmExportGrid::miTreeLocalAddClick() {
  QTreeWidgetItem* root = tree->currentItem();
  if (!root || root->parent()) return;
  const int kind = NodeKind(root);
  const QString extension = KindExtension(kind);
  // The ODBC root has a kind but no file extension, so nothing can be added there.
  if (extension.isEmpty()) return;
  const QString path =
      AskOpenFile(QStringLiteral("table (*.%1)|*.%1|All files|*.*").arg(extension));
  if (path.isEmpty()) return;
  // Added before the write below, which builds the kind's key from this list.
  LocalTables.append({path, kind});
  QTreeWidgetItem* node = AddNode(root, path, kind, 2);
  root->setExpanded(true);
  TRegistry registry;
  WriteRegisteredTables(registry, kind, LocalTables);
  // Comes last because it runs treeChange, which opens the new table at once.
  tree->setCurrentItem(node);
}

void TfrmExportGrid::miTreeLocalDelClick() {
  QTreeWidgetItem* node = tree->currentItem();
  if (!node || !node->parent()) return;
  const int kind = NodeKind(node);
  // Tables of a data source have no kind name and were never registered, so there is nothing to
  // delete.
  if (KindName(kind).isEmpty()) return;
  for (int i = 0; i < LocalTables.size(); ++i)
    if (LocalTables[i].path.compare(node->text(0), Qt::CaseInsensitive) == 0) {
      LocalTables.removeAt(i);
      break;
    }
  // The selected table is usually the open one; the data source lets go of it before the targets
  // close it.
  if (targets_->Current()) {
    dataSource_->SetDataSet(nullptr);
    targets_->CloseAll();
  }
  // Removing the current item can make the tree choose another one, so treeChange may run within
  // this line and open that table. The kind was read earlier, as the node is gone afterwards.
  delete node;
  TRegistry registry;
  WriteRegisteredTables(registry, kind, LocalTables);
}

void TfrmExportGrid::bGoClick() {
  TDataSet* table = targets_->Current();
  if (!table) return;
  // Disabled for the whole run, so the export cannot be started again from within itself.
  bGo->setEnabled(false);
  QList<FieldMapping> mapping;
  for (int i = 1; i < grid_db->RowCount(); ++i) {
    // "1: URL" gives 1 and an empty cell gives -1, so fields without a column never reach the
    // mapping. The same grid column may serve several fields.
    const int column = MappedColumn(grid_db->Cells(1, i));
    if (column >= 0 && !grid_db->Cells(0, i).isEmpty()) mapping.append({grid_db->Cells(0, i), column});
  }
  ExportCounts counts;
  try {
    // Between rows the window can repaint and timers run, but clicks and keys wait until the
    // export is over, so the user cannot change the grid or the target halfway.
    counts = ExportIntoTable(*table, *model_, mapping,
                             [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // Within the try, so a failure to write out the file is reported as a failed export even when
    // every row was accepted.
    targets_->Finish();
  } catch (const std::exception& e) {
    counts.error = QString::fromUtf8(e.what());
  }
  bGo->setEnabled(targets_->Current() != nullptr);
  lDbResult->setText(mapping.isEmpty() ? QStringLiteral("No field is mapped to a grid column: nothing was written.")
                                       : ExportCountsText(counts));
  // Without a mapping there is neither a beep nor an error box, only the text in the label.
  if (counts.ok() && !mapping.isEmpty())
    Beep();
  else if (!counts.ok())
    ShowError(counts.error);
}

void TfrmExportGrid::CloseTargets() {
  // The order matters: CloseAll destroys the table object that the data source points at.
  dataSource_->SetDataSet(nullptr);
  targets_->CloseAll();
  bGo->setEnabled(false);
}

}  // namespace velm::research
