/*
 * Runs the dialog that edits a user's keyword trees: a grid of trees, the chosen tree's keywords,
 * and load and save through the exchange file. The data module's tables hold the data and the tree
 * widget is a drawing of them: an edit, drop or key writes to the keyword table, and RebuildTree
 * draws everything anew. building_ tells signal handlers that a change comes from code, and
 * expanded_ keeps open branches by DBID across redraws. Writes go to the table's current row, so a
 * handler given a tree item first moves the table to it.
 */
#include "research/Ksightkeywordsfrm.h"
#include "components/WindowPlacement.h"

#include "components/DBNavigator.h"
#include "platform/ads/AdsTable.h"
#include "platform/ads/DataSetModel.h"
#include "platform/core/ProgramFolder.h"
#include "research/KsightKeywordsFile.h"
#include "research/KsightKeywordsStore.h"
#include "shell/Mainfrm.h"
#include "shell/Statusfrm.h"
#include "store/Kestdm.h"
#include "store/SettingsWindow.h"
#include "store/Xmlu.h"

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <map>

namespace velm::research {

namespace {

constexpr int kHelpContext = 216;
constexpr int kDbidRole = Qt::UserRole + 1;
// Put into the box as real text, not as a placeholder, so eventFilter has to compare with it and
// clear it.
const char* const kLocateHint = "Type search term here";

// The tree list: its keys reach the form first (without being consumed), and a
// drop moves (or, with Ctrl, copies) the dragged keyword below its target.
class KeywordTree : public QTreeWidget {
 public:
  std::function<bool(QKeyEvent*)> KeyDown;  // true: the form acted on the key
  std::function<void(int dbid, int parent, bool copy)> Dropped;
  using QTreeWidget::QTreeWidget;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The view would take Ctrl+Ins as copy and Alt+letters as a search.
    if (KeyDown && KeyDown(e)) return;
    QTreeWidget::keyPressEvent(e);
  }
  // Works out the new parent from where the drop lands: on a keyword means below it, between
  // keywords means beside the one pointed at, so that one's parent, and on the empty area means 0,
  // the top level. The base class is not called, so the widget does not rearrange its own items.
  void dropEvent(QDropEvent* e) override {
    QTreeWidgetItem* dragged = currentItem();
    const int dbid = TfrmKSightKeywords::DbidOf(dragged);
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    int parent = 0;
    if (target) {
      parent = dropIndicatorPosition() == OnItem ? TfrmKSightKeywords::DbidOf(target)
                                                 : TfrmKSightKeywords::DbidOf(target->parent());
    }
    // After a drag that ends as a move, the view removes the dragged items itself; the ignore
    // action prevents that, also when the drop is refused below.
    e->setDropAction(Qt::IgnoreAction);
    e->accept();  // the table moves the row; the tree is drawn again from it
    // Never below itself.
    for (QTreeWidgetItem* up = target; up; up = up->parent())
      if (up == dragged && dropIndicatorPosition() == OnItem) return;
    // A drop beside a keyword inside the dragged branch would also put the branch under itself, so
    // the target's ancestors are checked whatever the drop position.
    for (QTreeWidgetItem* up = target ? target->parent() : nullptr; up; up = up->parent())
      if (up == dragged) return;
    if (dbid > 0 && Dropped) Dropped(dbid, parent, e->modifiers().testFlag(Qt::ControlModifier));
  }
};

// Two 12 by 12 pictures: a keyword (or alias) and a group.
QIcon NodePicture(bool group) {
  QPixmap p(12, 12);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  if (group) {
    g.setPen(QColor(150, 110, 20));
    g.setBrush(QColor(240, 200, 90));
    g.drawRect(1, 3, 10, 7);
    g.drawRect(1, 2, 4, 2);
  } else {
    g.setPen(QColor(30, 90, 30));
    g.setBrush(QColor(110, 190, 110));
    g.drawEllipse(2, 2, 8, 8);
  }
  return QIcon(p);
}

// The grid of trees shows its one column as "Label".
class LabelProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return QStringLiteral("Label");
    return QSortFilterProxyModel::headerData(section, orientation, role);
  }
};

QToolButton* ToolButton(const QString& text, const QString& hint, const char* name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(hint);
  b->setObjectName(QLatin1String(name));
  return b;
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  // Push buttons in a dialog are auto-default, so Enter in the search box would otherwise press
  // one of them.
  b->setAutoDefault(false);
  return b;
}

struct Row {
  int dbid = 0;
  int parent = 0;
  QString text;
  bool group = false, alias = false, caseSensitive = false;
  int proximity = 0;
  // Rank within a level; RebuildTree puts the higher number first. The alias flag wins, so a row
  // that is both alias and group ranks 2 and stands among the aliases.
  int Sorting() const { return alias ? 2 : group ? 0 : 1; }
};

}  // namespace

