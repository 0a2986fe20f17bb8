#pragma once
// "Keensight trees": the user's keyword trees on the left, the keywords of
// the chosen tree on the right as a tree of groups, keywords and aliases,
// with the tree file (a whole tree or a branch) and the shipped default tree.
// The Keensight frame shows it modally and rebuilds its index afterwards.
#include <QDialog>
#include <QSet>

#include <memory>

class QLineEdit;
class QMenu;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSource;
class TdmKestrova;

namespace velm {
class DataSetModel;
class TDBNavigator;
}  // namespace velm

namespace velm::shell {
class TfrmStatus;
}

namespace velm::research {

class TfrmKSightKeywords : public QDialog {
  Q_OBJECT
 public:
  // Tree columns.
  enum Column { colKeyword, colGroup, colAlias, colCase, colProximity, kColumns };
  enum class LoadMode { Tree, Branch, Default };

  TfrmKSightKeywords(TdmKestrova& dm, QWidget* owner);
  ~TfrmKSightKeywords() override;

  // Left: the trees.
  velm::TDBNavigator* navTrees = nullptr;
  QTableView* gridTrees = nullptr;
  QPushButton *bLoadTree = nullptr, *bSaveTree = nullptr, *bLoadDefaultDB = nullptr;
  // Right: the keywords.
  velm::TDBNavigator* navKeywords = nullptr;
  QToolButton *bAddItem = nullptr, *bAddChild = nullptr, *bExpandAll = nullptr, *bCollapseAll = nullptr;
  QLineEdit* eKeywordsLocate = nullptr;
  QTreeWidget* dbtreeKeywords = nullptr;
  QMenu* pmTree = nullptr;
  QAction *miLoadBranch = nullptr, *miSaveBranch = nullptr;
  QPushButton* bClose = nullptr;
  velm::shell::TfrmStatus* frmStatus = nullptr;

  // The shipped tree read by "Load default database".
  QString DefaultTreeFile;

  void bLoadTreeClick(LoadMode mode);
  void bSaveTreeClick(bool branch);
  void bLoadDefaultDBClick() { bLoadTreeClick(LoadMode::Default); }
  // Ctrl+Ins (child false) and Ctrl+Shift+Ins (child true): a new keyword
  // beside or below the current one, open for typing its text.
  void AddKeyword(bool child);
  // Alt+G, Alt+A, Alt+C: switch a flag of the current keyword and post.
  void ToggleFlag(const char* field);
  void eKeywordsLocateChange(const QString& text);
  void ExpandAll();
  void CollapseAll();

  // Rebuilds the tree from the keyword table, keeping the current keyword
  // and the open branches.
  void RebuildTree();
  // The keyword row shown by a tree item, 0 for none.
  static int DbidOf(const QTreeWidgetItem* item);
  QTreeWidgetItem* ItemOf(int dbid) const;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool TreeKeyDown(QKeyEvent* e);
  void SelectCurrentTree();
  void TreeItemChanged(QTreeWidgetItem* item, int column);
  void TreeCurrentChanged(QTreeWidgetItem* item);
  void TreeMoved(int dbid, int newParent);
  void ScheduleRebuild();
  void LocateKeyword(int dbid);
  int CurrentKeywordId() const;
  int CurrentTreeId() const;
  void Report(const QString& text);
  void ShowStatus(const QString& text);
  void HideStatus();

  TdmKestrova& dm_;
  std::unique_ptr<TDataSource> dsTrees_;
  std::unique_ptr<TDataSource> dsKeywords_;
  velm::DataSetModel* treesModel_ = nullptr;
  QSortFilterProxyModel* treesSorted_ = nullptr;
  bool building_ = false;
  bool rebuildPending_ = false;
  bool locateEntered_ = false;
  QSet<int> expanded_;
};

}  // namespace velm::research
