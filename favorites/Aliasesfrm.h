#pragma once
// The "Quick Keys" window: the current user's quick keys as a tree of folders
// and keys, with adding, folders, drag and drop into folders, and saving and
// loading the quick-keys file. What it does to the table is QuickKeysEditor's.
#include "favorites/QuickKeysEditor.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class TDataSource;
class TdmKestrova;

namespace velm {
class DataSetTreeModel;
}

namespace velm::favorites {

class TfrmAliases : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAliases(TdmKestrova* dm, QWidget* owner = nullptr);
  ~TfrmAliases() override;

  QLineEdit* eShortcut = nullptr;
  QLineEdit* eURL = nullptr;
  QToolButton* bAdd = nullptr;
  QToolButton* bAddFolder = nullptr;
  QToolButton* bDelete = nullptr;
  QToolButton* bEdit = nullptr;
  QToolButton* bPost = nullptr;
  QToolButton* bCancel = nullptr;
  QToolButton* bRefresh = nullptr;
  QToolButton* bFavView = nullptr;
  QTreeView* tree = nullptr;
  QPushButton* bLoad = nullptr;
  QPushButton* bSave = nullptr;
  QPushButton* bHelp = nullptr;
  QPushButton* bDone = nullptr;

  void bAddClick();
  void bAddFolderClick();
  void bFavViewClick();
  void bSaveClick();
  void bLoadClick();
  void bDoneClick();
  // Enter in either box: add, then close.
  void EnterPressed();
  // A drop of the row `dbid` on the row `target` (the tree's drag and drop).
  bool DropOn(int dbid, int target);
  // Selects the row of a DBID in the tree (the table follows).
  void SelectRow(int dbid);

  // Opens the link dialog of a favourite (TdmKestrova::ShowLinkDetails by
  // default; tests put their own).
  std::function<void(int dbid)> ShowLinkDetails;

  QuickKeysEditor& Editor() { return editor_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Message(const QString& text);
  void FollowCurrentRow();
  TdmKestrova* dm_;
  QuickKeysEditor editor_;
  TDataSource* source_ = nullptr;
  velm::DataSetTreeModel* model_ = nullptr;
};

// The window of the running program while it is shown (frmAliases); null otherwise.
extern TfrmAliases* frmAliases;

}  // namespace velm::favorites