TfrmKSightKeywords::TfrmKSightKeywords(TdmKestrova& dm, QWidget* owner) : QDialog(owner), dm_(dm) {
  setObjectName(QStringLiteral("frmKSightKeywords"));
  setWindowTitle(QStringLiteral("Keensight trees"));
  DefaultTreeFile = velm::ExecutableFolder() + QStringLiteral("/default_ks_tree.xml");
  dsTrees_ = std::make_unique<TDataSource>(dm_.tblKSTreeKeywords);
  dsKeywords_ = std::make_unique<TDataSource>(dm_.tblKSKeywords);

  auto* top = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  top->addWidget(split, 1);

  // Left: the trees.
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  navTrees = new velm::TDBNavigator(left);
  navTrees->setObjectName(QStringLiteral("wwDBNavigator1"));
  navTrees->SetDataSource(dsTrees_.get());
  for (auto b : {velm::TDBNavigator::nbFirst, velm::TDBNavigator::nbPriorPage, velm::TDBNavigator::nbPrior,
                 velm::TDBNavigator::nbNext, velm::TDBNavigator::nbNextPage, velm::TDBNavigator::nbLast,
                 velm::TDBNavigator::nbSetBookmark, velm::TDBNavigator::nbGotoBookmark})
    navTrees->ButtonOf(b)->hide();
  leftLayout->addWidget(navTrees);
  gridTrees = new QTableView(left);
  gridTrees->setObjectName(QStringLiteral("gridTrees"));
  treesModel_ = new velm::DataSetModel(dsTrees_.get(), this);
  treesSorted_ = new LabelProxy(this);
  treesSorted_->setSourceModel(treesModel_);
  treesSorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
  gridTrees->setModel(treesSorted_);
  gridTrees->setSortingEnabled(true);
  gridTrees->setSelectionBehavior(QAbstractItemView::SelectRows);
  gridTrees->setSelectionMode(QAbstractItemView::SingleSelection);
  gridTrees->verticalHeader()->hide();
  gridTrees->horizontalHeader()->setStretchLastSection(true);
  // The columns come from the table's fields, so the one to show is found by name, and again after
  // each model reset.
  const auto labelOnly = [this] {
    for (int c = 0; c < treesModel_->columnCount(); ++c) {
      TField* f = treesModel_->FieldAt(c);
      const bool label = f && f->FieldName().compare(QLatin1String("LABEL"), Qt::CaseInsensitive) == 0;
      gridTrees->setColumnHidden(c, !label);
    }
  };
  connect(treesModel_, &QAbstractItemModel::modelReset, this, labelOnly);
  labelOnly();
  leftLayout->addWidget(gridTrees, 1);
  auto* treeButtons = new QHBoxLayout;
  bLoadTree = Button(QStringLiteral("Load"), "bLoadTree", left);
  bSaveTree = Button(QStringLiteral("Save"), "bSaveTree", left);
  treeButtons->addWidget(bLoadTree);
  treeButtons->addWidget(bSaveTree);
  leftLayout->addLayout(treeButtons);
  bLoadDefaultDB = Button(QStringLiteral("Load default database"), "bLoadDefaultDB", left);
  leftLayout->addWidget(bLoadDefaultDB);

  // Right: the keywords of the chosen tree.
  auto* right = new QWidget(split);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  bAddItem = ToolButton(QStringLiteral("+"), QStringLiteral("Add new item (CTRL+INS)"), "bAddItem", right);
  bAddChild = ToolButton(QStringLiteral("+>"), QStringLiteral("Add child to current item (CTRL+SHIFT+INS)"),
                         "bAddChild", right);
  bar->addWidget(bAddItem);
  bar->addWidget(bAddChild);
  navKeywords = new velm::TDBNavigator(right);
  navKeywords->setObjectName(QStringLiteral("wwDBNavigator3"));
  navKeywords->SetDataSource(dsKeywords_.get());
  // Insert is hidden here because a new keyword needs its parent set first, which AddKeyword does.
  for (auto b : {velm::TDBNavigator::nbFirst, velm::TDBNavigator::nbPriorPage, velm::TDBNavigator::nbPrior,
                 velm::TDBNavigator::nbNext, velm::TDBNavigator::nbNextPage, velm::TDBNavigator::nbLast,
                 velm::TDBNavigator::nbInsert})
    navKeywords->ButtonOf(b)->hide();
  bar->addWidget(navKeywords);
  bExpandAll = ToolButton(QStringLiteral("Expand all"), QStringLiteral("Expand all"), "bExpandAll", right);
  bCollapseAll = ToolButton(QStringLiteral("Collapse all"), QStringLiteral("Collapse all"), "bCollapseAll", right);
  bar->addWidget(bExpandAll);
  bar->addWidget(bCollapseAll);
  bar->addStretch(1);
  rightLayout->addLayout(bar);
  eKeywordsLocate = new QLineEdit(QLatin1String(kLocateHint), right);
  eKeywordsLocate->setObjectName(QStringLiteral("eKeywordsLocate"));
  eKeywordsLocate->installEventFilter(this);
  rightLayout->addWidget(eKeywordsLocate);
  // Held as a KeywordTree too, because KeyDown and Dropped are set on it further down; the rest of
  // the form works through dbtreeKeywords.
  auto* tree = new KeywordTree(right);
  dbtreeKeywords = tree;
  dbtreeKeywords->setObjectName(QStringLiteral("dbtreeKeywords"));
  dbtreeKeywords->setColumnCount(kColumns);
  dbtreeKeywords->setHeaderLabels({QStringLiteral("Keyword"), QStringLiteral("Group"), QStringLiteral("Alias"),
                                   QStringLiteral("Case sens."), QStringLiteral("Proximity")});
  dbtreeKeywords->header()->setStretchLastSection(false);
  dbtreeKeywords->header()->setSectionResizeMode(colKeyword, QHeaderView::Stretch);
  for (int c = colGroup; c < kColumns; ++c) dbtreeKeywords->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  dbtreeKeywords->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::SelectedClicked);
  dbtreeKeywords->setDragDropMode(QAbstractItemView::DragDrop);
  dbtreeKeywords->setDefaultDropAction(Qt::MoveAction);
  dbtreeKeywords->setDragEnabled(true);
  dbtreeKeywords->setAcceptDrops(true);
  dbtreeKeywords->setDropIndicatorShown(true);
  // Green tree lines where no expand arrow is drawn.
  dbtreeKeywords->setStyleSheet(
      QStringLiteral("QTreeView::branch:has-siblings:!adjoins-item { border-left: 1px dotted green; }"));
  dbtreeKeywords->setContextMenuPolicy(Qt::CustomContextMenu);
  rightLayout->addWidget(dbtreeKeywords, 1);
  pmTree = new QMenu(this);
  miLoadBranch = pmTree->addAction(QStringLiteral("Load branch"));
  miSaveBranch = pmTree->addAction(QStringLiteral("Save branch"));
  split->setStretchFactor(1, 1);
  split->setSizes({200, 440});

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bClose = Button(QStringLiteral("Close"), "bClose", this);
  bottom->addWidget(bClose);
  top->addLayout(bottom);

  connect(bLoadTree, &QPushButton::clicked, this, [this] { bLoadTreeClick(LoadMode::Tree); });
  connect(bSaveTree, &QPushButton::clicked, this, [this] { bSaveTreeClick(false); });
  connect(bLoadDefaultDB, &QPushButton::clicked, this, [this] { bLoadDefaultDBClick(); });
  connect(miLoadBranch, &QAction::triggered, this, [this] { bLoadTreeClick(LoadMode::Branch); });
  connect(miSaveBranch, &QAction::triggered, this, [this] { bSaveTreeClick(true); });
  connect(bAddItem, &QToolButton::clicked, this, [this] { AddKeyword(false); });
  connect(bAddChild, &QToolButton::clicked, this, [this] { AddKeyword(true); });
  connect(bExpandAll, &QToolButton::clicked, this, [this] { ExpandAll(); });
  connect(bCollapseAll, &QToolButton::clicked, this, [this] { CollapseAll(); });
  connect(bClose, &QPushButton::clicked, this, [this] { accept(); });
  connect(dbtreeKeywords, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmTree->popup(dbtreeKeywords->viewport()->mapToGlobal(at)); });
  // textEdited fires for the user's typing only, so clearing the hint in code does not start a
  // search.
  connect(eKeywordsLocate, &QLineEdit::textEdited, this, [this](const QString& t) { eKeywordsLocateChange(t); });
  tree->KeyDown = [this](QKeyEvent* e) { return TreeKeyDown(e); };
  tree->Dropped = [this](int dbid, int parent, bool copy) {
    if (!copy) return TreeMoved(dbid, parent);
    // A copy: the branch read out and added below the target.
    try {
      // Read gives the branch root and its children apart; they are joined into one item so that
      // Import adds the root as well, one level more than its children. If the target already has
      // a keyword with that text, the copy merges into it.
      KeywordTreeStore store(dm_);
      KeywordBranch branch = store.Read(CurrentTreeId(), dbid);
      if (!branch.root) return;
      KeywordItem root = *branch.root;
      root.children = std::move(branch.items);
      store.Import(CurrentTreeId(), parent, {root}, 1 + DepthOfKeywordItems(root.children));
      dm_.tblKSKeywords->Refresh();
      RebuildTree();
    } catch (const std::exception& e) {
      Report(QString::fromUtf8(e.what()));
    }
  };
  connect(dbtreeKeywords, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { TreeItemChanged(item, column); });
  connect(dbtreeKeywords, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { TreeCurrentChanged(item); });
  connect(dbtreeKeywords, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
    // Branches opened by a redraw or by the search are not remembered; building_ is set during
    // both.
    if (!building_) expanded_.insert(DbidOf(i));
  });
  connect(dbtreeKeywords, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
    if (!building_) expanded_.remove(DbidOf(i));
  });
  connect(gridTrees->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
    if (building_ || !i.isValid()) return;
    // The grid may be sorted, so the row is mapped back to the model, whose rows follow the table:
    // model row 0 is record 1.
    const int row = treesSorted_->mapToSource(i).row();
    TAdsTable* t = dm_.tblKSTreeKeywords;
    // When the table is already on that record, an edit in progress there is left alone.
    if (!t->Active() || row >= t->RecordCount() || t->RecNo() == row + 1) return;
    try {
      t->CheckBrowseMode();
      t->SetRecNo(row + 1);
    } catch (const std::exception& e) {
      Report(QString::fromUtf8(e.what()));
    }
  });
  // The grid shows the current tree.
  for (auto signal : {&TDataSource::DataSetChanged, &TDataSource::StateChanged})
    connect(dsTrees_.get(), signal, this, [this] { SelectCurrentTree(); });
  connect(dsTrees_.get(), &TDataSource::Scrolled, this, [this] { SelectCurrentTree(); });
  // The keyword table is re-read when another tree becomes current, and
  // changes by the navigator: draw the tree again once the change is done.
  for (auto signal : {&TDataSource::DataSetChanged, &TDataSource::StateChanged})
    connect(dsKeywords_.get(), signal, this, [this] { ScheduleRebuild(); });
  connect(dsKeywords_.get(), &TDataSource::RecordChanged, this, [this] { ScheduleRebuild(); });

  resize(720, 520);
  velm::CentreOver(this, owner);
  SelectCurrentTree();
  RebuildTree();
}

