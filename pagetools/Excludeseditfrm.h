#pragma once
// "Edit Exclude list": the current user's URL-exclusion rules in a grid with
// the data-aware navigator; what the grid posts goes straight to the table.
#include "shell/ShellDialog.h"

#include <memory>

class QPushButton;
class QTableView;
class TDataSource;
class TdmKestrova;

namespace velm {
class DataSetModel;
class TDBNavigator;
}  // namespace velm

namespace velm::shell {

class TfrmExcludesEdit : public velm::ShellDialog {
  Q_OBJECT
 public:
  TfrmExcludesEdit(TdmKestrova* dm, QWidget* owner);
  ~TfrmExcludesEdit() override;

  velm::TDBNavigator* DBNavigator1;
  QTableView* DBGrid1;
  QPushButton* BitBtn3;  // "&Help"
  QPushButton* bDone;

  void BitBtn3Click();

 protected:
  void done(int result) override;

 private:
  std::unique_ptr<TDataSource> dsLinkExclude_;
  velm::DataSetModel* model_ = nullptr;
  TdmKestrova* dm_;
};

}  // namespace velm::shell
