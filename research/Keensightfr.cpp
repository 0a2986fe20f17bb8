/*
 * Shows the keyword panel of the main window: a box picks a tree, whose rows feed the folder
 * filter, the criteria source and the page analysis through index_. Control runs from cbTreeChange
 * to BuildKeywordTrie, which builds the index, refills the views that depend on it and ends in
 * LoadCriteriaList. RefillCombo calls the change handlers itself, so CurrentTreeId and
 * CurrentCriteriaId must be set before a list is loaded. The flags updatingFolders_,
 * fillingSpiderList_ and refreshing_ keep changes made by the code, and calls arriving in the
 * middle of work, from being taken as new requests.
 */
#include "research/Keensightfr.h"

#include "pagetools/Maindm.h"
#include "platform/web/WebBrowser.h"
#include "research/KeensightCriteriaData.h"
#include "research/ResearchPorts.h"
#include "platform/core/Guard.h"
#include "shell/Mainfrm.h"
#include "shell/Tabu.h"
#include "store/DataModulePorts.h"
#include "store/Kestdm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_set>

// Set by KeensightFrame() once the frame is made and put back to null by the frame's destructor,
// so it does not point to a deleted frame.
velm::research::TfrKeensight* frKeensight1 = nullptr;

namespace velm::research {

namespace {

// The roles are stored in column 0 of the tree rows. kDbidRole holds the keyword's DBID and is the
// way back from a row on screen to its record in index_.
constexpr int kDbidRole = Qt::UserRole;
constexpr int kAliasRole = Qt::UserRole + 1;
constexpr int kFolderRole = Qt::UserRole + 2;
// Depth counts from 0 and the test is "greater than", so levels 0 to 64 are filled: at most 65
// folders deep.
constexpr int kFolderDepthLimit = 64;
const QColor kAliasColor(Qt::blue);

// An empty cell or one without a number reads as 0, which matches the delegate below: it stores a
// minimum of 0 as an empty cell.
int CellNumber(const QTreeWidgetItem* row, int column) {
  bool ok = false;
  const int n = row->text(column).trimmed().toInt(&ok);
  return ok ? n : 0;
}

// Keeps an absent value apart from a counted 0: the first gives an empty cell, the second "0".
QString CellText(const std::optional<int>& value) { return value ? QString::number(*value) : QString(); }

QIcon RowIcon(bool folder) {
  return QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

// The criteria tree's editors: the two minimums as numbers 0 to 1000, the
// keyword column read-only; a minimum of 0 leaves the cell empty.
class MinimumsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    if (index.column() == TfrKeensight::columnSearchKeyword) return nullptr;
    auto* box = new QSpinBox(parent);
    box->setRange(0, 1000);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The text of an empty cell does not convert and yields 0, so the box opens at its lowest
    // value.
    static_cast<QSpinBox*>(editor)->setValue(index.data().toString().toInt());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* box = static_cast<QSpinBox*>(editor);
    // Turns the text typed so far into the box's value before value() is read.
    box->interpretText();
    model->setData(index, box->value() > 0 ? QString::number(box->value()) : QString());  // treeSearchEdited
  }
};

// The side panel is narrow: the keyword column takes what the numbers leave.
void NarrowColumns(QTreeWidget* tree) {
  QHeaderView* header = tree->header();
  // With the last section stretched as well, the last number column would take part of the space
  // meant for column 0.
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(24);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->setIndentation(12);
  const int number = tree->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 10;
  for (int c = 1; c < tree->columnCount(); ++c) {
    header->setSectionResizeMode(c, QHeaderView::Interactive);
    // As wide as four digits, and never narrower than its heading.
    header->resizeSection(c, std::max(number, header->sectionSizeHint(c)));
  }
}

QAction* MakeAction(QObject* owner, const char* name, const QString& category, const QString& caption,
                    const QString& hint) {
  auto* a = new QAction(caption, owner);
  a->setObjectName(QLatin1String(name));
  a->setProperty("category", category);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  // An action without a caption appears as an icon; its hint then serves as the icon text too.
  if (caption.isEmpty()) a->setIconText(hint);
  return a;
}

}  // namespace

TfrKeensight::TfrKeensight(TdmKestrova* dm, QWidget* parent) : QWidget(parent), dm_(dm), tables_(dm) {
  setObjectName(QStringLiteral("frKeensight1"));
  BuildLayout();
  // These three function members are the frame's links to the browser, the tree editor and the
  // spider. Each looks up its global or port when it is called, not now, so something installed
  // after the frame was made is still found.
  PageText = []() -> std::optional<QString> {
    velm::web::WebBrowser* browser = TabList ? TabList->ActiveBrowser() : nullptr;
    // No browser and no document are different answers. Without a browser nullopt makes
    // bRefreshClick leave the old results standing; a browser without a document gives an empty
    // text, which is analysed like a page.
    if (!browser) return std::nullopt;
    QString text;
    if (browser->HasDocument()) TdmMain::CollectFramesText(browser->document(), text);
    return text;
  };
  EditTrees = [](QWidget* owner) {
    velm::KeywordTreesEditorPort* editor = velm::keywordTreesEditorPort.Get();
    if (!editor) return false;
    editor->ShowKeywordTreesEditor(owner);
    return true;
  };
  FillCriteriaList = [] {
    if (velm::SpiderPort* spider = velm::spiderPort.Get()) spider->FillFilterLists();
  };
}

