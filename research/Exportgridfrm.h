#pragma once
// "Data Builder": the grid page (columns and rows gathered from pages), the
// text-file page and the database page of the export. Made once by the first
// Data Builder command, owned by the main window and only hidden until the
// end of the run, so the grid keeps its content.
#include "research/ExportTableRegistry.h"
#include "research/ExportTarget.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TDataSource;
class TqenTypeStringGrid;

namespace velm {
class DataSetModel;
}

namespace velm::research {

class ExportGridModel;
class TfrmExportGridFill;

class TfrmExportGrid : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExportGrid(QWidget* owner);
  ~TfrmExportGrid() override;

  ExportGridModel* Model() const { return model_; }

  // ---- Grid page ----
  QStackedWidget* nb;
  QTableView* grid;
  QPushButton *bHeader, *bBack;
  QLabel* lRecordCount;
  QMenu* pmGrid;
  QAction* miGridFill;
  // Remembered fill settings.
  QString FillValue;
  int FillStart = 0;
  int FillStep = 1;
  int FillWith = 0;
  int FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(int column);  // gridColumnClick
  QList<int> SelectedRows() const;

  void ClearGrid();
  void UpdateRecordCount();
  void bHeaderClick();
  void BitBtn1Click();  // "Delete column"
  void BitBtn2Click();  // "Delete row(s)"
  void miGridFillClick();
  void BitBtn4Click();  // "Text file"
  void BitBtn5Click();  // "Database"
  void bBackClick();
  void Button4Click();  // "Close"
  void Button9Click();  // "&Help"

  // ---- Text-file page ----
  QRadioButton *rbTab, *rbSpace, *rbOther;
  QLineEdit* eDelim;
  QCheckBox* cbFixed;
  QLabel* lTextResult;
  void Button6Click();  // "Export"

  // ---- Database page ----
  QTreeWidget* tree;
  QMenu* pmTree;
  QAction *miTreeLocalAdd, *miTreeLocalDel;
  TqenTypeStringGrid* grid_db;
  QPushButton* bGo;
  QLabel* lDbResult;
  QTableView* dbGrid;
  QList<LocalTable> LocalTables;
  ExportTargets& Targets() { return *targets_; }
  void nbPageChanged(int page);
  void treeChange();
  void treeExpanding(QTreeWidgetItem* item);
  void miTreeLocalAddClick();
  void miTreeLocalDelClick();
  void bGoClick();
  // Tree nodes: kind and image (1 alias, 2 table, 3 root).
  static int NodeKind(const QTreeWidgetItem* item);
  static int NodeImage(const QTreeWidgetItem* item);

  // ---- What the window asks of its user (replaceable in tests) ----
  std::function<QString(const QString& filter)> AskSaveFile;
  std::function<QString(const QString& filter)> AskOpenFile;
  std::function<void(const QString& text)> ShowError;
  std::function<void()> Beep;
  // Shows the fill dialog modally.
  std::function<void(TfrmExportGridFill& dialog)> RunFillDialog;

 signals:
  void VisibilityChanged(bool shown);

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  QWidget* MakeGridPage();
  QWidget* MakeTextPage();
  QWidget* MakeDatabasePage();
  void FillMappingGrid();
  QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int kind, int image);
  void CloseTargets();
  ExportGridModel* model_;
  int focusedColumn_ = -1;
  std::unique_ptr<ExportTargets> targets_;
  TDataSource* dataSource_;
  velm::DataSetModel* dataSetModel_ = nullptr;
};

extern TfrmExportGrid* frmExportGrid;

}  // namespace velm::research
