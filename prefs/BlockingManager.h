#pragma once
// What the pop-up manager and the advertisement form share: the switch on
// top, the rules page (address box, Add, Delete, the grid of the user's
// rules) and the buttons Load, Save, Load default list and Done. Each form
// adds its log pages and says which table, kind of file and setting it keeps.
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
  // The grid's rows in its order (ascending TEXT).
  QStringList GridTexts() const;
  QString CurrentGridText() const;

  TAdsTable* Table() const { return table_; }

 protected:
  TBlockingManager(TdmKestrova& dm, TAdsTable* table, const QString& kind, const QString& defaultFile,
                   QWidget* owner);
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
  void MoveGridTo(const QString& prefix);
  int SourceRowOfCurrent() const;

  std::unique_ptr<TDataSource> source_;
  velm::DataSetModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;
  bool shown_ = false;
};

}  // namespace velm::prefs