// Selects the grid row of the tree table's current record, the reverse of the grid's own row
// handler. While a row is being inserted or edited it does nothing; the change of state on leaving
// the edit calls it again.
void TfrmKSightKeywords::SelectCurrentTree() {
  TAdsTable* t = dm_.tblKSTreeKeywords;
  if (building_ || !t->Active() || t->IsEmpty() || t->State() != dsBrowse) return;
  int column = 0;
  for (int c = 0; c < treesModel_->columnCount(); ++c)
    if (!gridTrees->isColumnHidden(c)) column = c;
  const QModelIndex at = treesSorted_->mapFromSource(treesModel_->index(t->RecNo() - 1, column));
  if (!at.isValid() || gridTrees->currentIndex() == at) return;
  // Keeps the grid's row handler from moving the table in answer.
  building_ = true;
  gridTrees->setCurrentIndex(at);
  building_ = false;
}

// The data sources are members and go before the child widgets, while the model still points at
// dsTrees_. The grid lets go of its model first, so it cannot ask for data in between.
TfrmKSightKeywords::~TfrmKSightKeywords() { gridTrees->setModel(nullptr); }

// Returns 0 for no item, which callers take as the top level or as no keyword.
int TfrmKSightKeywords::DbidOf(const QTreeWidgetItem* item) {
  return item ? item->data(colKeyword, kDbidRole).toInt() : 0;
}