TfrKeensight::~TfrKeensight() {
  // The comparison protects a newer frame: if frKeensight1 already points to another one, it is
  // left alone.
  if (frKeensight1 == this) frKeensight1 = nullptr;
}

// ---- Layout --------------------------------------------------------------------------------------

void TfrKeensight::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* Panel2 = new QWidget(this);
  auto* top = new QHBoxLayout(Panel2);
  top->setContentsMargins(2, 2, 2, 2);
  top->addWidget(new QLabel(QStringLiteral("Tree"), Panel2));
  cbTree = new QComboBox(Panel2);
  cbTree->setObjectName(QStringLiteral("cbTree"));
  cbTree->setEditable(false);
  cbTree->setMinimumContentsLength(4);
  cbTree->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  top->addWidget(cbTree, 1);
  bEdit = new QPushButton(QStringLiteral("Edit"), Panel2);
  bEdit->setObjectName(QStringLiteral("bEdit"));
  top->addWidget(bEdit);
  layout->addWidget(Panel2);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  PageControl1->setDocumentMode(true);
  // Both sheets have to exist before the connections at the end of this method, because cbCriteria
  // is created inside MakeSearchSheet. They are made without a parent, and addTab hands them to
  // the tab widget.
  tshBrowse = MakeBrowseSheet();
  tshSearch = MakeSearchSheet();
  PageControl1->addTab(tshBrowse, QStringLiteral("Keensight"));
  PageControl1->addTab(tshSearch, QStringLiteral("Criteria"));
  PageControl1->setCurrentWidget(tshSearch);
  layout->addWidget(PageControl1, 1);

  connect(cbTree, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbTreeChange(); }); });
  connect(cbCriteria, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { cbCriteriaChange(); }); });
  connect(bEdit, &QPushButton::clicked, this, [this] { Guarded([this] { bEditClick(); }); });
}

QWidget* TfrKeensight::MakeBrowseSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tshBrowse"));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  pFilter = new QWidget(sheet);
  pFilter->setObjectName(QStringLiteral("pFilter"));
  auto* filter = new QVBoxLayout(pFilter);
  filter->setContentsMargins(0, 0, 0, 0);
  filter->setSpacing(0);
  auto* title = new QWidget(pFilter);
  auto* titleLayout = new QHBoxLayout(title);
  titleLayout->setContentsMargins(2, 0, 2, 0);
  titleLayout->addWidget(new QLabel(QStringLiteral("  Filter:"), title), 1);
  SpeedButton1 = new QToolButton(title);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral("x"));
  SpeedButton1->setAutoRaise(true);
  titleLayout->addWidget(SpeedButton1);
  filter->addWidget(title);
  auto* bar = new QToolBar(pFilter);
  bar->setIconSize(QSize(16, 16));
  aFilterCheckAll = MakeAction(this, "aFilterCheckAll", "filter", "Check All", "Check all items in filter tree");
  aFilterUncheckAll =
      MakeAction(this, "aFilterUncheckAll", "filter", "Uncheck All", "Uncheck all items in filter tree");
  aFilterExpandAll = MakeAction(this, "aFilterExpandAll", "filter", "Expand All", "Expand All");
  aFilterCollapseAll = MakeAction(this, "aFilterCollapseAll", "filter", "Collapse All", "Collapse All");
  bar->addAction(aFilterCheckAll);
  bar->addAction(aFilterUncheckAll);
  bar->addSeparator();
  bar->addAction(aFilterExpandAll);
  bar->addAction(aFilterCollapseAll);
  filter->addWidget(bar);
  treeFolders = new QTreeWidget(pFilter);
  treeFolders->setObjectName(QStringLiteral("treeFolders"));
  treeFolders->setHeaderLabels({QStringLiteral("Folder"), QString()});
  NarrowColumns(treeFolders);
  filter->addWidget(treeFolders, 1);
  pFilterBottom = new QWidget(pFilter);
  pFilterBottom->setObjectName(QStringLiteral("pFilterBottom"));
  auto* bottom = new QHBoxLayout(pFilterBottom);
  bottom->setContentsMargins(2, 2, 2, 2);
  bFilter = new QPushButton(QStringLiteral("Show results filter"), pFilterBottom);
  bFilter->setObjectName(QStringLiteral("bFilter"));
  bFilter->setFlat(true);
  labelFilterMark = new QLabel(pFilterBottom);
  labelFilterMark->setObjectName(QStringLiteral("labelFilterMark"));
  bottom->addWidget(bFilter, 1);
  bottom->addWidget(labelFilterMark);
  filter->addWidget(pFilterBottom);
  layout->addWidget(pFilter);
  pFilter->hide();  // until the first trie build

  auto* refreshBar = new QHBoxLayout;
  chbKeensight = new QCheckBox(QStringLiteral("Keensight Autorefresh"), sheet);
  chbKeensight->setObjectName(QStringLiteral("chbKeensight"));
  bRefresh = new QPushButton(QStringLiteral("Refresh"), sheet);
  bRefresh->setObjectName(QStringLiteral("bRefresh"));
  refreshBar->addWidget(chbKeensight, 1);
  refreshBar->addWidget(bRefresh);
  layout->addLayout(refreshBar);
  treeKeywords = new QTreeWidget(sheet);
  treeKeywords->setObjectName(QStringLiteral("treeKeywords"));
  treeKeywords->setHeaderLabels(
      {QStringLiteral("Keyword"), QStringLiteral("Text"), QStringLiteral("Unique"), QStringLiteral("Weight")});
  NarrowColumns(treeKeywords);
  treeKeywords->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(treeKeywords, 1);
  // Runs after the children of pFilter are made, since it hides those it finds at this moment and
  // uses bFilter, labelFilterMark and pFilterBottom. The panel is not visible yet, so its height
  // is not taken over as the height to restore.
  ShowResultsFilter(false);

  connect(bFilter, &QPushButton::clicked, this, [this] { bFilterClick(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(aFilterCheckAll, &QAction::triggered, this, [this] { aFilterCheckAllExecute(); });
  connect(aFilterUncheckAll, &QAction::triggered, this, [this] { aFilterUncheckAllExecute(); });
  connect(aFilterExpandAll, &QAction::triggered, treeFolders, &QTreeView::expandAll);
  connect(aFilterCollapseAll, &QAction::triggered, treeFolders, &QTreeView::collapseAll);
  // The signal also fires when the code fills the tree or sets check marks. Column 1 holds the
  // check box, and updatingFolders_ tells the user's click from the code's own changes; without
  // the test, filling the tree would start one analysis per folder.
  connect(treeFolders, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    if (column == 1 && !updatingFolders_) Guarded([&] { treeFoldersColumn1ToggleClick(row); });
  });
  // clicked, unlike toggled, is not sent when code sets the box, so the data module's switch
  // follows the user's clicks.
  connect(chbKeensight, &QCheckBox::clicked, this, [this] { chbKeensightClick(); });
  connect(bRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { bRefreshClick(); }); });
  return sheet;
}

