#pragma once
// "Favorites Export": the whole tree or the active folder, written as
// Internet shortcut files into a folder the user picks.
#include <QDialog>

#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TdmKestrova;

namespace velm::favorites {

class TfrmFavoritesExport : public QDialog {
 public:
  // `activeFolder` gives the DBID of the main tree's selected node (0 for its
  // root), or -1 when nothing is selected.
  TfrmFavoritesExport(TdmKestrova* dm, std::function<int()> activeFolder, QWidget* owner);

  QLabel *l, *Label4;
  QStackedWidget* nb;
  QButtonGroup* rgSource;
  QTreeWidget* tree;
  QLineEdit *eFolders, *eItems;
  QPushButton *bNext, *bClose;
  // The folder the destination tree starts at.
  QString FavoritesPath;

  void FillDestinationTree();
  void bNextClick();

 private:
  void treeExpanding(QTreeWidgetItem* node);
  TdmKestrova* dm_;
  std::function<int()> activeFolder_;
};

}  // namespace velm::favorites
