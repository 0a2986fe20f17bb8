#pragma once
// "ENX - Email + Name Extractor": the user's e-mail targets (label, start and
// end delimiters, name order) with their exchange file. Made, shown modally
// and freed by the spider's "Edit targets"; edits go straight into the table.
#include <QDialog>

#include <memory>

class QButtonGroup;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TDataSource;
class TdmKestrova;

namespace velm {
class DataSetModel;
class TDBNavigator;
}  // namespace velm

namespace velm::research {

class TfrmEmailTargets : public QDialog {
  Q_OBJECT
 public:
  TfrmEmailTargets(TdmKestrova& dm, QWidget* owner);
  ~TfrmEmailTargets() override;

  velm::TDBNavigator* navigator = nullptr;
  QTableView* grid = nullptr;
  QButtonGroup* rgNameOrder = nullptr;  // "First, Last" 0, "Last, First" 1
  QPlainTextEdit* mmStart = nullptr;
  QPlainTextEdit* mmEnd = nullptr;
  QPushButton *bLoad = nullptr, *bSave = nullptr, *bHelp = nullptr, *bDone = nullptr;

  void bLoadClick();
  void bSaveClick();

 protected:
  void done(int result) override;

 private:
  void ShowRecord();             // the current row into the memos and the radio group
  void StoreField(const char* name, const QVariant& value);  // an edit into the row
  void SelectGridRow();

  TdmKestrova& dm_;
  std::unique_ptr<TDataSource> source_;
  velm::DataSetModel* model_ = nullptr;
  bool showing_ = false;  // controls being filled from the row
};

}  // namespace velm::research
