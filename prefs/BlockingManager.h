#pragma once
// What the pop-up manager and the advertisement form share: the switch on
// top, the rules page (address box, Add, Delete, the grid of the user's
// rules) and the buttons Load, Save, Load default list and Done. Each form
// adds its log pages and says which table, kind of file and setting it keeps.
//
// The forms live from the data module's start to its end, but their window is
// seen only when the user opens it. What works while it is hidden (the rules
// table and its models, the logs, the checks) is made with the form; the
// widgets are built once, on first need (EnsureWindow), and then show the
// models with everything gathered meanwhile. Until then the widget pointers
// below are null.
#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;
class QWidget;
class TAdsTable;
class TDataSource;
class TdmKestrova;

namespace velm {
class DataSetModel;
class SettingsDialogs;
}

namespace velm::prefs {

class TBlockingManager : public QDialog {
  Q_OBJECT
 public:
  ~TBlockingManager() override;

  // The window: null until it is built (ShowManager builds it).
  QCheckBox* chbEnable = nullptr;
  QTabWidget* pc = nullptr;
  QWidget* tshRules = nullptr;
  QLineEdit* eURL = nullptr;
  QPushButton* bAdd = nullptr;
  QPushButton* bDel = nullptr;
  QTableView* dxDBGrid1 = nullptr;
  QPushButton* bLoad = nullptr;
  QPushButton* bSave = nullptr;
  QPushButton* bLoadDefault = nullptr;
  QPushButton* bDone = nullptr;
  // OpenDialog1's file name: the file a load by code reads.
  QString OpenDialogFileName;

  // The page shown first (0 rules, 1 the first log page), modal.
  int ShowManager(int page, const QString* url = nullptr);

  void bAddClick();
  void bDelClick();
  void eURLChange(const QString& text);
  // sender true: the button (asks for the file, reports the count); false: by code.
  void bLoadClick(bool sender);
  void bSaveClick();
  void bLoadDefaultClick();
  void bDoneClick() { close(); }

  // Inserts a rule typed or proposed by the user (trimmed; refused with a
  // message when longer than the field). The table must be open.
  bool AddRuleText(const QString& text);
  // What the grid shows: its rows in its order (ascending TEXT), and the rule
  // of its current row. Nothing before the window is built.
  QStringList GridTexts() const;
  QString CurrentGridText() const;

  TAdsTable* Table() const { return table_; }

 protected:
  TBlockingManager(TdmKestrova& dm, TAdsTable* table, const QString& kind, const QString& defaultFile,
                   QWidget* owner);
  // Builds the window once; every path that needs a widget calls it first.
  void EnsureWindow();
  bool WindowBuilt() const { return pc != nullptr; }
  // The form's own part of the window (the switch's caption, the log pages),
  // called once by EnsureWindow after the shared part.
  virtual void BuildPages() = 0;
  // Added after the rules page by the forms.
  void AddPage(QWidget* page, const QString& caption);
  SettingsDialogs& Dialogs() const;

  virtual bool BlockSetting() const = 0;
  // FormHide: store the switch, write it, refill or free the rules.
  virtual void FormHide() = 0;
  void FormShow();
  void done(int result) override;

  TdmKestrova& dm_;
  TAdsTable* table_;
  QString kind_;         // "popups" / "ads"
  QString defaultFile_;  // "default_popups.xml" / "default_ads.xml"

 private:
  void BuildWindow();
  // The model's column of the rule text (the only one the grid shows); -1 if none.
  int TextColumn() const;
  // Sorts on the rule text and, once the grid exists, hides the other columns.
  void LayoutColumns();
  void MoveGridTo(const QString& prefix);
  int SourceRowOfCurrent() const;

  std::unique_ptr<TDataSource> source_;
  velm::DataSetModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;
  bool shown_ = false;
};

}  // namespace velm::prefs
