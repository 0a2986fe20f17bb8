#pragma once
// The Keensight sheet of the side panel: the keyword tree in use, the
// analysis of the active page with its folder filter, and the criteria the
// spider tests pages against (composed from the tree's keywords, saved,
// loaded and deleted by label).
#include "research/KeensightAnalysis.h"
#include "research/KeensightTables.h"

#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TdmKestrova;

namespace velm {
class MainWindowDialogs;
}

namespace velm::research {

class TfrKeensight : public QWidget {
  Q_OBJECT
 public:
  explicit TfrKeensight(TdmKestrova* dm, QWidget* parent = nullptr);
  ~TfrKeensight() override;

  int CurrentTreeId = 0;
  int CurrentCriteriaId = 0;
  bool ResultsFilterShown = false;

  // Questions and notices (the main window's by default).
  velm::MainWindowDialogs* Dialogs = nullptr;
  // The visible text of the active page and its frames; nothing with no active page.
  std::function<std::optional<QString>()> PageText;
  // The keyword-tree editor, modal; false when it cannot be shown.
  std::function<bool(QWidget* owner)> EditTrees;
  // Refills the spider's criteria list.
  std::function<void()> FillCriteriaList;

  // ---- top bar ----
  QComboBox* cbTree;
  QPushButton* bEdit;
  QTabWidget* PageControl1;
  QWidget *tshBrowse, *tshSearch;
  // ---- results and their filter ----
  QWidget *pFilter, *pFilterBottom;
  QToolButton* SpeedButton1;
  QAction *aFilterCheckAll, *aFilterUncheckAll, *aFilterExpandAll, *aFilterCollapseAll;
  QTreeWidget* treeFolders;
  QPushButton* bFilter;
  QLabel* labelFilterMark;
  QCheckBox* chbKeensight;
  QPushButton* bRefresh;
  QTreeWidget* treeKeywords;
  // ---- criteria ----
  QLineEdit* eKeywordsLocate;
  QTreeWidget* treeCriteriaSource;
  QAction *aCriteriaMoveDown, *aCriteriaMoveUp, *aCriteriaSave, *aCriteriaDel;
  QComboBox* cbCriteria;
  QTreeWidget* treeSearch;

  // Result columns.
  enum { columnKeyword, columnFlat, columnUnique, columnCount };
  // Criteria columns.
  enum { columnSearchKeyword, columnSearchText, columnSearchUnique };

  void Initialize();
  void LoadTreeList();
  void LoadCriteriaList();
  // Selects the entry of that value in a list, running its change handler
  // when the entry shown changes.
  void SelectTree(int treeId);
  void SelectCriteria(int criteriaId);
  void BuildKeywordTrie();
  void FillFolderTree();
  void bRefreshClick();
  void AnalyzePage(const QString& text);
  bool MatchCriteria(const QString& text);
  std::vector<KeensightCriterion> BuildCriteriaArray() const;
  QString SaveCriteriaData(QTreeWidgetItem* row) const;
  void LoadCriteriaData(int criteriaId);
  void ShowResultsFilter(bool show);
  const KeensightIndex& Index() const { return index_; }

  // Handlers.
  void cbTreeChange();
  void cbCriteriaChange();
  void bEditClick();
  void bFilterClick() { ShowResultsFilter(!ResultsFilterShown); }
  void SpeedButton1Click() { ShowResultsFilter(false); }
  void treeFoldersColumn1ToggleClick(QTreeWidgetItem* row);
  void chbKeensightClick();
  void eKeywordsLocateChange(const QString& text);
  void aFilterCheckAllExecute() { CheckAllFolders(true); }
  void aFilterUncheckAllExecute() { CheckAllFolders(false); }
  void aCriteriaMoveDownExecute();  // "Add"
  void aCriteriaMoveUpExecute();    // "Delete"
  void aCriteriaSaveExecute();
  void aCriteriaDelExecute();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  QWidget* MakeBrowseSheet();
  QWidget* MakeSearchSheet();
  void FillCriteriaSource();
  void AddFolderLevel(int parentId, QTreeWidgetItem* parentRow, int depth);
  void CheckAllFolders(bool checked);
  void SetChildrenChecked(QTreeWidgetItem* row, bool checked);
  QTreeWidgetItem* FindSearchRow(int dbid) const;
  // Puts a keyword and its ancestors into treeSearch; the keyword's own row
  // gets the minimums above 0.
  void InsertChain(int dbid, int minText, int minUnique);
  // Refills the spider's criteria list, once at a time.
  void RefreshSpiderList();
  void RefillCombo(QComboBox* box, const std::vector<KeensightListEntry>& entries, int selected);
  velm::MainWindowDialogs& UseDialogs();
  void Guarded(const std::function<void()>& work);

  TdmKestrova* dm_;
  KeensightTables tables_;
  KeensightIndex index_;
  int builtTreeId_ = 0;
  int filterHeight_ = 200;
  bool locateEntered_ = false;
  bool refreshing_ = false;
  bool refreshQueued_ = false;
  bool updatingFolders_ = false;
  bool fillingSpiderList_ = false;
  QString lastLabel_;
};

}  // namespace velm::research

extern velm::research::TfrKeensight* frKeensight1;