QTreeWidgetItem* TfrmKSightKeywords::ItemOf(int dbid) const {
  if (dbid <= 0) return nullptr;
  for (QTreeWidgetItemIterator it(dbtreeKeywords); *it; ++it)
    if (DbidOf(*it) == dbid) return *it;
  return nullptr;
}

int TfrmKSightKeywords::CurrentTreeId() const {
  TAdsTable* t = dm_.tblKSTreeKeywords;
  if (!t->Active() || t->IsEmpty() || t->State() == dsInsert) return 0;
  return t->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

int TfrmKSightKeywords::CurrentKeywordId() const {
  TAdsTable* t = dm_.tblKSKeywords;
  if (!t->Active() || t->IsEmpty() || t->State() == dsInsert) return 0;
  return t->FieldByName(QStringLiteral("DBID"))->AsInteger();
}

void TfrmKSightKeywords::Report(const QString& text) { dm_.UseDialogs().ShowMessage(this, text); }

// Joins a burst of table signals into one redraw: later calls return while one is pending, and the
// zero timer runs it when control is back in the event loop. If RebuildTree has been called
// directly in the meantime, the timer finds the flag cleared and does nothing.
void TfrmKSightKeywords::ScheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) RebuildTree();
  });
}

void TfrmKSightKeywords::RebuildTree() {
  // Cleared first, so a timer already queued finds nothing left to do.
  rebuildPending_ = false;
  TAdsTable* t = dm_.tblKSKeywords;
  if (t->State() != dsBrowse && t->Active()) return;  // drawn again after the post
  building_ = true;
  // Filling an item sets texts and check states, and each of them would otherwise raise
  // itemChanged, the signal that writes user edits to the table.
  QSignalBlocker block(dbtreeKeywords);
  const int current = CurrentKeywordId();
  dbtreeKeywords->clear();
  // Rows grouped by their parent's DBID, so the recursion below finds the children of a row
  // directly and a child may come before its parent in the table.
  std::map<int, std::vector<Row>> children;
  if (t->Active()) {
    const int fDbid = t->FieldByName(QStringLiteral("DBID"))->Index();
    const int fParent = t->FieldByName(QStringLiteral("PARENT_ID"))->Index();
    const int fText = t->FieldByName(QStringLiteral("TEXT"))->Index();
    const int fGroup = t->FieldByName(QStringLiteral("CATONLY"))->Index();
    const int fAlias = t->FieldByName(QStringLiteral("IS_ALIAS"))->Index();
    const int fCase = t->FieldByName(QStringLiteral("CASE_SENSITIVE"))->Index();
    const int fProximity = t->FieldByName(QStringLiteral("PROXIMITY"))->Index();
    for (int r = 0, n = t->RecordCount(); r < n; ++r) {
      Row row;
      row.dbid = t->RowValue(r, fDbid).toInt();
      row.parent = t->RowValue(r, fParent).toInt();
      row.text = t->RowValue(r, fText).toString();
      row.group = t->RowValue(r, fGroup).toBool();
      row.alias = t->RowValue(r, fAlias).toBool();
      row.caseSensitive = t->RowValue(r, fCase).toBool();
      row.proximity = t->RowValue(r, fProximity).toInt();
      children[row.parent].push_back(std::move(row));
    }
  }
  // Each level: aliases, then keywords, then groups; alphabetically within.
  for (auto& [parent, rows] : children)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
      if (a.Sorting() != b.Sorting()) return a.Sorting() > b.Sorting();
      // Texts that differ only in letter case compare equal here and keep the table's order, as
      // the sort is stable.
      return a.text.compare(b.text, Qt::CaseInsensitive) < 0;
    });
  static const QIcon keyword = NodePicture(false), group = NodePicture(true);
  QSet<int> placed;
  // Adds the children of one parent and then theirs, down to kMaxKeywordDepth levels. It starts
  // from parent 0, so a row whose chain of parents does not lead to 0 is not drawn.
  std::function<void(int, QTreeWidgetItem*, int)> add = [&](int parent, QTreeWidgetItem* under, int level) {
    auto it = children.find(parent);
    if (it == children.end() || level > kMaxKeywordDepth) return;
    for (const Row& row : it->second) {
      // A DBID is drawn at most once, even if rows repeat it or lead back to one already placed.
      if (placed.contains(row.dbid)) continue;
      placed.insert(row.dbid);
      auto* item = under ? new QTreeWidgetItem(under) : new QTreeWidgetItem(dbtreeKeywords);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable |
                     Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
      item->setData(colKeyword, kDbidRole, row.dbid);
      item->setText(colKeyword, row.text);
      item->setIcon(colKeyword, row.group ? group : keyword);
      item->setCheckState(colGroup, row.group ? Qt::Checked : Qt::Unchecked);
      item->setCheckState(colAlias, row.alias ? Qt::Checked : Qt::Unchecked);
      item->setCheckState(colCase, row.caseSensitive ? Qt::Checked : Qt::Unchecked);
      item->setText(colProximity, QString::number(row.proximity));
      if (row.alias) item->setForeground(colKeyword, QColor(Qt::blue));
      add(row.dbid, item, level + 1);
      if (expanded_.contains(row.dbid)) item->setExpanded(true);
    }
  };
  add(0, nullptr, 1);
  // Selects the table's current keyword again and opens its ancestors so that it shows; these
  // openings do not enter expanded_.
  if (QTreeWidgetItem* item = ItemOf(current)) {
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    dbtreeKeywords->setCurrentItem(item);
    dbtreeKeywords->scrollToItem(item);
  }
  building_ = false;
}