QWidget* TfrKeensight::MakeSearchSheet() {
  auto* sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("tshSearch"));
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  eKeywordsLocate = new QLineEdit(QStringLiteral("Type search term here"), sheet);
  eKeywordsLocate->setObjectName(QStringLiteral("eKeywordsLocate"));
  eKeywordsLocate->installEventFilter(this);
  layout->addWidget(eKeywordsLocate);
  treeCriteriaSource = new QTreeWidget(sheet);
  treeCriteriaSource->setObjectName(QStringLiteral("treeCriteriaSource"));
  treeCriteriaSource->setHeaderLabels({QStringLiteral("Keyword")});
  // Several rows can be selected, and aCriteriaMoveDownExecute adds each of them in turn.
  treeCriteriaSource->setSelectionMode(QAbstractItemView::ExtendedSelection);
  treeCriteriaSource->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(treeCriteriaSource, 1);

  auto* bar = new QWidget(sheet);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(1);
  const auto button = [bar, barLayout](QAction* a, bool iconOnly) {
    auto* b = new QToolButton(bar);
    b->setDefaultAction(a);
    b->setAutoRaise(true);
    b->setToolButtonStyle(iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
    barLayout->addWidget(b);
  };
  aCriteriaMoveDown = MakeAction(this, "aCriteriaMoveDown", "critera", "Add", "Add term");
  aCriteriaMoveUp = MakeAction(this, "aCriteriaMoveUp", "critera", "Delete", "Remove term");
  aCriteriaSave = MakeAction(this, "aCriteriaSave", "critera", QString(), "Save");
  aCriteriaDel = MakeAction(this, "aCriteriaDel", "critera", QString(), "Delete saved");
  aCriteriaSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  aCriteriaDel->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  button(aCriteriaMoveDown, false);
  button(aCriteriaMoveUp, false);
  cbCriteria = new QComboBox(bar);
  cbCriteria->setObjectName(QStringLiteral("cbCriteria"));
  cbCriteria->setEditable(false);
  cbCriteria->setMinimumContentsLength(4);
  cbCriteria->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  barLayout->addWidget(cbCriteria, 1);
  button(aCriteriaSave, true);
  button(aCriteriaDel, true);
  layout->addWidget(bar);

  treeSearch = new QTreeWidget(sheet);
  treeSearch->setObjectName(QStringLiteral("treeSearch"));
  treeSearch->setHeaderLabels({QStringLiteral("Keyword"), QStringLiteral("Text"), QStringLiteral("Unique")});
  NarrowColumns(treeSearch);
  // A view does not take ownership of its delegate, so the tree is given as its parent and deletes
  // it.
  treeSearch->setItemDelegate(new MinimumsDelegate(treeSearch));
  // These triggers open an editor on rows with the ItemIsEditable flag, which InsertChain sets.
  // The delegate then refuses one for the keyword column.
  treeSearch->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
  layout->addWidget(treeSearch, 1);

  // textEdited reports typing but not changes made by code, so clearing the prompt in eventFilter
  // does not start a search.
  connect(eKeywordsLocate, &QLineEdit::textEdited, this,
          [this](const QString& text) { Guarded([&] { eKeywordsLocateChange(text); }); });
  connect(aCriteriaMoveDown, &QAction::triggered, this, [this] { Guarded([this] { aCriteriaMoveDownExecute(); }); });
  connect(aCriteriaMoveUp, &QAction::triggered, this, [this] { Guarded([this] { aCriteriaMoveUpExecute(); }); });
  connect(aCriteriaSave, &QAction::triggered, this, [this] { Guarded([this] { aCriteriaSaveExecute(); }); });
  connect(aCriteriaDel, &QAction::triggered, this, [this] { Guarded([this] { aCriteriaDelExecute(); }); });
  return sheet;
}