// The tree starts closed at each showing. CollapseAll also forgets expanded_, so the next redraw
// reopens only the way to the current keyword.
void TfrmKSightKeywords::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  CollapseAll();  // FormShow
}

// Accept and reject both end here, so whichever way the dialog closes, pending edits are settled
// first. If that throws, the message is shown and the dialog stays open.
void TfrmKSightKeywords::done(int result) {
  try {
    for (TAdsTable* t : {dm_.tblKSTreeKeywords, dm_.tblKSKeywords})
      if (t->Active()) t->CheckBrowseMode();
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
    return;
  }
  QDialog::done(result);
}

void TfrmKSightKeywords::ExpandAll() {
  dbtreeKeywords->expandAll();
  // expanded_ is refilled from the tree here instead of relying on itemExpanded. Childless
  // keywords are entered too, so a child they get later shows at once.
  expanded_.clear();
  for (QTreeWidgetItemIterator it(dbtreeKeywords); *it; ++it) expanded_.insert(DbidOf(*it));
}

void TfrmKSightKeywords::CollapseAll() {
  dbtreeKeywords->collapseAll();
  expanded_.clear();
}

// Moves the keyword table to the row with this DBID and first ends any edit on the row being left;
// an edit on that same row is not touched. Whether the row was found is not returned, so the
// methods that write compare CurrentKeywordId afterwards.
void TfrmKSightKeywords::LocateKeyword(int dbid) {
  TAdsTable* t = dm_.tblKSKeywords;
  if (dbid <= 0 || !t->Active()) return;
  if (CurrentKeywordId() == dbid) return;
  t->CheckBrowseMode();
  t->Locate(QStringLiteral("DBID"), dbid);
}

void TfrmKSightKeywords::TreeCurrentChanged(QTreeWidgetItem* item) {
  if (building_ || !item) return;
  try {
    LocateKeyword(DbidOf(item));
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
  }
}

// Writes the one changed cell to the table as an edit and post of its own. The redraw is left to
// the timer because it deletes all items, among them the one this signal is about.
void TfrmKSightKeywords::TreeItemChanged(QTreeWidgetItem* item, int column) {
  if (building_ || !item) return;
  TAdsTable* t = dm_.tblKSKeywords;
  try {
    LocateKeyword(DbidOf(item));
    // If the row was not found, Edit would change some other keyword.
    if (CurrentKeywordId() != DbidOf(item)) return;
    t->Edit();
    switch (column) {
      case colKeyword:
        t->FieldByName(QStringLiteral("TEXT"))->SetAsString(item->text(colKeyword).left(kKeywordTextSize));
        break;
      case colGroup:
        t->FieldByName(QStringLiteral("CATONLY"))->SetAsBoolean(item->checkState(colGroup) == Qt::Checked);
        break;
      case colAlias:
        t->FieldByName(QStringLiteral("IS_ALIAS"))->SetAsBoolean(item->checkState(colAlias) == Qt::Checked);
        break;
      case colCase:
        t->FieldByName(QStringLiteral("CASE_SENSITIVE"))->SetAsBoolean(item->checkState(colCase) == Qt::Checked);
        break;
      case colProximity:
        // Text that is not a whole number is stored as 0.
        t->FieldByName(QStringLiteral("PROXIMITY"))->SetAsInteger(item->text(colProximity).trimmed().toInt());
        break;
      default:
        break;
    }
    t->Post();
  } catch (const std::exception& e) {
    // Back to browse state before the redraw, since RebuildTree returns early while an edit is
    // open.
    if (t->State() != dsBrowse) t->Cancel();
    Report(QString::fromUtf8(e.what()));
  }
  ScheduleRebuild();  // not from inside the tree's own signal
}

// Moving a branch changes PARENT_ID of its top row only; the rows below refer to that row by DBID
// and come along. It relies on the drop handler having refused targets inside the branch.
void TfrmKSightKeywords::TreeMoved(int dbid, int newParent) {
  TAdsTable* t = dm_.tblKSKeywords;
  try {
    LocateKeyword(dbid);
    if (CurrentKeywordId() != dbid) return;
    KeywordTreeStore store(dm_);
    // The moved branch must still fit under its new parent.
    const int below = DepthOfKeywordItems(store.Read(CurrentTreeId(), dbid).items);
    // Level of the new parent, plus one for the moved keyword, plus the levels below it: under a
    // level 2 keyword, a branch with 3 levels below its root reaches 2 + 1 + 3 = 6. For the top
    // level LevelOf gives 0.
    if (store.LevelOf(CurrentTreeId(), newParent) + 1 + below > kMaxKeywordDepth) {
      Report(QLatin1String(kKeywordsTooDeep));
      return;
    }
    LocateKeyword(dbid);
    t->Edit();
    t->FieldByName(QStringLiteral("PARENT_ID"))->SetAsInteger(newParent);
    t->Post();
    if (newParent > 0) expanded_.insert(newParent);
  } catch (const std::exception& e) {
    if (t->State() != dsBrowse) t->Cancel();
    Report(QString::fromUtf8(e.what()));
  }
  RebuildTree();
}

// Returns true for the keys it acted on, which then do not reach the view. The flag keys work on
// the table's current row, which follows the tree's current item.
bool TfrmKSightKeywords::TreeKeyDown(QKeyEvent* e) {
  // Leaves out the keypad modifier, so Ctrl+Ins on the numeric keypad matches as well.
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const char* flag = nullptr;
  if (e->key() == Qt::Key_Insert && mods == Qt::ControlModifier) {
    AddKeyword(false);
    return true;
  }
  if (e->key() == Qt::Key_Insert && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
    AddKeyword(true);
    return true;
  }
  if (mods == Qt::AltModifier) {
    if (e->key() == Qt::Key_G) flag = "CATONLY";
    if (e->key() == Qt::Key_A) flag = "IS_ALIAS";
    if (e->key() == Qt::Key_C) flag = "CASE_SENSITIVE";
  }
  if (!flag) return false;
  ToggleFlag(flag);
  return true;
}