bool TfrKeensight::eventFilter(QObject* watched, QEvent* event) {
  if (watched == eKeywordsLocate) {
    // locateEntered_ makes this happen once. Later visits keep the search text, which is then
    // selected on a click so that typing replaces it.
    if (event->type() == QEvent::FocusIn && !locateEntered_) {  // eKeywordsLocateEnter: the prompt goes
      locateEntered_ = true;
      eKeywordsLocate->clear();
    } else if (event->type() == QEvent::MouseButtonRelease && !eKeywordsLocate->hasSelectedText()) {
      eKeywordsLocate->selectAll();  // eKeywordsLocateClick
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

velm::MainWindowDialogs& TfrKeensight::UseDialogs() {
  // Dialogs set on the frame come first, then those of the main window. The static object stands
  // in when there is neither, so callers can use the reference without a test.
  if (Dialogs) return *Dialogs;
  if (frmMain) return frmMain->UseDialogs();
  static velm::MainWindowDialogs standard;
  return standard;
}

void TfrKeensight::Guarded(const std::function<void()>& work) {
  velm::Guard(__LINE__, ": TfrKeensight:: Exception:\n", work);
}

// ---- Lists ---------------------------------------------------------------------------------------

void TfrKeensight::Initialize() {
  // "Edit" waits for the keyword-tree editor to be installed.
  const bool editor = velm::keywordTreesEditorPort.Installed();
  bEdit->setEnabled(editor);
  bEdit->setToolTip(editor ? QStringLiteral("Edit the keyword trees")
                           : QStringLiteral("The keyword-tree editor is not part of this build yet"));
  index_.Clear();
  // BuildKeywordTrie gets past its first test for tree ids of 1 and above, so 0 differs from
  // whatever is built next, and that build clears the criteria rows even if the same tree is
  // chosen again.
  builtTreeId_ = 0;
  ResultsFilterShown = false;
  ShowResultsFilter(false);
  // Trees come before criteria: the box may settle on another entry and change CurrentTreeId, on
  // which the criteria list depends.
  LoadTreeList();
  LoadCriteriaList();
}

void TfrKeensight::RefillCombo(QComboBox* box, const std::vector<KeensightListEntry>& entries, int selected) {
  // Taken before the box is emptied, to tell after the refill whether the user sees a different
  // entry.
  const QString shownBefore = box->currentText();
  {
    // clear, addItem and setCurrentIndex would each send currentIndexChanged and run the handlers
    // for entries that are just passing through. The inner block ends the silence before a handler
    // is called below.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const KeensightListEntry& e : entries) box->addItem(e.label, e.dbid);
    // An id that is not in the list gives index -1, which leaves the box without an entry. If it
    // showed one before, the handler then reads no data and sets the current id to 0.
    box->setCurrentIndex(box->findData(selected));
  }
  // The change handler runs only when the entry shown changes.
  if (box->currentText() != shownBefore) {
    if (box == cbTree) cbTreeChange();
    else cbCriteriaChange();
  }
}

void TfrKeensight::LoadTreeList() {
  // Without a logged-in user the list is empty and the tables are not read.
  RefillCombo(cbTree, dm_ && dm_->UserId > 0 ? tables_.Trees() : std::vector<KeensightListEntry>{}, CurrentTreeId);
}

void TfrKeensight::LoadCriteriaList() {
  RefillCombo(cbCriteria, CurrentTreeId > 0 ? tables_.Criteria(CurrentTreeId) : std::vector<KeensightListEntry>{},
              CurrentCriteriaId);
  // The spider's list is refilled even when the entry shown here is unchanged, because rows may
  // have been added, renamed or deleted.
  RefreshSpiderList();
}

void TfrKeensight::SelectTree(int treeId) {
  const int index = cbTree->findData(treeId);
  // An unknown id or the entry already shown changes nothing. Otherwise setting the index sends
  // the signal that leads to cbTreeChange, so a choice made in code takes the same path as a
  // choice by the user.
  if (index >= 0 && index != cbTree->currentIndex()) cbTree->setCurrentIndex(index);
}

void TfrKeensight::RefreshSpiderList() {
  // The flag also stops recursion: a refill that leads back here returns at once.
  if (!FillCriteriaList || fillingSpiderList_) return;
  fillingSpiderList_ = true;
  try {
    FillCriteriaList();
  } catch (...) {
    // The flag is lowered on failure too; left up, it would make SelectCriteria ignore later
    // choices.
    fillingSpiderList_ = false;
    throw;
  }
  fillingSpiderList_ = false;
}

void TfrKeensight::SelectCriteria(int criteriaId) {
  // The spider's list passes through other entries while it is refilled
  // from here: those are not the user's choice.
  if (fillingSpiderList_) return;
  // The id is set first, as LoadCriteriaList selects it in the refilled box. If the entry shown
  // changes by that, cbCriteriaChange loads the criteria rows.
  CurrentCriteriaId = criteriaId;
  LoadCriteriaList();
}

void TfrKeensight::cbTreeChange() {
  bool ok = false;
  const int id = cbTree->currentData().toInt(&ok);
  // Without an entry, currentData holds no number and the tree id becomes 0. BuildKeywordTrie then
  // returns at its first test and the views stay as they are.
  CurrentTreeId = ok ? id : 0;
  if (dm_) dm_->keensight_tree = CurrentTreeId;
  BuildKeywordTrie();
}

void TfrKeensight::cbCriteriaChange() {
  bool ok = false;
  const int id = cbCriteria->currentData().toInt(&ok);
  CurrentCriteriaId = ok ? id : 0;
  // Id 0 returns early from LoadCriteriaData, so rows the user has put together stay in the
  // criteria tree when no saved entry is shown.
  LoadCriteriaData(CurrentCriteriaId);
  RefreshSpiderList();
}

void TfrKeensight::bEditClick() {
  if (!EditTrees || !EditTrees(this)) return;
  LoadTreeList();
  LoadCriteriaList();
  // Asked for explicitly, because the editor may have changed keywords while the tree's label
  // stayed the same, and RefillCombo would then not run cbTreeChange.
  BuildKeywordTrie();
}

void TfrKeensight::chbKeensightClick() {
  if (dm_) dm_->KeensightEnabled = chbKeensight->isChecked();
}

// ---- The keyword index ---------------------------------------------------------------------------

void TfrKeensight::BuildKeywordTrie() {
  // SelectTree also moves the tree table to this tree, which the tables for keywords and criteria
  // follow.
  if (!dm_ || !tables_.SelectTree(CurrentTreeId)) return;  // a missing tree leaves everything as it was
  std::optional<std::vector<KeensightKeywordRow>> rows = tables_.KeywordRows(CurrentTreeId);
  if (!rows) return;
  // Criteria rows name keywords of one tree: another tree's do not carry over.
  if (builtTreeId_ != CurrentTreeId) treeSearch->clear();
  // The fills below read index_.Rows(), so the index has to be built first. Building enables every
  // record again, which is why the folder tree comes back with its boxes checked after a rebuild.
  index_.Build(std::move(*rows));
  builtTreeId_ = CurrentTreeId;
  pFilter->setVisible(true);
  FillFolderTree();
  FillCriteriaSource();
  // CurrentCriteriaId may still belong to the tree shown before. It is then not found in the new
  // list, and the criteria box ends up without an entry.
  LoadCriteriaList();
}

void TfrKeensight::FillFolderTree() {
  // Each setCheckState in AddFolderLevel sends itemChanged for a row already in the tree; the flag
  // keeps these from being handled as clicks.
  updatingFolders_ = true;
  treeFolders->setUpdatesEnabled(false);
  treeFolders->clear();
  AddFolderLevel(0, nullptr, 0);
  treeFolders->setUpdatesEnabled(true);
  updatingFolders_ = false;
}

void TfrKeensight::AddFolderLevel(int parentId, QTreeWidgetItem* parentRow, int depth) {
  // Built from the rows read with the trie, without yielding: no second fill
  // can start meanwhile. A damaged tree that loops stops at the depth limit.
  if (depth > kFolderDepthLimit) return;
  for (const KeensightKeywordRow& row : index_.Rows()) {
    // Takes the folders directly below parentId. The last test drops a folder entered as its own
    // parent, which would otherwise be nested in itself down to the depth limit.
    if (!row.category || row.parentId != parentId || row.dbid == parentId) continue;
    auto* item = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(treeFolders);
    item->setText(0, row.text);
    item->setIcon(0, RowIcon(true));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(1, index_.IsKeywordEnabled(row.dbid) ? Qt::Checked : Qt::Unchecked);
    item->setData(0, kDbidRole, row.dbid);
    AddFolderLevel(row.dbid, item, depth + 1);
  }
}

void TfrKeensight::FillCriteriaSource() {
  // The tree's rows, folders and keywords with their aliases; aliases first
  // among siblings, then keywords, then folders.
  treeCriteriaSource->clear();
  std::unordered_map<int, QTreeWidgetItem*> items;
  std::unordered_map<int, std::vector<const KeensightKeywordRow*>> below;
  for (const KeensightKeywordRow& row : index_.Rows()) below[row.parentId].push_back(&row);
  const auto rank = [](const KeensightKeywordRow* r) { return r->alias ? 0 : r->category ? 2 : 1; };
  std::vector<std::pair<int, QTreeWidgetItem*>> pending{{0, nullptr}};
  // Each DBID is placed once, so parent links that form a loop cannot keep this running. It starts
  // with 0, the parent id of the top level.
  std::unordered_set<int> seen{0};
  while (!pending.empty()) {
    auto [parent, parentItem] = pending.back();
    pending.pop_back();
    auto it = below.find(parent);
    if (it == below.end()) continue;
    // A stable sort keeps the text order of the rows within each rank. Rows "apple" (folder),
    // "bean" (keyword) and "corn" (alias) come out as corn, bean, apple.
    std::stable_sort(it->second.begin(), it->second.end(),
                     [&](auto* a, auto* b) { return rank(a) < rank(b); });
    for (const KeensightKeywordRow* row : it->second) {
      if (!seen.insert(row->dbid).second) continue;
      auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(treeCriteriaSource);
      item->setText(0, row->text);
      item->setIcon(0, RowIcon(row->category && !row->alias));
      item->setData(0, kDbidRole, row->dbid);
      if (row->alias) item->setForeground(0, kAliasColor);
      // Siblings are already created in their final order here, so the order in which the stack is
      // worked off does not affect what is shown.
      pending.push_back({row->dbid, item});
    }
  }
}

// ---- Analysis ------------------------------------------------------------------------------------

void TfrKeensight::bRefreshClick() {
  // Reading a live page waits for the engine; a refresh asked for meanwhile
  // runs once after this one instead of inside it.
  if (refreshing_) {
    // Several calls during one run raise the same flag and so lead to one further pass, not one
    // each.
    refreshQueued_ = true;
    return;
  }
  refreshing_ = true;
  try {
    do {
      // Lowered before the page is read: a request that arrives while PageText waits raises it
      // again and the loop reads the page once more, so the results shown last are not older than
      // the last request.
      refreshQueued_ = false;
      if (const std::optional<QString> text = PageText ? PageText() : std::nullopt) AnalyzePage(*text);
    } while (refreshQueued_);
  } catch (...) {
    // If refreshing_ stayed set after an exception, later refreshes would just queue themselves
    // and no analysis would run.
    refreshing_ = refreshQueued_ = false;
    throw;
  }
  refreshing_ = false;
}

void TfrKeensight::AnalyzePage(const QString& text) {
  if (!index_.HasTrie()) return;
  // `rows` owns the result rows, and the stack below holds plain pointers into it, so it has to
  // live until the loop is done.
  const KeensightResultRows rows = index_.AnalyzePage(text);
  treeKeywords->setUpdatesEnabled(false);
  treeKeywords->clear();
  std::vector<std::pair<const KeensightResultRow*, QTreeWidgetItem*>> pending;
  // Pushed in reverse because the stack hands out the last entry first. With A (children a1, a2)
  // and B, the stack starts as B, A; A is taken, then a2 and a1 are pushed, and the rows are made
  // in the order A, a1, a2, B.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) pending.push_back({it->get(), nullptr});
  QList<QTreeWidgetItem*> top;
  while (!pending.empty()) {
    auto [row, parent] = pending.back();
    pending.pop_back();
    auto* item = new QTreeWidgetItem;
    item->setText(columnKeyword, row->keyword);
    item->setText(columnFlat, CellText(row->text));
    item->setText(columnUnique, CellText(row->unique));
    item->setText(columnCount, CellText(row->weight));
    item->setIcon(columnKeyword, RowIcon(row->folder));
    item->setData(columnKeyword, kDbidRole, row->id);
    item->setData(columnKeyword, kAliasRole, row->alias);
    item->setData(columnKeyword, kFolderRole, row->folder);
    if (row->alias) item->setForeground(columnKeyword, kAliasColor);
    if (parent) parent->addChild(item);
    else top << item;
    for (auto c = row->children.rbegin(); c != row->children.rend(); ++c) pending.push_back({c->get(), item});
  }
  treeKeywords->addTopLevelItems(top);
  treeKeywords->expandAll();
  treeKeywords->setUpdatesEnabled(true);
}

// ---- Folder filter -------------------------------------------------------------------------------

void TfrKeensight::treeFoldersColumn1ToggleClick(QTreeWidgetItem* row) {
  if (!row) return;
  const bool checked = row->checkState(1) == Qt::Checked;
  // Changes the records of the folder and everything below it, keywords included, which have no
  // row in this tree. SetChildrenChecked then brings the visible boxes into line, and the refresh
  // at the end counts with the new state.
  index_.SetKeywordEnabled(row->data(0, kDbidRole).toInt(), checked);
  SetChildrenChecked(row, checked);
  bRefreshClick();
}

void TfrKeensight::SetChildrenChecked(QTreeWidgetItem* row, bool checked) {
  // The old value is put back instead of false. In a nested call it is true, and lowering the flag
  // there would let the caller's next setCheckState pass as a click and start an analysis.
  const bool was = updatingFolders_;
  updatingFolders_ = true;
  for (int i = 0; i < row->childCount(); ++i) {
    row->child(i)->setCheckState(1, checked ? Qt::Checked : Qt::Unchecked);
    SetChildrenChecked(row->child(i), checked);
  }
  updatingFolders_ = was;
}

void TfrKeensight::CheckAllFolders(bool checked) {
  updatingFolders_ = true;
  for (int i = 0; i < treeFolders->topLevelItemCount(); ++i) {
    treeFolders->topLevelItem(i)->setCheckState(1, checked ? Qt::Checked : Qt::Unchecked);
    SetChildrenChecked(treeFolders->topLevelItem(i), checked);
  }
  updatingFolders_ = false;
  // One call covers all records, so the toggle handler is not needed for each row, and the flag
  // above keeps it quiet.
  index_.SetAllEnabled(checked);
}

void TfrKeensight::ShowResultsFilter(bool show) {
  ResultsFilterShown = show;
  // pFilterBottom stays visible in both states because it carries the button that opens the panel
  // again. Looking at direct children is enough: hiding one hides what lies inside it.
  for (QWidget* w : pFilter->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != pFilterBottom) w->setVisible(show);
  if (show) {
    bFilter->setText(QStringLiteral("Hide results filter"));
    labelFilterMark->setText(QString(QChar(0x25B2)));  // arrow up
    pFilter->setFixedHeight(filterHeight_);
  } else {
    // Remembers the open height for the next time the panel is shown. A panel that is hidden or
    // already folded to the bottom bar has no useful height, and storing it would make the panel
    // reopen at that size.
    if (pFilter->height() > pFilterBottom->sizeHint().height() && pFilter->isVisible())
      filterHeight_ = pFilter->height();
    bFilter->setText(QStringLiteral("Show results filter"));
    labelFilterMark->setText(QString(QChar(0x25BC)));  // arrow down
    pFilter->setFixedHeight(pFilterBottom->sizeHint().height());
  }
}

// ---- Criteria ------------------------------------------------------------------------------------

bool TfrKeensight::MatchCriteria(const QString& text) { return index_.MatchCriteria(text, BuildCriteriaArray()); }

std::vector<KeensightCriterion> TfrKeensight::BuildCriteriaArray() const {
  std::vector<KeensightCriterion> criteria;
  std::vector<QTreeWidgetItem*> pending;
  // Pushed from last to first, so that the stack returns the rows from first to last.
  for (int i = treeSearch->topLevelItemCount() - 1; i >= 0; --i) pending.push_back(treeSearch->topLevelItem(i));
  while (!pending.empty()) {  // tree order: each row before its children
    QTreeWidgetItem* row = pending.back();
    pending.pop_back();
    // Rows that stand here as the folder of a term are included too, with 0 for each empty
    // minimum.
    criteria.push_back({row->data(0, kDbidRole).toInt(), CellNumber(row, columnSearchText),
                        CellNumber(row, columnSearchUnique)});
    for (int i = row->childCount() - 1; i >= 0; --i) pending.push_back(row->child(i));
  }
  return criteria;
}

QString TfrKeensight::SaveCriteriaData(QTreeWidgetItem* row) const {
  // The qualified name is needed because this method hides the free function of the same name. The
  // keyword text goes along with the id, so that LoadCriteriaData can find a keyword by its
  // wording when the id is gone.
  return velm::research::SaveCriteriaData(row->data(0, kDbidRole).toInt(), row->text(columnSearchKeyword),
                                          CellNumber(row, columnSearchText), CellNumber(row, columnSearchUnique));
}

QTreeWidgetItem* TfrKeensight::FindSearchRow(int dbid) const {
  for (QTreeWidgetItemIterator it(treeSearch); *it; ++it)
    if ((*it)->data(0, kDbidRole).toInt() == dbid) return *it;
  return nullptr;
}

// Adds a keyword with its line of parents, working upwards: each pass finds or creates one row and
// moves the branch built so far below it. For keyword 7 in folder 3 in top folder 1, the passes
// make 7, then 3 with 7 under it, then 1 with 3 under it; parent id 0 ends the loop. Rows already
// present are reused, so two keywords of one folder share its row.
void TfrKeensight::InsertChain(int dbid, int minText, int minUnique) {
  QTreeWidgetItem* chain = nullptr;
  std::unordered_set<int> seen;
  // `seen` ends the climb when the parent links lead back to a row of this chain.
  while (dbid > 0 && seen.insert(dbid).second) {
    const KeensightKeywordRow* row = index_.Row(dbid);
    if (!row) return;
    QTreeWidgetItem* item = FindSearchRow(dbid);
    if (!item) {
      // Created at the top level. If the row has a parent, the next pass takes it from there and
      // puts it under that parent.
      item = new QTreeWidgetItem(treeSearch);
      item->setText(columnSearchKeyword, row->text);
      item->setIcon(columnSearchKeyword, RowIcon(row->category && !row->alias));
      item->setData(0, kDbidRole, dbid);
      item->setData(0, kAliasRole, row->alias);
      item->setData(0, kFolderRole, row->category);
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      if (row->alias) item->setForeground(columnSearchKeyword, kAliasColor);
    }
    if (!chain) {
      // Minimums go to the first row of the chain, the keyword itself, and not to its parents. A
      // value of 0 is not written, so adding a keyword again with 0 and 0 keeps the minimums it
      // already has.
      if (minText > 0) item->setText(columnSearchText, QString::number(minText));
      if (minUnique > 0) item->setText(columnSearchUnique, QString::number(minUnique));
    } else {
      // The chain goes to the end of this row's children.
      QTreeWidgetItem* owner = chain->parent();
      // A row has to leave its present place before addChild accepts it. Its own children move
      // with it.
      QTreeWidgetItem* taken =
          owner ? owner->takeChild(owner->indexOfChild(chain))
                : treeSearch->takeTopLevelItem(treeSearch->indexOfTopLevelItem(chain));
      item->addChild(taken);
      item->setExpanded(true);
    }
    chain = item;
    dbid = row->parentId;
  }
}

void TfrKeensight::LoadCriteriaData(int criteriaId) {
  // Leaves the criteria tree as it is; the tree is cleared once saved data has been read.
  if (criteriaId < 1) return;
  const std::optional<QString> data = tables_.CriteriaData(CurrentTreeId, criteriaId);
  if (!data) return;
  treeSearch->clear();
  // The text holds just the rows with a minimum. InsertChain brings their folders back from the
  // index.
  for (const KeensightCriteriaItem& item : ParseCriteriaData(*data)) {
    // By DBID, then by text: a keyword deleted and entered again is found by its wording.
    int dbid = index_.Row(item.id) ? item.id : 0;
    // The comparison is exact in case, and the loop runs to the end, so of several rows with this
    // text the last one is used. An item found neither way is left out.
    if (!dbid)
      for (const KeensightKeywordRow& row : index_.Rows())
        if (row.text == item.word) dbid = row.dbid;
    if (dbid > 0) InsertChain(dbid, item.minText, item.minUnique);
  }
}

void TfrKeensight::aCriteriaMoveDownExecute() {
  for (QTreeWidgetItem* row : treeCriteriaSource->selectedItems()) {
    const int dbid = row->data(0, kDbidRole).toInt();
    if (!index_.Row(dbid)) return;  // a failed locate ends the command
    // Zeros mean "no minimum given": a new row gets empty cells for the user to fill in, and a row
    // already there keeps its numbers.
    InsertChain(dbid, 0, 0);
  }
}

// Deleting an item takes it out of the tree together with the rows below it. Without a current row
// this deletes a null pointer, which does nothing.
void TfrKeensight::aCriteriaMoveUpExecute() { delete treeSearch->currentItem(); }

void TfrKeensight::aCriteriaSaveExecute() {
  if (CurrentTreeId < 1) return;
  std::vector<KeensightListEntry> existing = tables_.Criteria(CurrentTreeId);
  // The last label entered is offered again, also after a rejected or failed attempt, so the user
  // can correct it instead of retyping it.
  QString label = lastLabel_;
  while (true) {
    if (!UseDialogs().InputQuery(this, QStringLiteral("New criteria"), QStringLiteral("Criteria label:"), label))
      return;
    lastLabel_ = label;
    // Cut to the 50 characters that AddCriteria stores, so the checks below see the label as it
    // will be kept. Two labels of 60 characters that differ in the last ten count as the same.
    const QString stored = label.left(50);
    if (stored.isEmpty()) {
      UseDialogs().ShowMessage(this, QStringLiteral("Label for criteria can't be empty!"));
      continue;
    }
    const bool taken = std::any_of(existing.begin(), existing.end(), [&](const KeensightListEntry& e) {
      return e.label.compare(stored, Qt::CaseInsensitive) == 0;
    });
    if (taken) {
      UseDialogs().ShowMessage(this, QStringLiteral("Criteria with this label already exists!"));
      continue;
    }
    QString data;
    // Rows without a minimum add an empty string. Folders among them are rebuilt on loading, but a
    // keyword that has no minimum does not come back.
    for (QTreeWidgetItemIterator it(treeSearch); *it; ++it) data += SaveCriteriaData(*it);
    const int id = tables_.AddCriteria(CurrentTreeId, stored, data);
    if (id < 1) return;
    // Set before the list is loaded, so that the new entry is the one selected. If the box shows a
    // different label by that, the criteria are read back from the saved row.
    CurrentCriteriaId = id;
    LoadCriteriaList();
    return;
  }
}

void TfrKeensight::aCriteriaDelExecute() {
  bool ok = false;
  const int id = cbCriteria->currentData().toInt(&ok);
  if (!ok || id < 1) return;
  if (!UseDialogs().ConfirmYesNo(this, QStringLiteral("Delete criteria \"%1\"?").arg(cbCriteria->currentText())))
    return;
  if (!tables_.DeleteCriteria(CurrentTreeId, id)) return;
  // Nothing else is loaded in its place.
  CurrentCriteriaId = 0;
  // Cleared here because choosing no entry, which the reload below leads to, does not empty the
  // criteria tree.
  treeSearch->clear();
  LoadCriteriaList();
}

void TfrKeensight::eKeywordsLocateChange(const QString& text) {
  // Blanks around the text and its case do not matter, and a text of blanks leaves the selection
  // alone. With rows "apple", "cable" and "cat", typing "ca" goes to cable, and "cat" to cat.
  const QString key = text.trimmed().toLower();
  if (key.isEmpty()) return;
  // The rows come in text order: the first that starts with the text.
  for (const KeensightKeywordRow& row : index_.Rows())
    if (row.text.toLower().startsWith(key)) {
      // The index gives the DBID; the row on screen has to be searched for, since the source tree
      // is ordered by folder and rank instead of by text.
      for (QTreeWidgetItemIterator it(treeCriteriaSource); *it; ++it)
        if ((*it)->data(0, kDbidRole).toInt() == row.dbid) {
          treeCriteriaSource->setCurrentItem(*it);
          treeCriteriaSource->scrollToItem(*it);
          return;
        }
      // Later rows with the same beginning are not tried when the first one has no item in the
      // source tree.
      return;
    }
}

}  // namespace velm::research