// Only TEXT is set on the new row; its parent is handed over in KeywordParentId, which has to be
// set before Append. A child asked for with no current keyword goes to the top level, since the id
// is then 0.
void TfrmKSightKeywords::AddKeyword(bool child) {
  TAdsTable* t = dm_.tblKSKeywords;
  if (!t->Active() || CurrentTreeId() <= 0) return;
  try {
    t->CheckBrowseMode();
    // Beside the current row: its parent, which the table's scroll keeps.
    dm_.KeywordParentId = child ? CurrentKeywordId() : (t->IsEmpty() ? 0 : t->FieldByName(QStringLiteral("PARENT_ID"))->AsInteger());
    if (child && dm_.KeywordParentId > 0) expanded_.insert(dm_.KeywordParentId);
    t->Append();
    t->FieldByName(QStringLiteral("TEXT"))->SetAsString(QStringLiteral("new keyword"));
    t->Post();
  } catch (const std::exception& e) {
    if (t->State() != dsBrowse) t->Cancel();
    Report(QString::fromUtf8(e.what()));
    return;
  }
  // Called directly and not by the timer: the new item is needed at once, and the call cancels a
  // redraw queued by the table's signals, which would remove the item while it is being edited.
  RebuildTree();
  if (QTreeWidgetItem* item = ItemOf(CurrentKeywordId())) {
    dbtreeKeywords->setCurrentItem(item);
    if (isVisible()) dbtreeKeywords->editItem(item, colKeyword);
  }
}

void TfrmKSightKeywords::ToggleFlag(const char* field) {
  TAdsTable* t = dm_.tblKSKeywords;
  if (!t->Active() || t->IsEmpty()) return;
  try {
    if (t->State() == dsBrowse) t->Edit();
    TField* f = t->FieldByName(QLatin1String(field));
    f->SetAsBoolean(!f->AsBoolean());
    t->Post();
  } catch (const std::exception& e) {
    if (t->State() != dsBrowse) t->Cancel();
    Report(QString::fromUtf8(e.what()));
  }
  RebuildTree();
}

void TfrmKSightKeywords::eKeywordsLocateChange(const QString& text) {
  const QString prefix = text.trimmed().toLower();
  TAdsTable* t = dm_.tblKSKeywords;
  if (prefix.isEmpty() || !t->Active()) return;
  // The first row in the order of the lower-cased text that begins with it.
  const int fText = t->FieldByName(QStringLiteral("TEXT"))->Index();
  const int fDbid = t->FieldByName(QStringLiteral("DBID"))->Index();
  QString best;
  int found = 0;
  for (int r = 0, n = t->RecordCount(); r < n; ++r) {
    const QString lower = t->RowValue(r, fText).toString().toLower();
    // For "ca" with the rows "Cat", "dog" and "car", the last one wins because "car" sorts before
    // "cat"; the order of the rows in the table does not matter.
    if (lower.startsWith(prefix) && (found == 0 || lower < best)) {
      best = lower;
      found = t->RowValue(r, fDbid).toInt();
    }
  }
  if (found <= 0) return;
  try {
    LocateKeyword(found);
  } catch (const std::exception& e) {
    Report(QString::fromUtf8(e.what()));
    return;
  }
  if (QTreeWidgetItem* item = ItemOf(found)) {
    // The table is already on the row, and the branches opened here should not enter expanded_, so
    // the tree's handlers are kept out.
    building_ = true;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
    dbtreeKeywords->setCurrentItem(item);
    dbtreeKeywords->scrollToItem(item);
    building_ = false;
  }
}

bool TfrmKSightKeywords::eventFilter(QObject* watched, QEvent* e) {
  if (watched == eKeywordsLocate) {
    if (e->type() == QEvent::FocusIn && !locateEntered_) {
      locateEntered_ = true;  // the hint goes at the first entry only
      if (eKeywordsLocate->text() == QLatin1String(kLocateHint)) eKeywordsLocate->clear();
    } else if (e->type() == QEvent::MouseButtonRelease && !eKeywordsLocate->hasSelectedText()) {
      // A plain click selects the whole text so that typing replaces it; a selection made by
      // dragging is kept.
      eKeywordsLocate->selectAll();
    } else if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
        QTreeWidgetItem* at = dbtreeKeywords->currentItem();
        // With no current item, either arrow goes to the first top-level keyword. Otherwise the
        // step is to the next visible row, and the keyboard focus stays in the search box.
        QTreeWidgetItem* next = !at ? dbtreeKeywords->topLevelItem(0)
                                : key->key() == Qt::Key_Down ? dbtreeKeywords->itemBelow(at)
                                                             : dbtreeKeywords->itemAbove(at);
        if (next) dbtreeKeywords->setCurrentItem(next);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TfrmKSightKeywords::ShowStatus(const QString& text) {
  // Made at the first use and kept for later ones.
  if (!frmStatus) frmStatus = new velm::shell::TfrmStatus(this);
  frmStatus->Status->setText(text);
  frmStatus->show();
  // Painted at once, because loading and saving run without returning to the event loop.
  frmStatus->repaint();
}

void TfrmKSightKeywords::HideStatus() {
  if (frmStatus) frmStatus->hide();
}

void TfrmKSightKeywords::bSaveTreeClick(bool branch) {
  const QString file = dm_.UseDialogs().SaveFileName(this);
  if (file.isEmpty()) return;
  const int tree = CurrentTreeId();
  ShowStatus(QStringLiteral("Keensight keywords:"));
  int saved = 0;
  try {
    dm_.tblKSKeywords->CheckBrowseMode();
    KeywordTreeStore store(dm_);
    store.Progress = [this](int n) {
      frmStatus->Status->setText(QStringLiteral("Keensight keywords: ") + QString::number(n));
      frmStatus->repaint();
    };
    // A parent of 0 reads the whole tree. The count leaves out the branch root, so saving a
    // keyword with 3 others below it reports 3 items.
    const KeywordBranch read = store.Read(tree, branch ? CurrentKeywordId() : 0);
    std::optional<QString> label;
    // A branch gets no label at all; a whole tree gets one even if there is no current tree, and
    // it is then empty.
    if (!branch) label = tree > 0 ? dm_.tblKSTreeKeywords->FieldByName(QStringLiteral("LABEL"))->AsString() : QString();
    QString error;
    if (!velm::SaveXmlExchangeFile(file, KeywordTreeFileLines(label, read.root ? &*read.root : nullptr, read.items),
                                   &error)) {
      HideStatus();
      Report(error);
      return;
    }
    saved = read.count;
  } catch (const std::exception& e) {
    HideStatus();
    Report(QString::fromUtf8(e.what()));
    return;
  }
  HideStatus();
  Report(QString::number(saved) + QStringLiteral(" items saved."));
}

// Reads and checks the whole file before the tables are touched. Tree and Default append a new
// tree named by the file's label and fill it; Branch adds the items under the current keyword, or
// at the top level when there is none.
void TfrmKSightKeywords::bLoadTreeClick(LoadMode mode) {
  QString file = DefaultTreeFile;
  if (mode != LoadMode::Default) {
    file = dm_.UseDialogs().OpenFileName(this);
    if (file.isEmpty()) return;
  }
  const KeywordTreeFile read = ReadKeywordTreeFile(file);
  if (!read.ok()) {  // nothing has changed
    Report(read.error);
    return;
  }
  TAdsTable* trees = dm_.tblKSTreeKeywords;
  TAdsTable* keywords = dm_.tblKSKeywords;
  int parent = 0;
  int added = 0;
  try {
    for (TAdsTable* t : {trees, keywords}) t->CheckBrowseMode();
    if (mode == LoadMode::Branch) {
      if (CurrentTreeId() <= 0) return;
      parent = CurrentKeywordId();
    } else {
      trees->Append();
      trees->FieldByName(QStringLiteral("LABEL"))->SetAsString(read.label);
      // After the post the new tree is the table's current one, which is how CurrentTreeId gives
      // Import its target.
      trees->Post();
    }
    ShowStatus(QStringLiteral("Keensight keywords: 0"));
    KeywordTreeStore store(dm_);
    store.Progress = [this](int n) {
      frmStatus->Status->setText(QStringLiteral("Keensight keywords: ") + QString::number(n));
      frmStatus->repaint();
    };
    added = store.Import(CurrentTreeId(), parent, read.items, read.depth);
  } catch (const std::exception& e) {
    // Whichever table stopped in the middle of a change is taken back to browse state. The refresh
    // and redraw then show the rows that were stored before the failure.
    if (trees->State() != dsBrowse) trees->Cancel();
    if (keywords->State() != dsBrowse) keywords->Cancel();
    HideStatus();
    if (keywords->Active()) keywords->Refresh();
    RebuildTree();
    Report(QString::fromUtf8(e.what()));
    return;
  }
  HideStatus();
  if (parent > 0) expanded_.insert(parent);
  RebuildTree();
  // Counts the rows really added, so items the tree already had are not in it; loading the default
  // file reports no count.
  if (mode != LoadMode::Default) Report(QString::number(added) + QStringLiteral(" unique items imported."));
}

}  // namespace velm::research
